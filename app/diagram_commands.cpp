// The diagram commands: each page's context menu with the element curves
// and asymptotes to show over the Bode and phase pages, the loops the step
// page shows, and the diagram
// copied to the clipboard or saved as an image or its values, Ctrl+C
// included; the menu opens by the mouse on the picture and, with the
// notebook focused, by the keyboard.
#include "form1.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "chain_job.h"
#include "desktop_rasters.h"
#include "file_dialog.h"
#include "output_files.h"
#include "paint_box.h"
#include "tabbed_notebook.h"

namespace {

// The keyboard's way to the diagrams' menus: while the notebook has the
// focus, the context-menu key and Shift+F10 open the menu of the page in
// front. The key press itself is taken, as the offscreen and other
// platforms send nothing else; where the platform also sends a context
// menu event from the keyboard (X11 does, after the key press), it finds
// the menu already open and opens no second one.
class DiagramMenuKeys : public QObject {
public:
    DiagramMenuKeys(QWidget* notebook, std::function<void()> open)
        : QObject(notebook), m_open(std::move(open)) {
        notebook->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            const bool menuKey = key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
            const bool shiftF10 = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
            if (!menuKey && !shiftF10)
                return false;
            if (!key->isAutoRepeat())
                m_open();
            return true;
        }
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            if (!QApplication::activePopupWidget())
                m_open();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_open;
};

}  // namespace

void TForm1::bindDiagramCommands() {
    for (const Diagram& diagram : m_diagrams) {
        TPaintBox* box = diagram.Box;
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box](const QPoint& at) { diagramMenu(box)->popup(box->mapToGlobal(at)); });
    }
    // From the keyboard the menu stands at the picture's top left corner,
    // where no pointer tells a place.
    new DiagramMenuKeys(TabbedNotebook1, [this] {
        const int page = TabbedNotebook1->PageIndex();
        if (page < 0 || std::size_t(page) >= m_diagrams.size())
            return;
        TPaintBox* box = m_diagrams[std::size_t(page)].Box;
        diagramMenu(box)->popup(box->mapToGlobal(QPoint(0, 0)));
    });
    // In a field, Ctrl+C copies its text: the field takes the key first.
    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this, [this] {
        const int page = TabbedNotebook1->PageIndex();
        if (page >= 0 && std::size_t(page) < m_diagrams.size())
            CopyDiagram(m_diagrams[std::size_t(page)].Box);
    });
}

fg::DiagramOverlays TForm1::OverlaysOf(const TPaintBox* box) const {
    if (box == PaintBox1)
        return m_bodeOverlays;
    if (box == PaintBox3)
        return m_phaseOverlays;
    return {};
}

void TForm1::addOverlayItems(QMenu& menu, TPaintBox* box) {
    fg::DiagramOverlays* const overlays =
        box == PaintBox1 ? &m_bodeOverlays : box == PaintBox3 ? &m_phaseOverlays : nullptr;
    if (!overlays)
        return;
    const auto addItem = [&](const QString& text, bool fg::DiagramOverlays::*shows) {
        QAction* item = menu.addAction(text);
        item->setCheckable(true);
        item->setChecked(overlays->*shows);
        connect(item, &QAction::toggled, this, [this, overlays, shows](bool checked) {
            overlays->*shows = checked;
            runHandler(&TForm1::ZeichnenClick, Zeichnen);
        });
    };
    addItem(QStringLiteral("Einzelglieder anzeigen"), &fg::DiagramOverlays::Elements);
    addItem(QStringLiteral("Asymptoten anzeigen"), &fg::DiagramOverlays::Asymptotes);
}

// The step page's loops, each kept for every later draw until unticked.
void TForm1::addStepLoopItems(QMenu& menu, TPaintBox* box) {
    if (box != PaintBox4)
        return;
    const auto addItem = [&](const QString& text, bool fg::StepLoops::*shows) {
        QAction* item = menu.addAction(text);
        item->setCheckable(true);
        item->setChecked(m_stepLoops.*shows);
        connect(item, &QAction::toggled, this, [this, shows](bool checked) {
            m_stepLoops.*shows = checked;
            runHandler(&TForm1::ZeichnenClick, Zeichnen);
        });
    };
    addItem(QStringLiteral("Offenen Kreis anzeigen"), &fg::StepLoops::Open);
    addItem(QStringLiteral("Geschlossenen Kreis anzeigen"), &fg::StepLoops::Closed);
}

QMenu* TForm1::diagramMenu(TPaintBox* box) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addOverlayItems(*menu, box);
    addStepLoopItems(*menu, box);
    if (!menu->isEmpty())
        menu->addSeparator();
    addCopyAndSaveItems(*menu, box);
    return menu;
}

void TForm1::addCopyAndSaveItems(QMenu& menu, TPaintBox* box) {
    const QString caption = m_diagrams[diagramIndex(box)].Caption;
    menu.addAction(QStringLiteral("Bild kopieren"), this, [this, box] { CopyDiagram(box); });
    menu.addAction(QStringLiteral("Bild speichern unter …"), this, [this, box, caption] {
        const QString path = m_fileDialog({true, QStringLiteral("Bild speichern unter"),
                                           {kPngFilter, kSvgFilter}, caption + ".png"});
        if (!path.isEmpty())
            SaveDiagramImage(box, path);
    });
    menu.addAction(QStringLiteral("Werte speichern unter …"), this, [this, box, caption] {
        const QString path = m_fileDialog({true, QStringLiteral("Werte speichern unter"),
                                           {kCsvFilter}, caption + ".csv"});
        if (!path.isEmpty())
            SaveDiagramValues(box, path);
    });
}

std::size_t TForm1::diagramIndex(const TPaintBox* box) const {
    const auto found = std::find_if(m_diagrams.begin(), m_diagrams.end(),
                                    [box](const Diagram& diagram) { return diagram.Box == box; });
    return std::size_t(found - m_diagrams.begin());
}

const TForm1::ShownChain* TForm1::shownChainOf(std::size_t index) const {
    if (index >= m_shownChains.size() || !m_shownChains[index])
        return nullptr;
    return &*m_shownChains[index];
}

const fg::DrawnChain& TForm1::drawnChainOf(const TPaintBox* box) const {
    const std::size_t index = diagramIndex(box);
    const ShownChain* shown = shownChainOf(index);
    if (!shown)
        throw fg::UsageError("Das Diagramm „" + m_diagrams[index].Caption.toStdString() +
                             "“ ist nicht gezeichnet");
    return shown->Chain;
}

void TForm1::CopyDiagram(TPaintBox* box) {
    runGuarded([this, box] {
        const fg::DrawnChain& chain = drawnChainOf(box);
        const auto page = fg::DiagramPage(diagramIndex(box));
        const fg::BoxSize size{box->width(), box->height()};
        const std::string png = fg::DiagramImage(page, chain, size, fg::ImageFormat::Png,
                                                 fg::DesktopRasterFactory());
        const std::string svg = fg::DiagramImage(page, chain, size, fg::ImageFormat::Svg,
                                                 fg::DesktopRasterFactory());
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), QByteArray::fromStdString(png));
        data->setData(QStringLiteral("image/svg+xml"), QByteArray::fromStdString(svg));
        QGuiApplication::clipboard()->setMimeData(data);
    });
}

void TForm1::SaveDiagramImage(TPaintBox* box, const QString& path) {
    runGuarded([this, box, &path] {
        const std::string name = SystemPath(path);
        const fg::ImageFormat format = fg::ImageFormatOfName(name);
        const std::string bytes =
            fg::DiagramImage(fg::DiagramPage(diagramIndex(box)), drawnChainOf(box),
                             {box->width(), box->height()}, format, fg::DesktopRasterFactory());
        fg::WriteFilesWhole({{name, bytes}});
    });
}

void TForm1::SaveDiagramValues(TPaintBox* box, const QString& path) {
    runGuarded([this, box, &path] {
        const std::string bytes =
            fg::DiagramValues(fg::DiagramPage(diagramIndex(box)), drawnChainOf(box),
                              {box->width(), box->height()}, fg::DesktopRasterFactory());
        fg::WriteFilesWhole({{SystemPath(path), bytes}});
    });
}
