// The draw command as the user triggers it: a click on "Zeichnen" in a shown
// window, which stores the eleven field texts and rasterises both diagrams
// into the paint boxes' images. Timed from the click to the handler's return;
// the repaint the command schedules runs between iterations, untimed, as the
// event loop would run it between two clicks.
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "application.h"
#include "form1.h"
#include "paint_box.h"
#include "run_benchmarks.h"
#include "headless.h"
#include "tabbed_notebook.h"

namespace {

// A shown window whose start-up tick has drawn, as the user first sees it.
// Failures are collected instead of shown: a modal box would stop the run.
struct ShownForm {
    TForm1 form;
    QStringList errors;

    ShownForm() {
        form.SetErrorDisplay([this](const QString& text, const QString&) { errors << text; });
        form.show();
        QElapsedTimer waited;
        waited.start();
        while (form.Timer1->isActive() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }

    bool started() const { return !form.Timer1->isActive(); }
};

void tickAll(TForm1& form) {
    for (QCheckBox* box : {form.P_System, form.T_System, form.PT1_System, form.PT2_System,
                           form.I_System, form.D_System, form.DT1_System})
        box->setChecked(true);
}

// The default curve runs through (248, 163) at ω = 1000; it is red there only
// when the Bode diagram was drawn to its end.
bool bodeCurveDrawn(const TForm1& form) {
    return QColor(form.PaintBox1->Image().pixel(248, 163)) == QColor(Qt::red);
}

void drawCommand(benchmark::State& state, bool allSeven) {
    ShownForm shown;
    if (!shown.started()) {
        state.SkipWithError("the start-up tick never came");
        return;
    }
    if (allSeven)
        tickAll(shown.form);

    for (auto _ : state) {
        shown.form.Zeichnen->click();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }

    if (!shown.errors.isEmpty())
        state.SkipWithError(qPrintable(shown.errors.first()));
    else if (!allSeven && !bodeCurveDrawn(shown.form))
        state.SkipWithError("the Bode curve is missing");
}

BENCHMARK_CAPTURE(drawCommand, default_chain, false)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(drawCommand, all_seven, true)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The readout's cost beside the repaint it rides on. A pointer move: the
// event to the box, the readout computed at the new place, and the repaint
// of what the old and the new readout cover, painted as the event loop
// paints it. Beside it, the same box repainted whole with nothing moved.
// The pointer goes back and forth between two places a few pixels apart,
// so that every move changes the values.
TPaintBox* shownBox(ShownForm& shown, int page) {
    shown.form.TabbedNotebook1->SetPageIndex(page);
    QCoreApplication::processEvents();
    return page == 0 ? shown.form.PaintBox1 : shown.form.PaintBox2;
}

void pointerMove(benchmark::State& state, int page) {
    ShownForm shown;
    if (!shown.started()) {
        state.SkipWithError("the start-up tick never came");
        return;
    }
    TPaintBox* box = shownBox(shown, page);
    int step = 0;
    for (auto _ : state) {
        const QPointF at(180 + 7 * (step++ & 1), 150);
        QMouseEvent move(QEvent::MouseMove, at, box->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &move);
        QCoreApplication::processEvents();
    }
    if (!box->ShownReadout())
        state.SkipWithError("no readout shown");
}

void repaintBox(benchmark::State& state, int page) {
    ShownForm shown;
    if (!shown.started()) {
        state.SkipWithError("the start-up tick never came");
        return;
    }
    TPaintBox* box = shownBox(shown, page);
    for (auto _ : state) {
        box->update();
        QCoreApplication::processEvents();
    }
}

BENCHMARK_CAPTURE(pointerMove, bode, 0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(repaintBox, bode, 0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(pointerMove, ortskurve, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(repaintBox, ortskurve, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    fg::UseOffscreenPlatformUnlessAsked();
    // Qt sees only the program's name; the rest belongs to the benchmark.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    SetUpApplication();

    return RunBenchmarks(argc, argv);
}
