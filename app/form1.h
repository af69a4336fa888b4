// The main window: the element groups with their fields and check boxes, the
// draw and clear buttons, the notebook with the diagram pages, and the
// one-shot start-up timer.
#pragma once

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bode.h"
#include "diagram_files.h"
#include "elements.h"
#include "file_dialog.h"
#include "notebook.h"
#include "nyquist.h"
#include "overlays.h"
#include "step.h"
#include "readout.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class TPaintBox;
class TTabbedNotebook;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Shows a failure that ended a handler: the box's final text and title.
    using ErrorDisplay = std::function<void(const QString& text, const QString& title)>;

    // Builds the window with all its controls and bindings and starts
    // Timer1. No handler runs during construction.
    explicit TForm1(QWidget* parent = nullptr);

    // The draw command: stores the eleven field texts into Params() in their
    // reading order, then draws the Bode diagram on PaintBox1 and the Nyquist
    // diagram on PaintBox2 for the ticked elements, and after both the phase
    // diagram on PaintBox3. Raises what the store and the diagrams raise
    // (fg::EConvertError, fg::EMathError); what was stored or drawn before
    // the failure stays; the phase and step pages, which a failure never
    // reaches, are blank as after ClearDiagrams once the command had begun
    // the Ortskurve, and otherwise keep their pictures as the others do.
    void ZeichnenClick(QObject* Sender);
    // ClearDiagrams and nothing else.
    void Loeschen_BtnClick(QObject* Sender);
    // ClearDiagrams, then a programmatic click of Zeichnen.
    void TabbedNotebook1Click(QObject* Sender);
    // Switches Timer1 off for good, then ClearDiagrams and a programmatic
    // click of Zeichnen.
    void Timer1Timer(QObject* Sender);
    // Every box white, framed in each canvas's current pen. Changes neither
    // pen nor font, nor any parameter, field or check box.
    void ClearDiagrams();

    // The parameter set: all 0 until the first draw command stores it.
    const fg::TSystemParams& Params() const { return m_params; }
    // The elements whose check boxes are ticked.
    fg::TSystemSet TickedSystems() const;
    // The edit field that step `step` of the draw command reads.
    QLineEdit* FieldOfStep(fg::ParamStep step) const { return m_fieldOfStep[std::size_t(step)]; }
    // The decimal separator the draw command reads numbers with.
    const std::string& DecimalSeparator() const { return m_decimalSeparator; }
    // The Nyquist locus of the last draw that completed the Ortskurve.
    const fg::NyquistLocus& ShownLocus() const { return m_notebook.ShownLocus(); }

    // The diagram commands (diagram_commands.cpp).
    //
    // What the Bode page (PaintBox1) and the phase page (PaintBox3) show
    // over their curve; nothing for the other boxes.
    fg::DiagramOverlays OverlaysOf(const TPaintBox* box) const;
    // Adds to the context menu of `box` its check items "Einzelglieder
    // anzeigen" and "Asymptoten anzeigen", checked as they stand, when the
    // box is the Bode or the phase page (nothing for the others). Toggling
    // one keeps the choice for every later draw and runs the draw command
    // as "Zeichnen" does.
    void addOverlayItems(QMenu& menu, TPaintBox* box);
    void addStepLoopItems(QMenu& menu, TPaintBox* box);

    using FileRequest = ::FileRequest;
    using FileDialog = ::FileDialog;

    // The context menu of a diagram, new at each call and deleted when it
    // closes.
    QMenu* diagramMenu(TPaintBox* box);
    // "Bild kopieren", "Bild speichern unter …" and, for a page whose values
    // the exporter writes, "Werte speichern unter …".
    void addCopyAndSaveItems(QMenu& menu, TPaintBox* box);

    // The diagram in `box` as the exporter makes it for the chain and texts
    // it was drawn from, at the box's size: on the clipboard as PNG and SVG,
    // or into a file (PNG or SVG by the name's extension; the values as CSV),
    // written whole or not at all. Failures go to the error display.
    void CopyDiagram(TPaintBox* box);
    void SaveDiagramImage(TPaintBox* box, const QString& path);
    void SaveDiagramValues(TPaintBox* box, const QString& path);

    // The chain-file commands (chain_file_commands.cpp).
    //
    // Saves the ticked elements and the eleven field texts, as they stand, as
    // a chain file (a one-row batch file, see ReadChainFile), whole or not
    // at all.
    void SaveChainFile(const QString& path);
    // Puts a chain file's texts into the fields exactly as saved and ticks
    // its elements; then, with `draw`, ClearDiagrams and a programmatic click
    // of Zeichnen. A file that cannot be read or is no chain file changes
    // nothing and goes to the error display; false then.
    bool OpenChainFile(const QString& path, bool draw = true);

    // Replaces the default file dialog (Qt's own, with its German texts).
    void SetFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }
    // Replaces the default error display (a modal stop box over the window).
    void SetErrorDisplay(ErrorDisplay display) { m_errorDisplay = std::move(display); }
    // Replaces where the decimal separator comes from (the user's locale by
    // default). The new source is read at the next locale change.
    void SetDecimalSeparatorSource(std::function<QString()> source) {
        m_separatorSource = std::move(source);
    }

    // The controls, by the names they carry as objectName.
    TTabbedNotebook* TabbedNotebook1;
    TPaintBox* PaintBox1;
    TPaintBox* PaintBox2;
    TPaintBox* PaintBox3;  // the phase diagram, as large as the Bode diagram
    TPaintBox* PaintBox4;  // the step response, as large as the Nyquist diagram
    TPaintBox* PaintBox5;  // the root locus, as large as the Nyquist diagram
    QGroupBox* Systeme;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    QGroupBox* GroupBox4;
    QGroupBox* GroupBox5;
    QGroupBox* GroupBox6;
    QGroupBox* GroupBox7;
    QCheckBox* P_System;
    QCheckBox* T_System;
    QCheckBox* PT1_System;
    QCheckBox* PT2_System;
    QCheckBox* I_System;
    QCheckBox* D_System;
    QCheckBox* DT1_System;
    QLabel* P_lbl;
    QLabel* T_lbl;
    QLabel* Kp_lbl;
    QLabel* KpT2_Lbl;
    QLabel* Ki_lbl;
    QLabel* KD_lbl;
    QLabel* KDT1_lbl;
    QLineEdit* KP_Text;
    QLineEdit* T_Text;
    QLineEdit* Kp_t1_Text;
    QLineEdit* T1_p_Text;
    QLineEdit* KP_t2_Text;
    QLineEdit* T11_p_Text;
    QLineEdit* T12_P_Text;
    QLineEdit* Ki_Text;
    QLineEdit* KD_Text;
    QLineEdit* KD_t1_Text;
    QLineEdit* T1_d_Text;
    QPushButton* Zeichnen;
    QPushButton* Loeschen_Btn;
    QTimer* Timer1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using Handler = void (TForm1::*)(QObject*);

    void buildControls();
    void arrangeTabOrder();
    void bindEvents();

    // Runs a handler the way the event loop must see it: nothing escapes;
    // a failure goes to the error display, then the loop carries on.
    void runHandler(Handler handler, QObject* sender);
    // A programmatic click of Zeichnen: runs its handler at once, whatever
    // the button's Enabled says, and lets failures travel to the caller.
    void clickZeichnen();
    // Runs `action` as a handler runs: failures, the exporter's file and
    // usage failures included, go to the error display.
    void runGuarded(const std::function<void()>& action);
    // The context menus of the diagrams, by the mouse and, on the focused
    // notebook, by the context-menu key and Shift+F10; and Ctrl+C.
    void bindDiagramCommands();
    // Ctrl+S, Ctrl+O and files dropped on the window.
    void bindChainFileCommands();
    // ClearDiagrams and a programmatic click of Zeichnen, after a chain file
    // was opened.
    void ChainFileOpened(QObject* Sender);
    std::size_t diagramIndex(const TPaintBox* box) const;
    // The paint boxes' canvases in the notebook's order.
    fg::NotebookPages notebookPages() const;
    // What a whole picture was drawn from: the chain, for copying and
    // saving it, and the parameters its texts stored, for its readout.
    struct ShownChain {
        fg::DrawnChain Chain;
        fg::TSystemParams Params{};
    };
    // The chain a whole diagram in `box` was drawn from; raises the German
    // failure when the box shows none.
    const fg::DrawnChain& drawnChainOf(const TPaintBox* box) const;
    // What the diagram at `index` shows, if it is whole.
    const ShownChain* shownChainOf(std::size_t index) const;
    std::array<std::pair<fg::TSystemKind, QCheckBox*>, fg::kSystemKindCount> checkBoxes() const;
    void readDecimalSeparator();
    void showError(const QString& message);

    // Gives every control its accessible name, and every diagram the
    // readout of its values under the pointer.
    void nameControls();
    void bindReadouts();
    // After a draw command from `chain` that had begun the first `begun`
    // diagrams (in the order it draws them) and completed the first
    // `completed` of them: the complete ones show their readout and
    // describe themselves, the others begun tell that they are not drawn,
    // and the rest keep their pictures and what they were drawn from.
    void diagramsDrawn(const fg::NotebookReach& reach, const fg::DrawnChain& chain);
    QString chainDescription(fg::TSystemSet ticked) const;

    // A diagram as a screen reader and the readout see it.
    struct Diagram {
        TPaintBox* Box;
        QString Caption;
        // What it shows, for its accessible description, with the window's
        // decimal separator.
        std::function<QString()> Shows;
    };

    fg::TSystemParams m_params{};
    // What PaintBox1 and PaintBox3 show over their curve; off at start.
    fg::DiagramOverlays m_bodeOverlays;
    fg::DiagramOverlays m_phaseOverlays;
    // Which loops PaintBox4 shows; both at start.
    fg::StepLoops m_stepLoops;
    // The diagrams in the order the draw command draws them.
    std::vector<Diagram> m_diagrams;
    // Per diagram, in m_diagrams' order, what its picture shows; none where
    // it is blank or cut short. A draw that fails keeps a page's picture
    // where it never reached the page, and with it the page's chain.
    std::vector<std::optional<ShownChain>> m_shownChains;
    FileDialog m_fileDialog;
    // The records the draw command sweeps into, and those the pages show.
    fg::Notebook m_notebook;
    std::array<QLineEdit*, fg::kParamCount> m_fieldOfStep{};
    std::string m_decimalSeparator = ".";
    std::function<QString()> m_separatorSource;
    ErrorDisplay m_errorDisplay;
    // The start-up tick waits for this: the diagrams belong on a window that
    // has been painted once.
    bool m_windowPainted = false;
};

// The one main window, set while the program's window lives.
extern TForm1* Form1;
