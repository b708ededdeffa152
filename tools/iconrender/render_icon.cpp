// Renders the application's SVG icon into the PNG sizes that icon themes look up:
//   quorl-render-icon <icon.svg> <output folder> <size>...
// writes <output folder>/<size>x<size>/apps/<icon name>.png for each size.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Returns 2 for bad arguments and 1 for an unreadable icon or a failed write. Sizes are checked
// one at a time, so PNGs written before a bad size remain.
int main(int argc, char **argv)
{
    // Rendering needs no display: the build machine may have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: quorl-render-icon <icon.svg> <output folder> <size>...\n");
        return 2;
    }
    const QString source = arguments.at(1);
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "quorl-render-icon: cannot read %s\n", qPrintable(source));
        return 1;
    }
    // Drops only the last suffix: "a.b.svg" gives "a.b", which becomes the PNG's name.
    const QString name = QFileInfo(source).completeBaseName();
    const QDir output(arguments.at(2));
    for (const QString &argument : arguments.mid(3)) {
        bool ok = false;
        const int size = argument.toInt(&ok);
        if (!ok || size <= 0 || size > 4096) {
            std::fprintf(stderr, "quorl-render-icon: not a size: %s\n", qPrintable(argument));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, which would show wherever the icon paints nothing.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The drawing is fitted to the full square, so an icon that is not square gets
            // stretched.
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        // Both markers take the same number: 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = output.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!output.mkpath(folder) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "quorl-render-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
