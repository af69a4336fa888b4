// The program: one window, the event loop, exit code 0 when it is closed.
#include <QApplication>
#include <QScreen>
#include <QStyleFactory>

#include "form1.h"
#include "x87.h"

int main(int argc, char* argv[]) {
    // The program takes no command line: Qt sees only the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};

    fg::x87::resetToStartState();
    QApplication application(qtArgc, qtArgv);
    // The classic look the layout was made for: group captions sit on their
    // frame, so the controls at the top of each group stay clear of it.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(classic);

    TForm1 mainWindow;
    Form1 = &mainWindow;
    // Centred by the outer size, title bar and frame included.
    const QSize outerSize(734, 521);
    if (const QScreen* screen = Form1->screen()) {
        const QRect available = screen->availableGeometry();
        Form1->move(available.center() - QPoint(outerSize.width() / 2, outerSize.height() / 2));
    }
    Form1->show();

    application.exec();
    Form1 = nullptr;
    return 0;
}
