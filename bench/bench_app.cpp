// The draw command as the user triggers it: a click on "Zeichnen" in a shown
// window, which stores the eleven field texts and rasterises both diagrams
// into the paint boxes' images. Timed from the click to the handler's return;
// the repaint the command schedules runs between iterations, untimed, as the
// event loop would run it between two clicks.
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "application.h"
#include "form1.h"
#include "paint_box.h"
#include "run_benchmarks.h"
#include "headless.h"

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
