/*
 * Shows one page at a time under a row of tabs, switches pages by mouse and arrow keys, and
 * describes the tabs to screen readers. The pages and the index of the one in front are the
 * central state. Tab rectangles are not stored: TabRect works them out from captions, font and
 * width, and painting, hit testing and accessibility all use it, so they agree. SetPageIndex
 * changes the page without a signal; the input handlers emit Click themselves, the mouse on
 * release after the page has changed on press.
 */
#include "tabbed_notebook.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

#include <algorithm>

namespace {

// The tabs stand on the frame's top edge, which runs kBorder pixels above
// the pages.
constexpr int kFrameTop = TTabbedNotebook::kTabRowHeight - TTabbedNotebook::kBorder;
constexpr int kFirstTabX = 2;
constexpr int kTabTop = 2;
// The widest padding, and also the one paintEvent restores around a caption when the tabs are
// narrowed.
constexpr int kTabPadding = 12;

// The notebook as a screen reader sees it: a list of page tabs, named by
// their captions, the one in front selected, followed by the pages.
class TabInterface : public QAccessibleInterface {
public:
    TabInterface(TTabbedNotebook* notebook, int index) : m_notebook(notebook), m_index(index) {}

    // The QPointer turns null when the notebook is destroyed, and a screen reader may still hold
    // this interface then. The methods that need the notebook check for that first.
    bool isValid() const override { return m_notebook && m_index < m_notebook->PageCount(); }
    // A tab is a painted area, not a QObject, so Qt cannot find this interface through an object;
    // NotebookInterface registers it by id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_notebook ? m_notebook->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_notebook);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return isValid() && t == QAccessible::Name ? m_notebook->PageCaption(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        // TabRect is in the notebook's coordinates, while accessibility wants screen coordinates.
        const QRect tab = m_notebook->TabRect(m_index);
        return QRect(m_notebook->mapToGlobal(tab.topLeft()), tab.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.selected = isValid() && m_notebook->PageIndex() == m_index;
        state.invisible = !m_notebook || !m_notebook->isVisible();
        return state;
    }

private:
    QPointer<TTabbedNotebook> m_notebook;
    int m_index;
};

// Numbers the tabs first and the widget's own children after them: with 3 tabs, child 4 is the
// widget's child 1. childCount, child and indexOfChild must keep to this same numbering.
class NotebookInterface : public QAccessibleWidget {
public:
    explicit NotebookInterface(TTabbedNotebook* notebook)
        : QAccessibleWidget(notebook, QAccessible::PageTabList) {}
    // The tab interfaces have no object whose end would remove them from Qt's registry, so they
    // are deleted here by id.
    ~NotebookInterface() override {
        for (QAccessible::Id id : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return tabCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0)
            return nullptr;
        if (index >= tabCount())
            return QAccessibleWidget::child(index - tabCount());
        // Interfaces are made on first request, and in order, so that a position in m_tabs is also
        // the tab's index: asking for tab 2 first registers tabs 0, 1 and 2.
        while (int(m_tabs.size()) <= index)
            m_tabs.push_back(QAccessible::registerAccessibleInterface(
                new TabInterface(notebook(), int(m_tabs.size()))));
        return QAccessible::accessibleInterface(m_tabs[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        for (std::size_t i = 0; i < m_tabs.size(); ++i)
            if (m_tabs[i] == id && int(i) < tabCount())
                return int(i);
        const int widget = QAccessibleWidget::indexOfChild(child);
        // A result of -1 must not be shifted; with 3 tabs it would turn into 2, a valid tab.
        return widget < 0 ? -1 : tabCount() + widget;
    }

private:
    TTabbedNotebook* notebook() const { return static_cast<TTabbedNotebook*>(widget()); }
    int tabCount() const { return notebook()->PageCount(); }

    mutable std::vector<QAccessible::Id> m_tabs;
};

// Returning null for other objects leaves them to Qt's other accessibility factories.
QAccessibleInterface* notebookInterface(const QString&, QObject* object) {
    if (auto* notebook = qobject_cast<TTabbedNotebook*>(object))
        return new NotebookInterface(notebook);
    return nullptr;
}

}  // namespace

TTabPage::TTabPage(QWidget* notebook) : QWidget(notebook) {
    // Without this, mouse events the page does not handle would go on to the notebook, its parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setAutoFillBackground(true);
}

TTabbedNotebook::TTabbedNotebook(QWidget* parent) : QWidget(parent), m_tabFont(font()) {
    setFocusPolicy(Qt::StrongFocus);
    // The static's initialiser runs once per process, when the first notebook is built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(notebookInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

// The notebook, as Qt parent, owns the page; callers get a pointer they must not delete while the
// notebook still lists it.
TTabPage* TTabbedNotebook::AddPage(const QString& caption) {
    auto* page = new TTabPage(this);
    page->setGeometry(PageRect());
    page->setAccessibleName(caption);
    m_pages.push_back({page, caption});
    // A negative index means there is no page yet; the first page added comes to the front.
    if (m_pageIndex < 0)
        m_pageIndex = 0;
    // Later pages are hidden explicitly, as Qt would otherwise show them along with the notebook.
    page->setVisible(PageCount() == 1);
    update();
    return page;
}

void TTabbedNotebook::SetPageIndex(int index) {
    // Also takes the -1 that tabAt gives for a place beside the tabs: the page in front stays.
    // Past this check there is at least one page, so m_pageIndex can be used below.
    if (index < 0 || index >= PageCount() || index == m_pageIndex)
        return;

    m_pages[m_pageIndex].page->hide();
    m_pages[index].page->show();
    m_pageIndex = index;
    update();
}

int TTabbedNotebook::tabPadding() const {
    // kTabPadding on either side of a caption where all tabs fit the row
    // so, less (down to 3 pixels) where they would run past its end.
    const QFontMetrics metrics(m_tabFont);
    int captions = 0;
    for (const auto& page : m_pages)
        captions += metrics.horizontalAdvance(page.caption);
    // What the row has left once the captions are in, negative when they alone are too wide.
    const int room = width() - kFirstTabX - kBorder - captions;
    const int count = int(m_pages.size());
    // The room is shared by two sides per tab: 48 pixels for three tabs give 48 / 6 = 8 each.
    // Below 3 the tabs run past the row's end instead of shrinking further. Without pages the
    // division is skipped.
    return count > 0 ? std::clamp(room / (2 * count), 3, kTabPadding) : kTabPadding;
}

// The index must be that of an existing page. Captions 40 and 60 pixels wide with a padding of 12
// put tab 0 at x = 2, 64 wide, and tab 1 at x = 66, 84 wide.
QRect TTabbedNotebook::TabRect(int index) const {
    const QFontMetrics metrics(m_tabFont);
    const int padding = tabPadding();
    int x = kFirstTabX;
    for (int i = 0; i < index; ++i)
        x += metrics.horizontalAdvance(m_pages.at(i).caption) + 2 * padding;
    const int tabWidth = metrics.horizontalAdvance(m_pages.at(index).caption) + 2 * padding;
    // The added 1 makes the tab's last row fall on the frame's top edge, so the two join without a
    // gap.
    return QRect(x, kTabTop, tabWidth, kFrameTop - kTabTop + 1);
}

QRect TTabbedNotebook::PageRect() const {
    // This QRect constructor takes the last pixel inside as its second corner, hence the - 1.
    return QRect(QPoint(kBorder, kTabRowHeight),
                 QPoint(width() - kBorder - 1, height() - kBorder - 1));
}

void TTabbedNotebook::SetTabFont(const QFont& font) {
    m_tabFont = font;
    update();
}

// True on the tab row and the border around the page, false on the page itself.
bool TTabbedNotebook::isOwnArea(const QPoint& pos) const {
    return rect().contains(pos) && !PageRect().contains(pos);
}

int TTabbedNotebook::tabAt(const QPoint& pos) const {
    for (int i = 0; i < PageCount(); ++i) {
        if (TabRect(i).contains(pos))
            return i;
    }
    return -1;
}

void TTabbedNotebook::moveBy(int step) {
    const int target = m_pageIndex + step;
    // Stepping stops at the first and last tab and does not wrap round. Without pages, every
    // target is out of range as well.
    if (target < 0 || target >= PageCount())
        return;
    SetPageIndex(target);
    // Emitted after the change, so a receiver that reads PageIndex gets the new page.
    emit Click();
}

void TTabbedNotebook::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);

    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(QPoint(0, kFrameTop), QPoint(width() - 1, height() - 1));
    frame.shape = QTabBar::RoundedNorth;
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // Given relative to the frame, whose rect starts at kFrameTop.
    if (m_pageIndex >= 0)
        frame.selectedTabRect = TabRect(m_pageIndex).translated(0, -kFrameTop);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);

    // The tab in front is drawn last, so that it overlaps its neighbours.
    painter.setFont(m_tabFont);
    const int count = PageCount();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            const bool selected = i == m_pageIndex;
            // Pass 0 draws the tabs behind, pass 1 the one in front.
            if (selected != (pass == 1))
                continue;
            QStyleOptionTab tab;
            tab.initFrom(this);
            // initFrom copies the notebook's focus to each tab; it is cleared here and given back
            // below to the tab in front alone.
            tab.state &= ~QStyle::State_HasFocus;
            tab.rect = TabRect(i);
            tab.text = m_pages[i].caption;
            tab.shape = QTabBar::RoundedNorth;
            tab.fontMetrics = QFontMetrics(m_tabFont);
            tab.position = count == 1  ? QStyleOptionTab::OnlyOneTab
                           : i == 0     ? QStyleOptionTab::Beginning
                           : i == count - 1 ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
            if (selected) {
                tab.state |= QStyle::State_Selected;
                if (hasFocus())
                    tab.state |= QStyle::State_HasFocus;
            }
            // The shape, then the caption in a rect as wide as the style's
            // own margins need, so that a narrowed tab does not cut it.
            painter.drawControl(QStyle::CE_TabBarTabShape, tab);
            QStyleOptionTab label = tab;
            // With a padding of 5 the label gets 7 more pixels on each side, the width it would
            // have at full padding.
            const int widen = kTabPadding - tabPadding();
            label.rect = tab.rect.adjusted(-widen, 0, widen, 0);
            painter.drawControl(QStyle::CE_TabBarTabLabel, label);
        }
    }
}

void TTabbedNotebook::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isOwnArea(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Remembered so that a release counts only when its press began on the notebook's own area,
    // even beside the tabs.
    m_leftPressed = true;
    SetPageIndex(tabAt(event->position().toPoint()));
    event->accept();
}

void TTabbedNotebook::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_leftPressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared wherever the release falls, so that a press dragged onto the page gives no Click and
    // leaves nothing behind for the next release.
    m_leftPressed = false;
    event->accept();
    if (isOwnArea(event->position().toPoint()))
        emit Click();
}

void TTabbedNotebook::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveBy(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveBy(+1);
        break;
    default:
        QWidget::keyPressEvent(event);
        // Returns before accept(), so that keys not used here can travel on to the parent. An
        // arrow key is accepted even at the last tab.
        return;
    }
    event->accept();
}

void TTabbedNotebook::resizeEvent(QResizeEvent*) {
    // Hidden pages are sized too, as SetPageIndex only shows a page and does not set its geometry.
    for (const Entry& entry : m_pages)
        entry.page->setGeometry(PageRect());
}

// The focus shows on the tab in front.
void TTabbedNotebook::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TTabbedNotebook::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}
