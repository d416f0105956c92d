/*
 * A tool button whose menu lists applications as checkable actions in one exclusive group, with
 * icons resolved from a desktop entry, a file or the theme. setMenuEntries rebuilds the menu from
 * SelectorEntry values and then restores the previous selection by bundle id. select is the only
 * place that sets m_selected, the checked action and the button's text, icon and tooltip. A
 * triggered action calls select and then emits entrySelected with that entry's record.
 */
#include "editor/application_selector.h"

#include <QActionGroup>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

namespace vorozo {

namespace {

// Long titles are cut so that the toolbar keeps room for the settings item.
constexpr int kMaxTitleWidth = 280;

QIcon sized(const QIcon &icon)
{
    if (icon.isNull())
        return icon;
    // Rendered once at kSelectorIconSize, so every entry's icon has the same size.
    return QIcon(icon.pixmap(kSelectorIconSize, kSelectorIconSize));
}

QIcon applicationFallback(const QWidget *widget)
{
    return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                            widget->style()->standardIcon(QStyle::SP_FileIcon));
}

}  // namespace

ApplicationSelector::ApplicationSelector(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("PopupBtn"));
    // InstantPopup opens the menu on any click, so the button itself has no separate action.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(kSelectorIconSize, kSelectorIconSize));
    setAutoRaise(false);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupBtnMenu"));
    setMenu(m_menu);
    m_group = new QActionGroup(this);
    // Optional: a menu without entries has none checked.
    m_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
}

QIcon ApplicationSelector::selectorIcon(const SelectorIcon &icon, const QWidget *widget)
{
    switch (icon.kind) {
    case SelectorIconKind::None:
        return QIcon();
    case SelectorIconKind::DesktopEntry: {
        QIcon found;
        if (QFileInfo(icon.source).isAbsolute())
            found = QFileInfo(icon.source).isFile() ? QIcon(icon.source) : QIcon();
        else if (!icon.source.isEmpty())
            found = QIcon::fromTheme(icon.source);
        // An absolute source is used only if that file exists, and a relative one is looked up as
        // a theme name; an empty or unresolved source falls back to the generic application icon.
        return sized(found.isNull() ? applicationFallback(widget) : found);
    }
    case SelectorIconKind::File: {
        const QFileInfo file(icon.source);
        return sized(file.exists() ? QFileIconProvider().icon(file) : applicationFallback(widget));
    }
    case SelectorIconKind::NotFound:
        return sized(QIcon::fromTheme(QStringLiteral("applications-system"),
                                      widget->style()->standardIcon(QStyle::SP_MessageBoxQuestion)));
    }
    // Reached only for a kind value outside the enum.
    return QIcon();
}

void ApplicationSelector::setMenuEntries(const QList<SelectorEntry> &entries)
{
    // Read before the items are cleared, so the same application can be selected again after the
    // rebuild.
    const QString shown = selectedBundleId();
    // Later, not now: the rebuild may come from one of these actions' own
    // triggered signal.
    for (QAction *action : std::as_const(m_actions)) {
        m_group->removeAction(action);
        m_menu->removeAction(action);
        action->deleteLater();
    }
    m_actions.clear();
    m_items.clear();
    m_selected = -1;

    for (const SelectorEntry &entry : entries) {
        SelectorMenuItem item;
        item.separator = entry.separator;
        item.title = entry.title;
        item.icon = selectorIcon(entry.icon, this);
        item.record = entry.record;
        QAction *action = nullptr;
        // Separators get an item and an action too, so m_items and m_actions share indices and the
        // captured index always names the triggered entry.
        if (item.separator) {
            action = m_menu->addSeparator();
        } else {
            action = m_menu->addAction(item.icon, item.title);
            action->setCheckable(true);
            m_group->addAction(action);
            const int index = int(m_items.size());
            connect(action, &QAction::triggered, this, [this, index] {
                select(index);
                Q_EMIT entrySelected(m_items[index].record);
            });
        }
        m_items.append(item);
        m_actions.append(action);
    }

    if (shown.isEmpty() || !selectItemWithBundleId(shown)) {
        const auto first =
            std::find_if(m_items.cbegin(), m_items.cend(), [](const SelectorMenuItem &i) { return !i.separator; });
        // Falls back to the first non-separator entry, or to -1 when the list is empty or holds
        // only separators.
        select(first == m_items.cend() ? -1 : int(first - m_items.cbegin()));
    }
}

QList<SelectorMenuItem> ApplicationSelector::menuEntries() const
{
    // The checked flag is derived on the copy from m_selected rather than kept in the stored
    // items.
    QList<SelectorMenuItem> items = m_items;
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i].checked = i == m_selected;
    return items;
}

QString ApplicationSelector::selectedBundleId() const
{
    return m_selected >= 0 ? m_items[m_selected].record.bundleId() : QString();
}

bool ApplicationSelector::selectItemWithBundleId(const QString &id)
{
    // Searches from the end, so when ids repeat, the last matching entry is the one selected.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (!m_items[i].separator && m_items[i].record.bundleId() == id) {
            select(int(i));
            return true;
        }
    }
    return false;
}

void ApplicationSelector::select(int index)
{
    m_selected = index;
    if (index < 0) {
        if (QAction *checked = m_group->checkedAction())
            checked->setChecked(false);
        setText(QString());
        setIcon(QIcon());
        return;
    }
    const SelectorMenuItem &item = m_items[index];
    m_actions[index]->setChecked(true);
    // Titles wider than 280 pixels are cut in the middle, while the tooltip keeps the full title.
    setText(fontMetrics().elidedText(item.title, Qt::ElideMiddle, kMaxTitleWidth));
    setIcon(item.icon);
    setToolTip(item.title);
}

}  // namespace vorozo
