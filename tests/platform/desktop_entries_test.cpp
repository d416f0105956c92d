#include "platform/desktop_entries.h"
#include "support/temp_home.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vorozo;
using vorozo::test::TempHome;
using vorozo::test::writeFile;

namespace {

// A fresh XDG tree per test, and the locale variables under the test's control.
class DesktopEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *var : kLocaleVars) {
            m_saved.push_back(qgetenv(var));
            qunsetenv(var);
        }
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < std::size(kLocaleVars); ++i) {
            if (m_saved[i].isNull())
                qunsetenv(kLocaleVars[i]);
            else
                qputenv(kLocaleVars[i], m_saved[i]);
        }
    }

    QString user(const QString &name, const QByteArray &body)
    {
        return writeFile(m_home.file(QStringLiteral(".local/share/applications/") + name), body);
    }
    QString system(const QString &name, const QByteArray &body)
    {
        return writeFile(m_home.file(QStringLiteral("system/applications/") + name), body);
    }
    static QByteArray entry(const QByteArray &lines) { return "[Desktop Entry]\nType=Application\n" + lines; }

    static constexpr const char *kLocaleVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    TempHome m_home;
    std::vector<QByteArray> m_saved;
};

struct LocaleCase {
    const char *lcAll, *lcMessages, *lang;
    const char *expected;
};

TEST_F(DesktopEntries, NameFollowsTheLocaleLikeTheFreedesktopRules)
{
    const QString path = user(QStringLiteral("editor.desktop"), entry("Name=Editor\n"
                                                                      "Name[ja]=エディタ\n"
                                                                      "Name[ja_JP]=エディタJP\n"
                                                                      "Name[de]=Bearbeiter\n"
                                                                      "Name[sr]=Уредник\n"
                                                                      "Name[sr@latin]=Urednik\n"));
    const LocaleCase cases[] = {
        {"", "", "ja_JP.UTF-8", "エディタJP"},
        {"", "", "ja", "エディタ"},
        {"", "", "ja_XX.UTF-8", "エディタ"},  // no Name[ja_XX]: the language
        {"", "", "de_AT.UTF-8", "Bearbeiter"},
        {"", "", "sr_RS@latin", "Urednik"},
        {"", "", "sr_RS.UTF-8", "Уредник"},
        {"", "", "fr_FR.UTF-8", "Editor"},
        {"", "", "C", "Editor"},
        {"", "", "", "Editor"},
        {"", "ja_JP.UTF-8", "en_US.UTF-8", "エディタJP"},             // LC_MESSAGES over LANG
        {"de_DE.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", "Bearbeiter"},  // LC_ALL over both
    };
    for (const LocaleCase &c : cases) {
        qputenv("LC_ALL", c.lcAll);
        qputenv("LC_MESSAGES", c.lcMessages);
        qputenv("LANG", c.lang);
        const std::optional<DesktopEntry> e = readDesktopEntry(path, QStringLiteral("editor"));
        ASSERT_TRUE(e) << c.lang;
        EXPECT_EQ(e->name, QString::fromUtf8(c.expected)) << c.lcAll << " / " << c.lcMessages << " / " << c.lang;
    }
}

TEST_F(DesktopEntries, ReadsTheFieldsOfTheMainGroupOnly)
{
    const QString path = user(QStringLiteral("org.example.Notes.desktop"), "# comment\n"
                                                                           "[Desktop Entry]\n"
                                                                           "Type=Application\n"
                                                                           "Name = Notes\n"
                                                                           "Icon=org.example.Notes\n"
                                                                           "Exec=notes\\s--new %U\n"
                                                                           "StartupWMClass=notes-main\n"
                                                                           "NoDisplay=true\n"
                                                                           "Categories=System;TerminalEmulator;\n"
                                                                           "\n"
                                                                           "[Desktop Action new]\n"
                                                                           "Name=New Note\n"
                                                                           "Exec=other\n");
    const std::optional<DesktopEntry> e = findDesktopEntry(QStringLiteral("org.example.Notes"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(e->path, path);
    EXPECT_EQ(e->name, QStringLiteral("Notes"));
    EXPECT_EQ(e->icon, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(e->exec, QStringLiteral("notes --new %U"));
    EXPECT_EQ(e->startupWMClass, QStringLiteral("notes-main"));
    EXPECT_TRUE(e->noDisplay);
    EXPECT_EQ(e->categories, (QStringList{"System", "TerminalEmulator"}));
}

TEST_F(DesktopEntries, HiddenLinksAndBrokenFilesAreNoApplications)
{
    const struct {
        const char *file;
        QByteArray body;
    } cases[] = {
        {"hidden.desktop", entry("Name=Gone\nHidden=true\n")},
        {"link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n"},
        {"nogroup.desktop", "Name=No group\n"},
    };
    for (const auto &c : cases) {
        const QString path = user(QString::fromLatin1(c.file), c.body);
        EXPECT_FALSE(readDesktopEntry(path, QStringLiteral("x"))) << c.file;
    }
    EXPECT_FALSE(readDesktopEntry(m_home.file(QStringLiteral("missing.desktop")), QStringLiteral("missing")));
}

TEST_F(DesktopEntries, FindsTheEntryOfAWindowClass)
{
    user(QStringLiteral("org.example.Notes.desktop"), entry("Name=Notes\nStartupWMClass=notes-main\n"));
    system(QStringLiteral("gimp.desktop"), entry("Name=GIMP\n"));
    system(QStringLiteral("org.kde.kate.desktop"), entry("Name=Kate\n"));
    system(QStringLiteral("kde4/konsole.desktop"), entry("Name=Konsole\n"));
    // A StartupWMClass match beats a file name match.
    system(QStringLiteral("firefox.desktop"), entry("Name=Plain\n"));
    system(QStringLiteral("firefox-esr.desktop"), entry("Name=ESR\nStartupWMClass=Firefox\n"));

    const struct {
        const char *instance, *className, *expected;
    } cases[] = {
        {"notes-main", "Notes", "org.example.Notes"},  // StartupWMClass is the instance
        {"main", "notes-main", "org.example.Notes"},   // ... or the class
        {"gimp-2.10", "Gimp", "gimp"},                 // file name, any case
        {"gimp", "", "gimp"},
        {"kate", "kate", "org.kde.kate"},        // last part of a dotted id
        {"konsole", "Konsole", "kde4-konsole"},  // entries in subfolders
        {"Navigator", "Firefox", "firefox-esr"},
        {"unknown", "Unknown", nullptr},
        {"", "", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<DesktopEntry> e =
            findDesktopEntryForWmClass(QString::fromLatin1(c.instance), QString::fromLatin1(c.className));
        if (!c.expected) {
            EXPECT_FALSE(e) << c.instance << " " << c.className << " found " << qPrintable(e->id);
            continue;
        }
        ASSERT_TRUE(e) << c.instance << " " << c.className;
        EXPECT_EQ(e->id, QString::fromLatin1(c.expected)) << c.instance << " " << c.className;
    }
}

TEST_F(DesktopEntries, UserEntriesShadowSystemOnes)
{
    system(QStringLiteral("notes.desktop"), entry("Name=System Notes\nStartupWMClass=Notes\n"));
    system(QStringLiteral("tool.desktop"), entry("Name=Tool\nStartupWMClass=Tool\n"));
    const QString userNotes = user(QStringLiteral("notes.desktop"), entry("Name=My Notes\nStartupWMClass=Notes\n"));
    user(QStringLiteral("tool.desktop"), entry("Name=Tool\nHidden=true\n"));  // the user removed it

    const std::optional<DesktopEntry> byId = findDesktopEntry(QStringLiteral("notes"));
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->path, userNotes);
    const std::optional<DesktopEntry> byClass =
        findDesktopEntryForWmClass(QStringLiteral("notes"), QStringLiteral("Notes"));
    ASSERT_TRUE(byClass);
    EXPECT_EQ(byClass->name, QStringLiteral("My Notes"));
    EXPECT_FALSE(findDesktopEntryForWmClass(QStringLiteral("tool"), QStringLiteral("Tool")));
}

TEST_F(DesktopEntries, NoticesInstalledAndRemovedEntries)
{
    const QString instance = QStringLiteral("newapp"), className = QStringLiteral("NewApp");
    EXPECT_FALSE(findDesktopEntryForWmClass(instance, className));

    const QString path =
        system(QStringLiteral("org.example.NewApp.desktop"), entry("Name=New\nStartupWMClass=NewApp\n"));
    const std::optional<DesktopEntry> found = findDesktopEntryForWmClass(instance, className);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, QStringLiteral("org.example.NewApp"));

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(findDesktopEntryForWmClass(instance, className));
}

TEST_F(DesktopEntries, DashedIdsMayNameASubfolder)
{
    const QString nested = system(QStringLiteral("kde4/foo.desktop"), entry("Name=Foo\n"));
    EXPECT_EQ(desktopEntryPath(QStringLiteral("kde4-foo")), nested);
    EXPECT_TRUE(isApplicationInstalled(QStringLiteral("kde4-foo")));
    EXPECT_FALSE(isApplicationInstalled(QStringLiteral("kde4-bar")));
    EXPECT_FALSE(isApplicationInstalled(QStringLiteral("../system/applications/kde4/foo")));
}

TEST_F(DesktopEntries, ExecLinesBecomeCommandsWithoutFiles)
{
    // Each Exec as the file holds it: the general escapes ("\\" for one
    // backslash) come first, then the quoting of the command line.
    const QString path = m_home.file(QStringLiteral("app.desktop"));
    const struct {
        const char *exec;
        QStringList arguments;  // empty: cannot be used
    } cases[] = {
        {"gedit %U", {"gedit"}},
        {"gedit --new-window %f", {"gedit", "--new-window"}},
        {"app  -a\t-b ", {"app", "-a", "-b"}},
        {"app --file=%f --url=%u", {"app", "--file=", "--url="}},
        {"app %d %D %n %N %v %m %F", {"app"}},  // deprecated codes: nothing
        {"app %i", {"app", "--icon", "app-icon"}},
        {"app %c", {"app", "Text Editor"}},
        {"app %k", {"app", path}},
        {"app 100%% %%U", {"app", "100%", "%U"}},
        {R"(app "two words" "")", {"app", "two words", ""}},
        {R"(app "a\\"b" "\\$HOME" "back\\\\slash" "\\`x\\`")", {"app", "a\"b", "$HOME", "back\\slash", "`x`"}},
        {R"(app "keeps \\n")", {"app", "keeps \\n"}},  // a backslash before another character stays
        {R"(app "\"quoted\" by a single backslash")", {"app", "\"quoted\" by a single backslash"}},
        {R"(sh -c "echo started > /tmp/x")", {"sh", "-c", "echo started > /tmp/x"}},
        {R"(sh -c 'date +%%s; echo "$1"' sh)", {"sh", "-c", "date +%s; echo \"$1\"", "sh"}},
        {R"(my\sapp a\\ b)", {"my", "app", "a b"}},  // \s is a plain space; "\ " outside quotes is not
        {R"("/opt/My App/run" --x)", {"/opt/My App/run", "--x"}},
        {R"(app "%c")", {"app", "Text Editor"}},
        {R"(app "open)", {}},
        {"app 'open", {}},
        {"", {}},
        {"%f", {}},
        {R"("" arg)", {}},
    };
    for (const auto &c : cases) {
        writeFile(path, QByteArray("[Desktop Entry]\nType=Application\nName=Text Editor\nIcon=app-icon\nExec=") + c.exec
                            + "\n");
        const std::optional<DesktopEntry> e = readDesktopEntryFile(path);
        ASSERT_TRUE(e) << c.exec;
        const std::optional<QStringList> arguments = execArguments(e->exec, *e);
        if (c.arguments.isEmpty())
            EXPECT_FALSE(arguments) << c.exec << " gave " << arguments->join(u'|').toStdString();
        else
            EXPECT_EQ(arguments, std::optional<QStringList>(c.arguments)) << c.exec;
    }
    // Without an Icon, %i gives nothing.
    DesktopEntry bare;
    EXPECT_EQ(execArguments(QStringLiteral("app %i x"), bare), std::optional<QStringList>(QStringList{"app", "x"}));
}

TEST_F(DesktopEntries, AnyEntryFileReadsWithItsLaunchFields)
{
    const QString link =
        user(QStringLiteral("site.desktop"), "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n");
    const QString hidden = user(QStringLiteral("tool.desktop"),
                                entry("Name=Tool\nHidden=true\nExec=tool\nPath=/srv/work\nTerminal=true\n"));
    const std::optional<DesktopEntry> l = readDesktopEntryFile(link);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->type, QStringLiteral("Link"));
    EXPECT_EQ(l->url, QStringLiteral("https://example.org/"));
    EXPECT_EQ(l->id, QStringLiteral("site"));
    const std::optional<DesktopEntry> h = readDesktopEntryFile(hidden);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->hidden);
    EXPECT_TRUE(h->terminal);
    EXPECT_EQ(h->workingDirectory, QStringLiteral("/srv/work"));
    EXPECT_FALSE(readDesktopEntry(hidden, QStringLiteral("tool")));  // no installed application, though
    EXPECT_FALSE(readDesktopEntryFile(m_home.file(QStringLiteral("missing.desktop"))));
}

}  // namespace
