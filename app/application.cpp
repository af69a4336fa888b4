#include "application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QScreen>
#include <QStyleFactory>
#include <QTranslator>

#include "form1.h"

namespace {

void useClassicStyle() {
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(classic);
}

// Qt's German catalogue for its own widgets and dialogs. Without it (the
// translations not installed) Qt's texts stay English; the program's own
// texts are German either way.
void loadGermanQtTexts() {
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace

void SetUpApplication() {
    useClassicStyle();
    loadGermanQtTexts();
    QApplication::setWindowIcon(ApplicationIcon());
}

QIcon ApplicationIcon() {
    // The resources live in a static library: nothing else would pull them in.
    Q_INIT_RESOURCE(frequenzgang);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/frequenzgang.png").arg(size), QSize(size, size));
    return icon;
}

QPoint WindowPlacement(const QRect& available, const QSize& outerSize) {
    auto place = [](int start, int room, int extent) {
        return extent <= room ? start + (room - extent) / 2 : start;
    };
    return {place(available.left(), available.width(), outerSize.width()),
            place(available.top(), available.height(), outerSize.height())};
}

void ShowCentred(TForm1& form) {
    if (const QScreen* screen = form.screen())
        form.move(WindowPlacement(screen->availableGeometry(), kWindowOuterSize));
    form.show();
}

void OpenStartFile(TForm1& form, const QStringList& arguments) {
    if (!arguments.isEmpty())
        form.OpenChainFile(arguments.constFirst(), false);
}
