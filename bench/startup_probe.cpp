// The program's start-up as the start-up benchmark times it: what the
// program's entry does (application, window, show, event loop), plus one
// byte on stdout the moment the start-up tick has drawn the first diagram
// into its box. Then it quits. A bench-only program: the shipped one reads
// no environment and writes nothing.
//
// Exit code 0 after "1" was written; 1 when the tick drew no diagram.
//
// With FG_STARTUP_PHASES set it also writes, on stderr, when each step of
// the start-up ended, in milliseconds since the spawn (FG_SPAWNED_AT_NS:
// CLOCK_REALTIME of the spawn in nanoseconds, as `date +%s%N` gives it) or
// since main when that is not given.
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "application.h"
#include "form1.h"
#include "paint_box.h"
#include "x87.h"

namespace {

// The default curve runs through (248, 163) at ω = 1000, drawn in red only
// when the Bode diagram was drawn to its end.
bool bodeDiagramDrawn(const TForm1& form) {
    return QColor(form.PaintBox1->Image().pixel(248, 163)) == QColor(Qt::red);
}

// The steps of the start-up as they end, for FG_STARTUP_PHASES.
class Phases : public QObject {
public:
    Phases() : m_enabled(std::getenv("FG_STARTUP_PHASES") != nullptr) {
        const char* spawned = std::getenv("FG_SPAWNED_AT_NS");
        m_origin = spawned ? std::strtoll(spawned, nullptr, 10) : now();
        mark("main entered");
    }
    ~Phases() override {
        for (const auto& [step, at] : m_marks)
            std::fprintf(stderr, "%8.2f ms  %s\n", double(at - m_origin) * 1e-6, step);
    }
    void mark(const char* step) {
        if (m_enabled)
            m_marks.emplace_back(step, now());
    }
    // Marks the first paint of the window it filters, and the arrival of
    // the timer's ticks.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            mark("first paint of the window begins");
        }
        if (event->type() == QEvent::Timer)
            mark("timer tick arrives");
        return false;
    }

private:
    static long long now() {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec * 1000000000LL + t.tv_nsec;
    }
    bool m_enabled;
    bool m_painted = false;
    long long m_origin;
    std::vector<std::pair<const char*, long long>> m_marks;
};

}  // namespace

int main(int argc, char* argv[]) {
    Phases phases;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};

    fg::x87::resetToStartState();
    QApplication application(qtArgc, qtArgv);
    phases.mark("application created (platform plugin)");
    SetUpApplication();
    phases.mark("application set up (style, translations, icon)");

    TForm1 Form1;
    phases.mark("window created, timer armed");
    Form1.installEventFilter(&phases);
    Form1.Timer1->installEventFilter(&phases);

    // Connected after the window's own binding, so it runs right after the
    // handler of the same tick. A tick that came before the first paint left
    // the timer running and is not the one.
    QObject::connect(Form1.Timer1, &QTimer::timeout, &Form1, [&Form1, &phases] {
        if (Form1.Timer1->isActive()) {
            phases.mark("timer tick before the first paint, dropped");
            return;
        }
        phases.mark("timer tick: diagrams drawn");
        const bool reported = bodeDiagramDrawn(Form1) && ::write(STDOUT_FILENO, "1", 1) == 1;
        QCoreApplication::exit(reported ? 0 : 1);
    });
    ShowCentred(Form1);
    phases.mark("window shown");
    return application.exec();
}
