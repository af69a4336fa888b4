// The program: one window, the event loop, exit code 0 when it is closed.
#include <QApplication>
#include <QFile>

#include "application.h"
#include "form1.h"
#include "x87.h"

int main(int argc, char* argv[]) {
    // Qt sees only the program's name: the one argument is a chain file.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};

    fg::x87::resetToStartState();
    QApplication application(qtArgc, qtArgv);
    SetUpApplication();

    TForm1 mainWindow;
    Form1 = &mainWindow;
    ShowCentred(*Form1);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    OpenStartFile(*Form1, arguments);

    application.exec();
    Form1 = nullptr;
    return 0;
}
