// The program's start-up as the start-up benchmark times it: what the
// program's entry does (application, window, show, event loop), plus one
// byte on stdout the moment the start-up tick has drawn the first diagram
// into its box. Then it quits. A bench-only program: the shipped one reads
// no environment and writes nothing.
//
// Exit code 0 after "1" was written; 1 when the tick drew no diagram.
#include <QApplication>
#include <QColor>
#include <QTimer>

#include <unistd.h>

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

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};

    fg::x87::resetToStartState();
    QApplication application(qtArgc, qtArgv);
    SetUpApplication();

    TForm1 Form1;

    // Connected after the window's own binding, so it runs right after the
    // handler of the same tick. A tick that came before the first paint left
    // the timer running and is not the one.
    QObject::connect(Form1.Timer1, &QTimer::timeout, &Form1, [&Form1] {
        if (Form1.Timer1->isActive())
            return;
        const bool reported = bodeDiagramDrawn(Form1) && ::write(STDOUT_FILENO, "1", 1) == 1;
        QCoreApplication::exit(reported ? 0 : 1);
    });
    ShowCentred(Form1);
    return application.exec();
}
