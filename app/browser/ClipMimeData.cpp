/*
 * Hands a clip to a drop target from a shared future: the format is announced without touching the
 * future, and only retrieveData, through result(), blocks on it.
 */
#include "ClipMimeData.h"

#include <QUrl>

namespace {
const QString uriList = QStringLiteral("text/uri-list");
} // namespace

ClipMimeData::ClipMimeData(std::shared_future<ClipResult> clip) : m_clip(std::move(clip))
{
}

QStringList ClipMimeData::formats() const
{
    return {uriList};
}

bool ClipMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == uriList;
}

ClipResult ClipMimeData::result() const
{
    return m_clip.valid() ? m_clip.get() : ClipResult{};
}

QVariant ClipMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != uriList)
        return {};
    const ClipResult clip = result();
    if (clip.path.isEmpty())
        return {};
    const QUrl url = QUrl::fromLocalFile(clip.path);
    // Qt asks for a list of URLs (urls()) or for the bytes a drop target reads.
    if (type.id() == QMetaType::QUrl)
        return url;
    if (type.id() == QMetaType::QVariantList)
        return QVariantList{url};
    return QByteArray(url.toEncoded() + "\r\n");
}
