#pragma once
// Starting Vorozo with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/org.vorozo.Vorozo.desktop, that runs the
// program. Its presence is the whole setting, so that what the session
// does and what the settings view shows cannot disagree.
#include <QString>

namespace vorozo {

class LoginAutostart {
public:
    // The entry starts `program` (an absolute path); by default the running
    // program, so that a copy started from a build folder starts that copy.
    explicit LoginAutostart(QString program = QString());

    // $XDG_CONFIG_HOME/autostart/org.vorozo.Vorozo.desktop, ~/.config when
    // the variable is unset or not absolute.
    static QString entryPath();

    // True when the entry is there and the session will run it: an entry
    // the user hid (Hidden=true, as desktops write to turn one off) is off.
    bool isEnabled() const;

    // Writes or removes the entry; false with the reason in error() when
    // the file cannot be written or removed.
    bool setEnabled(bool enabled);
    QString error() const { return m_error; }

    // The Exec value that runs `program` with no arguments, quoted as
    // desktop entries require.
    static QString execLine(const QString &program);

private:
    QString m_program;
    QString m_error;
};

}  // namespace vorozo
