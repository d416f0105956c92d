#include "popup/popup_qmenu.h"

#include "core/setting_tables.h"
#include "core/text_measurer.h"
#include "library/record.h"
#include "popup/grid_navigation.h"
#include "popup/menu_item_layout.h"
#include "popup/menu_screen_fit.h"
#include "popup/ob_menu_view.h"
#include "popup/popup_assembly.h"
#include "popup/popup_icons.h"
#include "popup/popup_marks.h"
#include "popup/popup_tags.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>
#include <QWidgetAction>

#include <set>
#include <utility>

namespace vorozo {

namespace {

constexpr int kDeferredTitleDelayMs = 333;
// The number of an entry's title in the popup's TitleWork, while it is to come.
constexpr const char *kTitleWorkProperty = "titleWork";
// How long the pointer rests on a folder before its submenu opens: just
// enough that passing over folders on the way elsewhere opens none (the
// style's own delay is a quarter of a second).
constexpr int kSubmenuDelayMs = 12;
// When the background titles start if the shown popup is not painted first.
constexpr int kTitlesAfterShowMs = 50;
// A separator's height in a menu, counted on the high side.
constexpr double kSeparatorHeight = 10;

// The application's style, with menus that scroll in one column instead of
// adding columns when the screen's height is full.
class ScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *scrollingMenuStyle()
{
    static QPointer<ScrollingMenuStyle> style;
    if (!style) {
        style = new ScrollingMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

// The size an entry takes in its menu, before any widget exists.
QSizeF shownEntrySize(const PopupEntry &entry, const PopupMenuOptions &options, const TextMeasurer &measurer)
{
    if (entry.kind == PopupEntryKind::Separator)
        return {0, kSeparatorHeight};
    QSizeF size = entryFrameSize(entry.title, entry.orderHeight, options.switches, measurer);
    if (options.maxRowWidth > 0)
        size.setWidth(std::min(size.width(), double(options.maxRowWidth)));
    return size;
}

MenuScreenFit fitLevelOnScreen(const PopupLevel &level, const PopupMenuOptions &options, const TextMeasurer &measurer)
{
    return fitMenuOnScreen(
        level.size(), [&](std::size_t i) { return shownEntrySize(level[i], options, measurer); }, options.screenArea);
}

void addEntry(QMenu *menu, const PopupEntry &entry, const PopupMenuOptions &options,
              const std::shared_ptr<const TextMeasurer> &measurer, const std::function<void(QAction *)> &onTriggered,
              QAction *before = nullptr);
void renumberLevel(QMenu *menu, qint64 oldFlag, qint64 newFlag);

// A QMenu that deletes its entry views before it goes: QMenu would hand
// each one back to its action, and every such handover walks the focus
// chain of the whole menu, which makes closing a large popup quadratic.
class PopupQMenu : public QMenu {
public:
    PopupQMenu(const PopupMenuOptions &options, std::shared_ptr<const TextMeasurer> measurer,
               std::function<void(QAction *)> onTriggered, QWidget *parent)
        : QMenu(parent), m_switches(options.switches), m_onRightPress(options.onRightPress),
          m_onHeaderDoubleClick(options.onHeaderDoubleClick), m_options(options), m_measurer(std::move(measurer)),
          m_onTriggered(std::move(onTriggered))
    {
        m_submenuTimer.setSingleShot(true);
        m_submenuTimer.setInterval(kSubmenuDelayMs);
        connect(&m_submenuTimer, &QTimer::timeout, this, [this] {
            QAction *folder = activeAction();
            if (isVisible() && folder && folder->menu() && !folder->menu()->isVisible())
                setActiveAction(folder);  // opens its submenu now
        });
        // No title is shown before its script has run.
        connect(this, &QMenu::aboutToShow, this, &PopupQMenu::finishOwnTitles);
    }
    ~PopupQMenu() override
    {
        hide();
        for (QAction *action : actions()) {
            if (auto *widgetAction = qobject_cast<QWidgetAction *>(action))
                delete widgetAction->defaultWidget();
        }
    }

    // Computes the titles of this menu's entries that are still to come, and
    // waits for them.
    void finishOwnTitles()
    {
        if (!m_options.titles)
            return;
        QList<int> numbers;
        for (const QAction *action : actions()) {
            if (const QVariant number = action->property(kTitleWorkProperty); number.isValid())
                numbers.append(number.toInt());
        }
        if (!numbers.isEmpty())
            m_options.titles->finish(numbers);
    }

    // The entries of this (scrolling) menu still to make, in order: they are
    // made a screenful at a time as the menu scrolls near its last entry.
    void setPendingEntries(std::shared_ptr<const PopupLevel> pending)
    {
        m_pending = std::move(pending);
        m_nextPending = 0;
    }
    std::size_t pendingCount() const { return m_pending ? m_pending->size() - m_nextPending : 0; }

    // Makes the next screenful of the entries still to make.
    void makeMoreEntries()
    {
        m_moreScheduled = false;
        if (pendingCount() == 0)
            return;
        const PopupLevel &pending = *m_pending;
        const std::size_t count = entriesFilling(
            m_nextPending, pending.size(),
            [&](std::size_t i) { return shownEntrySize(pending[i], m_options, *m_measurer); },
            m_options.screenArea.height());
        const bool shown = isVisible();
        const qsizetype before = actions().size();
        // A menu scrolled to its end no longer scrolls down; the new entries
        // below let it again once it scrolls to its current entry.
        const bool atTheEnd = shown && before > 0 && actionGeometry(actions().constLast()).bottom() <= height();
        std::set<qint64> flags;
        keepingScrollingHeight([&] {
            for (std::size_t i = m_nextPending; i < m_nextPending + count; ++i) {
                addEntry(this, pending[i], m_options, m_measurer, m_onTriggered);
                flags.insert(pending[i].tag >> 8);
            }
        });
        const QList<QAction *> made = actions().mid(before);
        m_nextPending += count;
        if (pendingCount() == 0)
            m_pending.reset();
        // The tags of entries made after an edit of the menu follow the edit.
        if (m_edited) {
            for (const qint64 flag : flags)
                renumberLevel(this, flag, flag);
        }
        if (shown) {
            fitToEntries();
            if (QAction *current = activeAction(); atTheEnd && current && !current->menu())
                setActiveAction(current);
            deferTitles(made);
        }
    }

protected:
    // Each scroll paints the menu: a menu that came near its last made
    // entry makes the next screenful.
    void paintEvent(QPaintEvent *event) override
    {
        QMenu::paintEvent(event);
        if (std::exchange(m_titlesAfterPaint, false))
            startBackgroundTitles(0);
        if (pendingCount() == 0 || m_moreScheduled || actions().isEmpty())
            return;
        if (actionGeometry(actions().constLast()).top() < height() + m_options.screenArea.height()) {
            m_moreScheduled = true;
            QTimer::singleShot(0, this, &PopupQMenu::makeMoreEntries);
        }
    }

    // The entry views leave mouse presses to the menu, so the menu sees
    // which entry a press or a double click was on.
    // A right press marks (with multiple paste on); a left press marks the
    // entry it chooses when others are marked already, so that it joins
    // them, unless a modifier is held. A press on the header row starts
    // moving the popup.
    void mousePressEvent(QMouseEvent *event) override
    {
        QAction *action = actionAt(event->position().toPoint());
        OBMenuView *view = entryViewOf(action);
        m_dragging = false;
        if (event->button() == Qt::RightButton) {
            if (action && m_onRightPress)
                m_onRightPress(action->property(kTagProperty).toLongLong());
            if (view && !isMenuFileRow(action) && (m_switches & settingMultiplePaste))
                changeMark(*view, OBMenuView::MarkChange::Toggle);
        } else if (event->button() == Qt::LeftButton && view) {
            if (view->itemType() == kTypeHeaderRow) {
                m_dragging = true;
                m_dragFrom = event->globalPosition().toPoint();
                m_dragOrigin = pos();
            } else if (!isMenuFileRow(action) && !action->menu() && event->modifiers() == Qt::NoModifier
                       && (m_switches & settingMultiplePaste) && anythingMarked()) {
                changeMark(*view, OBMenuView::MarkChange::Mark);
            }
        }
        QMenu::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragging && (event->buttons() & Qt::LeftButton)) {
            move(m_dragOrigin + event->globalPosition().toPoint() - m_dragFrom);
            event->accept();
            return;
        }
        QAction *before = activeAction();
        QMenu::mouseMoveEvent(event);
        QAction *hovered = activeAction();
        if (hovered != before && hovered && hovered->menu() && !hovered->menu()->isVisible())
            m_submenuTimer.start();
    }
    // Only the left button chooses: a right click marks or, doubled, edits.
    // A click on a header row keeps the popup open: the header is chosen
    // only from the keyboard, and a double click opens its file instead.
    // A grid is chosen one cell at a time: a release over no cell chooses nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (std::exchange(m_dragging, false)) {
            event->accept();  // the end of moving the popup
            return;
        }
        const QAction *action = actionAt(event->position().toPoint());
        const OBMenuView *view = entryViewOf(action);
        const bool gridWithoutCell = view && hasCells(view) && !view->getCharFocusDic();
        if (event->button() != Qt::LeftButton || (action && action->property(kHeaderRowProperty).toBool())
            || gridWithoutCell) {
            event->accept();
            return;
        }
        QMenu::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        QAction *before = activeAction();
        if ((m_switches & settingDirectMenuEdit) && (event->modifiers() & Qt::ControlModifier) && before) {
            switch (event->key()) {
            case Qt::Key_V:
                addAfter(before, false);
                return;
            case Qt::Key_S:
                addAfter(before, true);
                return;
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
                removeEntry(before);
                return;
            default:
                break;
            }
        }
        if (event->key() == Qt::Key_Space) {
            // Space marks (with multiple paste on); it never chooses.
            if (OBMenuView *view = entryViewOf(before); view && (m_switches & settingMultiplePaste))
                changeMark(*view, OBMenuView::MarkChange::Toggle);
            event->accept();
            return;
        }
        if (OBMenuView *grid = entryViewOf(before);
            grid && hasCells(grid) && !before->menu() && moveInGrid(*grid, event))
            return;
        const int key = event->key();
        QMenu::keyPressEvent(event);
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            return;
        // Header and footer rows are no stops for the keyboard: the first
        // Down goes to the first entry.
        for (qsizetype tries = actions().size(); tries > 0 && isMenuFileRow(activeAction()); --tries)
            QMenu::keyPressEvent(event);
        // Entering a grid: the focus goes to the cell nearest the column
        // the keyboard came down (or up) in.
        QAction *after = activeAction();
        OBMenuView *grid = entryViewOf(after);
        if (after == before || !grid || !hasCells(grid) || after->menu())
            return;
        const qint64 beforeTag = before ? before->property(kTagProperty).toLongLong() : 0;
        const bool fromAbove = grid->tag() > beforeTag;
        const int cell =
            gridCellOnEntering(grid->getCharDicArray(), grid->height(), fromAbove, OBMenuView::shared().rememberedCell);
        if (cell >= 0)
            grid->setCharFocusDic(grid->getCharDicArray().at(cell));
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const QAction *action = actionAt(event->position().toPoint());
        if (action && action->property(kHeaderRowProperty).toBool() && (m_switches & settingRDblClickEdit)
            && m_onHeaderDoubleClick) {
            const std::optional<Record> header = Record::fromVariant(action->data());
            const auto onHeaderDoubleClick = m_onHeaderDoubleClick;
            closeWholePopup();
            if (header)
                onHeaderDoubleClick(*header);
            return;
        }
        QMenu::mouseDoubleClickEvent(event);
    }

private:
    // A grid marks its focus cell; other text entries mark themselves.
    static void changeMark(OBMenuView &view, OBMenuView::MarkChange change)
    {
        if (hasCells(&view)) {
            view.changeFocusCellMark(change);
        } else if (view.itemType() == kTypeText) {
            const bool marked =
                change == OBMenuView::MarkChange::Toggle ? !view.isSelected() : change == OBMenuView::MarkChange::Mark;
            view.setSelected(marked);
        }
    }
    bool anythingMarked() const
    {
        const QMenu *top = this;
        while (const auto *parentMenu = qobject_cast<const QMenu *>(top->parentWidget()))
            top = parentMenu;
        QList<std::pair<std::uint64_t, QString>> marks;
        collectMarks(top, marks);
        return !marks.isEmpty();
    }
    static bool hasCells(const OBMenuView *view) { return view && !view->getCharDicArray().isEmpty(); }
    static bool isMenuFileRow(const QAction *action)
    {
        const OBMenuView *view = entryViewOf(action);
        return view && (view->itemType() == kTypeHeaderRow || view->itemType() == kTypeFooterRow);
    }

    // The arrow keys inside a grid move its focus cell; at the grid's edges
    // (and for other keys) they are the menu's. True when the key was used.
    static bool moveInGrid(OBMenuView &grid, QKeyEvent *event)
    {
        const QList<MenuCell> &cells = grid.getCharDicArray();
        const std::optional<MenuCell> focus = grid.getCharFocusDic();
        const int at = focus ? int(cells.indexOf(*focus)) : -1;
        int to = -1;
        switch (event->key()) {
        case Qt::Key_Left:
            to = at > 0 ? at - 1 : -1;
            break;
        case Qt::Key_Right:
            to = at >= 0 && at + 1 < cells.size() ? at + 1 : -1;
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            to = at < 0 ? -1
                        : gridCellAfterArrow(cells, at, event->key() == Qt::Key_Up ? GridArrow::Up : GridArrow::Down,
                                             OBMenuView::shared().rememberedCell);
            break;
        default:
            return false;
        }
        if (at < 0) {
            // No focus yet: the first cell takes it, and the key moves on.
            grid.setCharFocusDic(cells.first());
            return false;
        }
        if (to < 0)
            return false;
        grid.setCharFocusDic(cells.at(to));
        return true;
    }

    void closeWholePopup()
    {
        QMenu *top = this;
        while (auto *parentMenu = qobject_cast<QMenu *>(top->parentWidget()))
            top = parentMenu;
        top->close();
    }

    std::uint64_t m_switches;
    bool m_dragging = false;
    QPoint m_dragFrom;    // where the drag of the header row began, on the screen
    QPoint m_dragOrigin;  // where the popup was then
    // Titles left for later are computed a moment after the menu shows, so
    // that the menu itself is never held up by them; a view that is gone by
    // then is skipped.
    void showEvent(QShowEvent *event) override
    {
        QMenu::showEvent(event);
        // Once the popup is on the screen, the titles of its submenus are
        // computed in the background, so that a submenu is usually ready
        // when it opens. Starting their processes takes the event loop for
        // a few milliseconds each: they start after the first paint, so that
        // the popup is not held up (or at the latest a moment after showing).
        if (m_options.titles && !qobject_cast<QMenu *>(parentWidget())) {
            m_titlesAfterPaint = true;
            startBackgroundTitles(kTitlesAfterShowMs);
        }
        deferTitles(actions());
    }
    void startBackgroundTitles(int delayMs)
    {
        QTimer::singleShot(delayMs, this, [titles = std::weak_ptr<TitleWork>(m_options.titles)] {
            if (const std::shared_ptr<TitleWork> work = titles.lock())
                work->startAll();
        });
    }
    void deferTitles(const QList<QAction *> &entries)
    {
        if (!m_options.runDeferredTitle)
            return;
        for (QAction *action : entries) {
            OBMenuView *view = entryViewOf(action);
            if (!view || view->titleText() != kPendingTitleScript)
                continue;
            view->setText(QString());
            QTimer::singleShot(kDeferredTitleDelayMs, view,
                               [this, action = QPointer<QAction>(action), view] { runDeferredTitle(action, view); });
        }
    }
    void runDeferredTitle(QAction *action, OBMenuView *view)
    {
        if (!action)
            return;
        const QString title = m_options.runDeferredTitle(Record(action->data().toMap()));
        view->setTextInFrame(title, entryFrameSize(title, 0, m_switches, *m_measurer));
        action->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
        adjustSize();
    }

    // Adds entries to a shown scrolling menu, which would otherwise grow past
    // the screen to fit each one: it keeps its height and shows the new
    // entries by scrolling.
    void keepingScrollingHeight(const std::function<void()> &add)
    {
        const bool keep = isVisible() && style() == scrollingMenuStyle();
        if (keep)
            setMaximumHeight(height());
        add();
        if (keep)
            setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Takes the size of the entries after a change; a menu that scrolls
    // only widens, and keeps the height the screen gave it.
    void fitToEntries()
    {
        if (style() == scrollingMenuStyle())
            resize(std::max(width(), sizeHint().width()), height());
        else
            adjustSize();
    }

    // The popup's own editing keys: the file changes first, then the menu.
    void addAfter(QAction *entry, bool separator);
    void removeEntry(QAction *entry);

    std::function<void(qint64)> m_onRightPress;
    std::function<void(const Record &)> m_onHeaderDoubleClick;
    PopupMenuOptions m_options;
    std::shared_ptr<const TextMeasurer> m_measurer;
    std::function<void(QAction *)> m_onTriggered;
    QTimer m_submenuTimer;                        // the pointer resting on a folder
    std::shared_ptr<const PopupLevel> m_pending;  // entries still to make
    std::size_t m_nextPending = 0;
    bool m_moreScheduled = false;
    bool m_edited = false;            // entries were added or removed in the open menu
    bool m_titlesAfterPaint = false;  // the background titles start once the popup is painted
};

QMenu *buildLevel(const PopupLevel &level, const PopupMenuOptions &options,
                  const std::shared_ptr<const TextMeasurer> &measurer,
                  const std::function<void(QAction *)> &onTriggered, QWidget *parent);

// Adds the entry's action before `before` (at the end when null).
void addEntry(QMenu *menu, const PopupEntry &entry, const PopupMenuOptions &options,
              const std::shared_ptr<const TextMeasurer> &measurer, const std::function<void(QAction *)> &onTriggered,
              QAction *before)
{
    if (entry.kind == PopupEntryKind::Separator) {
        QAction *separator = menu->insertSeparator(before);
        separator->setProperty(kTagProperty, entry.tag);
        if (!entry.record.isEmpty())
            separator->setData(entry.record.toVariant());
        return;
    }

    auto *action = new QWidgetAction(menu);
    const QSizeF frame = entryFrameSize(entry.title, entry.orderHeight, options.switches, *measurer);
    auto *view = new OBMenuView(entry.typeCode, frame, options.switches, options.font, measurer);
    view->setMaximumRowWidth(options.maxRowWidth);
    // Text items show a bullet and the footer nothing: no icon to load for them.
    if (entry.itemType() != kTypeText && entry.itemType() != kTypeFooterRow)
        view->setImage(entryIcon(entry));
    view->setText(entry.title);
    action->setDefaultWidget(view);
    view->setMenuItem(action);
    if (entry.titleLater && options.titles) {
        const int number = options.titles->add(entry.record, [action = QPointer<QWidgetAction>(action), measurer,
                                                              switches = options.switches,
                                                              orderHeight = entry.orderHeight](const QString &title) {
            if (!action)
                return;
            action->setProperty(kTitleWorkProperty, QVariant());
            if (auto *shown = qobject_cast<OBMenuView *>(action->defaultWidget()))
                shown->setTextInFrame(title, entryFrameSize(title, orderHeight, switches, *measurer));
            // A changed action makes its menu lay itself out again.
            action->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
            if (auto *owner = qobject_cast<QMenu *>(action->parent()); owner && owner->isVisible())
                owner->adjustSize();
        });
        action->setProperty(kTitleWorkProperty, number);
    }

    // The title for accessibility and look-ups; '&' doubled so that it makes no mnemonic.
    action->setText(QString(entry.title).replace(QLatin1Char('&'), QLatin1String("&&")));
    action->setProperty(kTagProperty, entry.tag);
    if (entry.itemType() == kTypeHeaderRow)
        action->setProperty(kHeaderRowProperty, true);
    if (!entry.record.isEmpty())
        action->setData(entry.record.toVariant());
    action->setEnabled(entry.enabled);
    if (entry.hasSubmenu) {
        QMenu *submenu = buildLevel(entry.children, options, measurer, onTriggered, menu);
        action->setMenu(submenu);
    }
    if ((entry.hasAction || entry.tag == 0) && onTriggered)
        QObject::connect(action, &QAction::triggered, action, [action, onTriggered] { onTriggered(action); });
    menu->insertAction(before, action);
}

QMenu *buildLevel(const PopupLevel &level, const PopupMenuOptions &options,
                  const std::shared_ptr<const TextMeasurer> &measurer,
                  const std::function<void(QAction *)> &onTriggered, QWidget *parent)
{
    auto *menu = new PopupQMenu(options, measurer, onTriggered, parent);
    menu->setFont(options.font);
    menu->setSeparatorsCollapsible(false);
    const MenuScreenFit fit = fitLevelOnScreen(level, options, *measurer);
    if (fit.scrolls)
        menu->setStyle(scrollingMenuStyle());
    for (std::size_t i = 0; i < fit.firstEntries; ++i)
        addEntry(menu, level[i], options, measurer, onTriggered);
    if (fit.firstEntries < level.size())
        menu->setPendingEntries(
            std::make_shared<const PopupLevel>(level.begin() + std::ptrdiff_t(fit.firstEntries), level.end()));
    return menu;
}

// Numbers the entries of one menu file's level again after a change, in
// their order (the tag names a record's position), and their submenus: the
// entries numbered under oldFlag are numbered under newFlag.
void renumberLevel(QMenu *menu, qint64 oldFlag, qint64 newFlag)
{
    qint64 number = levelBase(newFlag);
    for (QAction *action : menu->actions()) {
        const qint64 tag = action->property(kTagProperty).toLongLong();
        if (tag == 0 || (tag >> 8) != oldFlag)
            continue;  // a header or footer row, or another file's block
        ++number;
        action->setProperty(kTagProperty, number);
        if (QMenu *submenu = action->menu())
            renumberLevel(submenu, tag, number);
    }
}

void PopupQMenu::addAfter(QAction *entry, bool separator)
{
    const qint64 tag = entry->property(kTagProperty).toLongLong();
    if (tag == 0 || !m_options.onAddAfter)
        return;
    const std::optional<PopupLevel> added = m_options.onAddAfter(tag, separator);
    if (!added)
        return;
    const QList<QAction *> all = actions();
    const qsizetype at = all.indexOf(entry);
    QAction *before = at + 1 < all.size() ? all[at + 1] : nullptr;
    keepingScrollingHeight([&] {
        for (const PopupEntry &e : *added)
            addEntry(this, e, m_options, m_measurer, m_onTriggered, before);
    });
    m_edited = true;
    renumberLevel(this, tag >> 8, tag >> 8);
    fitToEntries();
}

void PopupQMenu::removeEntry(QAction *entry)
{
    const qint64 tag = entry->property(kTagProperty).toLongLong();
    if (tag == 0 || !m_options.onRemove || entry->menu())
        return;
    const std::optional<bool> emptied = m_options.onRemove(tag);
    if (!emptied)
        return;
    removeAction(entry);
    if (auto *widgetAction = qobject_cast<QWidgetAction *>(entry))
        delete widgetAction->defaultWidget();
    entry->deleteLater();
    m_edited = true;
    renumberLevel(this, tag >> 8, tag >> 8);
    if (*emptied) {
        // The folder keeps no submenu: it closes, and its row loses its arrow.
        auto *parentMenu = qobject_cast<QMenu *>(parentWidget());
        close();
        for (QAction *folder : parentMenu ? parentMenu->actions() : QList<QAction *>()) {
            if (folder->menu() != this)
                continue;
            folder->setMenu(nullptr);
            if (OBMenuView *view = entryViewOf(folder))
                view->dropSubmenuMark();
            deleteLater();
            return;
        }
        return;
    }
    fitToEntries();
}

}  // namespace

std::size_t entriesMadeAtFirst(const PopupLevel &level, const PopupMenuOptions &options)
{
    return fitLevelOnScreen(level, options, *sharedMenuMeasurer(options.font)).firstEntries;
}

void finishMenuTitles(QMenu *menu)
{
    if (auto *popupMenu = dynamic_cast<PopupQMenu *>(menu))
        popupMenu->finishOwnTitles();
}

QMenu *buildPopupQMenu(const PopupLevel &level, const PopupMenuOptions &options,
                       const std::function<void(QAction *)> &onTriggered, QWidget *parent)
{
    // Titles are measured more than once per popup, and again on every popup.
    return buildLevel(level, options, sharedMenuMeasurer(options.font), onTriggered, parent);
}

}  // namespace vorozo
