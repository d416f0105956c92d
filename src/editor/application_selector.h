#pragma once
// The application selector: a pop-up button in the editor's toolbar item
// that lists the menu files (built by SelectorMenuBuilder) and tells which
// one the editor shows.
#include "editor/selector_menu_builder.h"
#include "editor/selector_menu_item.h"

#include <QIcon>
#include <QList>
#include <QToolButton>

class QActionGroup;
class QMenu;

namespace vorozo {

class ApplicationSelector : public QToolButton {
    Q_OBJECT
public:
    explicit ApplicationSelector(QWidget *parent = nullptr);

    // Installs a newly built menu in place of the old one. The entry of the
    // file shown before stays selected when it is still listed; otherwise
    // the first entry is.
    void setMenuEntries(const QList<SelectorEntry> &entries);

    QList<SelectorMenuItem> menuEntries() const;
    // The bundle id of the selected entry; "" when none is.
    QString selectedBundleId() const;
    int selectedIndex() const { return m_selected; }
    // Selects the last entry whose bundle id is id; false, leaving the
    // selection as it was, when no entry has it.
    bool selectItemWithBundleId(const QString &id);

    // The 16 × 16 icon of an icon source.
    static QIcon selectorIcon(const SelectorIcon &icon, const QWidget *widget);

Q_SIGNALS:
    // The user chose an entry; record is what it represents.
    void entrySelected(const vorozo::Record &record);

private:
    void select(int index);

    QMenu *m_menu = nullptr;
    QActionGroup *m_group = nullptr;
    QList<SelectorMenuItem> m_items;
    QList<QAction *> m_actions;  // one per item, separators included
    int m_selected = -1;
};

}  // namespace vorozo
