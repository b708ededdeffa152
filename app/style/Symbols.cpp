/*
 * Turns an SVG file into a tinted pixmap and keeps it for later calls. A request passes the file
 * check, then the cache, and only a miss renders. Icons are assembled from two such pixmaps, so
 * they share the same cache. A missing or invalid file yields a null result, which is not cached.
 */
#include "Symbols.h"

#include "Resources.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace {
QString symbolPath(const QString &name)
{
    return resourceDirectory() + QStringLiteral("/symbols/") + name + QStringLiteral(".svg");
}

// Rendering an SVG per paint is wasteful; symbols are few and small.
QHash<QString, QPixmap> &cache()
{
    static QHash<QString, QPixmap> pixmaps;
    return pixmaps;
}
} // namespace

namespace Symbols {

bool exists(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFileInfo(symbolPath(name)).isFile();
}

QPixmap pixmap(const QString &name, const QColor &tint, int pixelSize, qreal devicePixelRatio)
{
    if (!exists(name) || pixelSize <= 0)
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Everything that alters the pixels must be in the key, or two looks would share one image.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name, tint.name(QColor::HexArgb)).arg(pixelSize).arg(ratio);
    auto found = cache().constFind(key);
    if (found != cache().constEnd())
        return *found;

    QSvgRenderer renderer(symbolPath(name));
    if (!renderer.isValid())
        return {};
    // Rounded up to whole device pixels: 15 at ratio 1.25 is 18.75, so 19.
    const int side = int(std::ceil(pixelSize * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the drawing's proportions inside the square.
        QSizeF size = renderer.defaultSize();
        if (size.isEmpty())
            size = QSizeF(side, side);
        // A 24 by 12 drawing on a side of 30 becomes 30 by 15, placed 7.5 down.
        size.scale(side, side, Qt::KeepAspectRatio);
        const QRectF target((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height());
        renderer.render(&painter, target);
        // SourceIn keeps the drawing's coverage and replaces its colours with the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(ratio);
    cache().insert(key, result);
    return result;
}

QIcon icon(const QString &name, const QColor &tint, int pixelSize)
{
    const QPixmap normal = pixmap(name, tint, pixelSize, 1.0);
    if (normal.isNull())
        return {};
    QIcon result;
    result.addPixmap(normal);
    result.addPixmap(pixmap(name, tint, pixelSize, 2.0));
    return result;
}

} // namespace Symbols
