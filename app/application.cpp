#include "application.h"

#include <QApplication>
#include <QScreen>
#include <QStyleFactory>

#include "form1.h"

void UseClassicStyle() {
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(classic);
}

void ShowCentred(TForm1& form) {
    const QSize outerSize(734, 521);
    if (const QScreen* screen = form.screen()) {
        const QRect available = screen->availableGeometry();
        form.move(available.center() - QPoint(outerSize.width() / 2, outerSize.height() / 2));
    }
    form.show();
}
