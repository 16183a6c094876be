#include "gui/widgets/checkmark.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdio>

// make-icons: writes the program's icon into a hicolor icon theme folder, as SVG and as
// PNG files of the usual sizes, all drawn from the check mark of the refresh button.
int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icons FOLDER\n");
        return 2;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    const QString name = QStringLiteral("apps/daily-absence");

    const QString scalable = QStringLiteral("scalable/") + name + QStringLiteral(".svg");
    QFile svg(theme.filePath(scalable));
    if (!theme.mkpath(QStringLiteral("scalable/apps")) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(gui::widgets::iconSvg().toUtf8()) < 0 || !svg.flush()) {
        std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        gui::widgets::drawIcon(&painter, size);
        painter.end();
        const QString file =
            theme.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!theme.mkpath(folder + QStringLiteral("/apps")) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
