/*
 * Writes one menu file into a temporary data folder, opens it through EditorColumns, and checks
 * outcomes by reading the file back or a column's array, each flattened into a one-line tree
 * string. RecordingHost answers the editor's queries from public fields the test sets, and stores
 * or counts every request the editor makes. MemoryClipboard keeps the last mime data in memory.
 * Member order matters: m_store's lambda reads m_dir, m_chain holds the store, host, clipboard and
 * undo stack declared above it, and m_commands is built over m_chain.
 */
#pragma once
// A temporary data folder with one menu file, the editor's columns over it,
// and a host and clipboard that record what the editor asks of them.
#include "editor/editor_clipboard.h"
#include "editor/editor_columns.h"
#include "editor/editor_host.h"
#include "editor/editor_item_commands.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "popup/fixed_measurer.h"
#include "support/records.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace vorozo::test {

// Each query override returns the matching public field, and each request appends to a list or
// bumps a counter. A test can therefore both steer the editor and check what it asked for.
class RecordingHost : public EditorHost {
public:
    bool popoverIsShown() const override { return popoverShown; }
    bool popupShowing() const override { return popupOpen; }
    bool isEditingTitle() const override { return editingTitle; }
    // Stores the column's index with the row, so a test compares against pairs such as
    // qMakePair(0, 4).
    void openPopover(EditorColumn &column, int row) override { popovers << qMakePair(column.getIndex(), row); }
    QList<SelectorMenuItem> selectorEntries() const override { return selector; }
    void selectSelectorEntry(int index) override { selectedEntry = index; }
    void rebuildSelectorMenu() override { ++selectorRebuilds; }
    void showEditorView() override { ++editorViewShown; }
    void bringToFront() override { ++broughtToFront; }
    void setRepresentedFile(const QString &path) override { representedFile = path; }
    void footer(const QString &text, double seconds) override { footers << qMakePair(text, seconds); }
    void beep() override { ++beeps; }
    // Keeps the callback instead of answering it. The test later calls it with true or false, or
    // keeps it while the selection changes. An empty function means no confirmation was asked.
    void askDeleteConfirmation(std::function<void(bool)> answer) override { pendingConfirmation = std::move(answer); }
    bool dataFolderExists() const override { return folderExists; }
    std::uint64_t settingsWord() const override { return settings; }
    Record frontAppRootRecord() const override { return frontRoot; }

    // Gives an empty string before any footer, so tests can compare it without first checking the
    // list's size.
    QString lastFooter() const { return footers.isEmpty() ? QString() : footers.last().first; }

    bool popoverShown = false;
    bool popupOpen = false;
    bool editingTitle = false;
    bool folderExists = true;
    // Starts from kDefaultSettingsWord; the fixture's setSwitch sets or clears single bits of it.
    std::uint64_t settings = kDefaultSettingsWord;
    Record frontRoot;
    QList<SelectorMenuItem> selector;
    QList<QPair<int, int>> popovers;
    // Stays -1 until the editor calls selectSelectorEntry.
    int selectedEntry = -1;
    int selectorRebuilds = 0;
    int editorViewShown = 0;
    int broughtToFront = 0;
    QString representedFile;
    QList<QPair<QString, double>> footers;
    int beeps = 0;
    std::function<void(bool)> pendingConfirmation;
};

// Holds the data in a shared_ptr, and contents() hands out that same object as const.
class MemoryClipboard : public EditorClipboard {
public:
    std::shared_ptr<const QMimeData> contents() const override { return data; }
    // Takes ownership from the unique_ptr into a shared_ptr, so contents() can return it
    // afterwards.
    void setContents(std::unique_ptr<QMimeData> d) override { data = std::shared_ptr<QMimeData>(d.release()); }
    void setText(const QString &text)
    {
        auto d = std::make_shared<QMimeData>();
        d->setText(text);
        data = d;
    }
    // Public so a test can install hand-made mime data, such as a damaged editor row.
    std::shared_ptr<QMimeData> data;
};

// The rows of the menus here are text entries whose data repeats their title.
inline Record textItem(const QString &title)
{
    return text(title, title);
}

// A record tree in one line: titles, "─" for separators, a folder's items in
// brackets ("[]" for an empty MenuItems array, nothing without the key).
inline QString treeOf(const QList<Record> &items)
{
    QStringList parts;
    for (const Record &r : items) {
        // A separator shows as "─" whatever its title is.
        QString part = r.type() == kTypeSeparator ? QStringLiteral("─") : r.title();
        if (r.has(kKeyMenuItems))
            part += QLatin1Char('[') + treeOf(r.items()) + QLatin1Char(']');
        parts << part;
    }
    // Parts are joined with bare commas, so the expected strings in the tests carry no spaces,
    // e.g. "A,F[F1],─,B".
    return parts.join(QLatin1Char(','));
}

inline const QString kTestBundleId = QStringLiteral("org.example.Test");

class EditorFixture : public ::testing::Test {
public:
    // SetUp creates the data folder inside the temporary directory, then writes the default menu.
    // ASSERT_TRUE ends the test if mkpath fails.
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(kDataFolderName));
        m_host.frontRoot = makeRootRecord(QStringLiteral("Front"), QStringLiteral("org.example.Front"));
        // A, F[F1, G[G1, H[H1]], ─], ─, B
        writeMenu(kTestBundleId,
                  {textItem(QStringLiteral("A")),
                   folder(QStringLiteral("F"),
                          {textItem(QStringLiteral("F1")),
                           folder(QStringLiteral("G"), {textItem(QStringLiteral("G1")),
                                                        folder(QStringLiteral("H"), {textItem(QStringLiteral("H1"))})}),
                           separator()}),
                   separator(), textItem(QStringLiteral("B"))});
    }

    QString menuPath(const QString &name) const
    {
        // Builds <temporary dir>/<kDataFolderName>/<name>.plist; for kTestBundleId the file is
        // org.example.Test.plist.
        return QDir(m_dir.path()).filePath(kDataFolderName + QLatin1Char('/') + name + QStringLiteral(".plist"));
    }
    void writeMenu(const QString &name, const QList<Record> &items)
    {
        // The root record gets the menu name as both of its first two arguments.
        ASSERT_TRUE(plist::writeFile(menuPath(name), root(name, name, items).toVariant()));
    }
    // The menu file as it is on disk now.
    QString fileTree(const QString &name = kTestBundleId) const
    {
        const plist::ReadResult result = plist::readFile(menuPath(name));
        // When no record can be built, the tree reads "<unreadable>", so a comparison fails
        // visibly.
        const std::optional<Record> root = Record::fromVariant(result.value);
        return root ? treeOf(root->items()) : QStringLiteral("<unreadable>");
    }
    QString columnTree(int index) const
    {
        const auto rows = m_chain.column(index).getTableDicArray();
        return rows ? treeOf(*rows) : QStringLiteral("<none>");
    }
    void open(const QString &name = kTestBundleId) { m_chain.setMenuFile(name, false); }
    EditorColumn &col(int index) { return m_chain.column(index); }
    // The user selects rows in the columns, left to right.
    void select(std::initializer_list<int> rows)
    {
        // Rows map to columns left to right: select({1, 1}) proposes row 1 in column 0, then row 1
        // in column 1. select({}) proposes nothing.
        int index = 0;
        for (int row : rows)
            m_chain.proposeSelection(col(index++), row);
    }
    void setSwitch(std::uint64_t bit, bool on)
    {
        m_host.settings = on ? (m_host.settings | bit) : (m_host.settings & ~bit);
    }

    QTemporaryDir m_dir;
    // The lambda captures this and reads m_dir only when called; m_dir is declared first, so it
    // already exists.
    MenuFileStore m_store{[this] { return m_dir.path(); }};
    RecordingHost m_host;
    MemoryClipboard m_clipboard;
    QUndoStack m_undo;
    EditorColumns m_chain{m_store, m_host, m_clipboard, m_undo, std::make_shared<FixedMeasurer>()};
    // Declared after m_chain because it is constructed from it, and it is destroyed before it.
    EditorItemCommands m_commands{m_chain};
};

}  // namespace vorozo::test
