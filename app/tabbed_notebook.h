// The tabbed notebook: a row of tabs over a framed area that holds one page
// per tab, one page in front.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

// One page of the notebook. Mouse presses on a page, or on anything it holds,
// belong to the page: they never reach the notebook, so they fire nothing.
class TTabPage : public QWidget {
    Q_OBJECT

public:
    explicit TTabPage(QWidget* notebook);
};

// Click fires:
//   - when the left button is released on the notebook's own area (the tab
//     row and the border around the page) after a press there. A press on a
//     tab that is not in front brings its page to the front at the press, so
//     every page change by mouse is followed by a Click; a release on the tab
//     already in front fires as well;
//   - after Left/Up or Right/Down has moved to the neighbouring page while
//     the notebook has the keyboard focus. There is no wrap-around: an arrow
//     that finds no page in its direction does nothing.
// Nothing else fires it: not a press on a page, not SetPageIndex.
class TTabbedNotebook : public QWidget {
    Q_OBJECT

public:
    // Depth of the border around the pages and of the tab row above them.
    static constexpr int kBorder = 4;
    static constexpr int kTabRowHeight = 27;

    explicit TTabbedNotebook(QWidget* parent);

    // Adds a page with its tab caption. The first page added is in front.
    TTabPage* AddPage(const QString& caption);

    int PageCount() const { return int(m_pages.size()); }
    TTabPage* Page(int index) const { return m_pages.at(index).page; }
    QString PageCaption(int index) const { return m_pages.at(index).caption; }

    // The page in front, -1 while there is none.
    int PageIndex() const { return m_pageIndex; }
    // Brings page `index` to the front (out-of-range indices are ignored).
    // Fires nothing: Click belongs to the user's actions.
    void SetPageIndex(int index);

    // Where tab `index` lies, in notebook coordinates.
    QRect TabRect(int index) const;
    // Where every page lies: from (kBorder, kTabRowHeight) to the inner edge
    // of the border.
    QRect PageRect() const;

    // The tab captions' own font; the pages take the notebook's font.
    QFont TabFont() const { return m_tabFont; }
    void SetTabFont(const QFont& font);

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Entry {
        TTabPage* page;
        QString caption;
    };

    bool isOwnArea(const QPoint& pos) const;
    int tabAt(const QPoint& pos) const;
    // The room left and right of each caption in its tab.
    int tabPadding() const;
    void moveBy(int step);

    std::vector<Entry> m_pages;
    int m_pageIndex = -1;
    bool m_leftPressed = false;
    QFont m_tabFont;
};
