#pragma once
// The menus the popup's hand benchmarks open, offscreen (vorozo_bench) and
// on the X server (vorozo_x11_latency): one grid of 200 cells, a long list,
// a folder, and a menu file whose popup edits it with Ctrl+V.
#include "core/setting_tables.h"
#include "library/menu_file_store.h"
#include "popup/popup_assembly.h"
#include "popup/popup_menu_edits.h"
#include "popup/popup_menu_options.h"
#include "popup/popup_tags.h"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>

#include <memory>

namespace vorozo::bench {

inline PopupLevel levelOf(const Record &root)
{
    PopupBuildEnv env;
    env.switches = kDefaultSettingsWord;
    int depth = 0;
    return *appendMenuFileEntries(root, std::nullopt, kSourceCommon, &depth, env);
}

// An entry, then a grid of 20 rows of 10 cells.
inline Record gridMenuFile()
{
    QStringList rows;
    for (int row = 0; row < 20; ++row) {
        QStringList cells;
        for (int cell = 0; cell < 10; ++cell)
            cells << QStringLiteral("%1%2").arg(QChar(u'あ' + row)).arg(cell);
        rows << cells.join(QLatin1Char('\t'));
    }
    Record root = makeRootRecord(QStringLiteral("共通"), kCommonName);
    root.setItems({*makeRecord(kTypeText, QStringLiteral("before")),
                   *makeRecord(kTypeText, rows.join(QLatin1Char('\n')), QString())});
    return root;
}

// `count` text entries, each title with an emoji when asked.
// With `emoji`, each title holds 📅, which comes from the colour emoji
// font (a bitmap font) as most emoji do.
inline Record listMenuFile(int count, bool emoji)
{
    Record root = makeRootRecord(QStringLiteral("共通"), kCommonName);
    QList<Record> items;
    for (int i = 0; i < count; ++i) {
        const QString title =
            emoji ? QStringLiteral("定型文 %1 のタイトル 📅").arg(i) : QStringLiteral("定型文 %1").arg(i);
        items << *makeRecord(kTypeText, title, QStringLiteral("本文"));
    }
    root.setItems(items);
    return root;
}

// An entry, then a folder of 20 entries.
inline Record folderMenuFile()
{
    Record root = makeRootRecord(QStringLiteral("共通"), kCommonName);
    QList<Record> inner;
    for (int i = 0; i < 20; ++i)
        inner << *makeRecord(kTypeText, QStringLiteral("中身 %1").arg(i), QStringLiteral("本文"));
    root.setItems({*makeRecord(kTypeText, QStringLiteral("plain"), QStringLiteral("本文")),
                   makeFolderRecord(QStringLiteral("📁 フォルダ"), inner)});
    return root;
}

// `common` of 100 entries saved in a private data folder, with a text on
// the clipboard, and the options of a popup whose editing keys change it.
struct EditablePopup {
    QTemporaryDir home;
    MenuFileStore store{[this] { return home.path(); }};
    Record root = listMenuFile(100, false);
    std::shared_ptr<PopupMenuEdits> edits;
    PopupMenuOptions options = defaultPopupMenuOptions(kDefaultSettingsWord);

    EditablePopup()
    {
        QDir(home.path()).mkpath(kDataFolderName);
        store.plistSaveRootDic(root);
        auto copied = std::make_shared<QMimeData>();
        copied->setText(QStringLiteral("貼り付けた定型文"));
        PopupEditHost host;
        host.store = &store;
        host.clipboard = [copied] { return copied; };
        host.loadedMenuFiles = [] { return QStringList{kCommonName}; };
        host.env.switches = kDefaultSettingsWord;
        edits = std::make_shared<PopupMenuEdits>(host);
        options.onAddAfter = [e = edits](qint64 tag, bool separator) { return e->addAfter(tag, separator); };
        options.onRemove = [e = edits](qint64 tag) { return e->remove(tag); };
    }
};

}  // namespace vorozo::bench
