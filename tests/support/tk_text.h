#pragma once
// A Tk program (wish) with a text widget holding "item 1" and "item 2", the
// first selected and focused. Tk keeps the clipboard across its own copies:
// a second copy replaces the contents without a new owner, so no change is
// announced. Lines written to its standard input run as Tcl commands.
#include "support/temp_home.h"
#include "support/x_session.h"

#include <QStandardPaths>
#include <QTemporaryDir>

namespace vorozo::test {

struct TkText {
    QProcess *process = nullptr;
    unsigned long window = 0;
    // Runs one Tcl command in the program.
    void run(const QByteArray &command) const
    {
        process->write(command + '\n');
        process->waitForBytesWritten(3000);
    }
};

inline bool haveWish()
{
    return !QStandardPaths::findExecutable(QStringLiteral("wish")).isEmpty();
}

// Starts it and waits until its window is up and active; window 0 when it
// did not come up.
inline TkText startTkText(XSession &session, const QTemporaryDir &dir)
{
    const QString script = dir.filePath(QStringLiteral("tk_text.tcl"));
    writeFile(script, "text .t -height 4 -width 30\n"
                      "pack .t\n"
                      ".t insert end \"item 1\\nitem 2\"\n"
                      ".t tag add sel 1.0 1.end\n"
                      "focus -force .t\n"
                      "fconfigure stdin -blocking 0\n"
                      "fileevent stdin readable {\n"
                      "    if {[gets stdin line] >= 0} { eval $line } elseif {[eof stdin]} { exit }\n"
                      "}\n");
    TkText tk;
    tk.process = session.start(QStringLiteral("wish"), {script, QStringLiteral("-name"), QStringLiteral("vorozotk")});
    tk.window = session.waitForWindowOfClass(QStringLiteral("Vorozotk"));
    if (tk.window)
        session.activate(tk.window);
    return tk;
}

}  // namespace vorozo::test
