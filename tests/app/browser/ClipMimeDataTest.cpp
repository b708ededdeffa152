/*
 * Checks the drag data of a clip whose file comes from a shared future, completed here through a
 * promise. The formats are known at once, while the urls wait for the result; a failed export
 * gives empty urls and data but keeps its error text.
 */
#include "ClipMimeData.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <chrono>
#include <future>

namespace {

TEST(ClipMimeData, OffersTheListAtOnceAndWaitsForTheClipWhenAskedForIt)
{
    std::promise<ClipResult> export_;
    ClipMimeData item(export_.get_future().share());
    // A drag starts at once: what it offers is known before the clip is written.
    EXPECT_EQ(item.formats(), QStringList{QStringLiteral("text/uri-list")});
    EXPECT_TRUE(item.hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(item.hasUrls());
    EXPECT_FALSE(item.hasFormat(QStringLiteral("text/plain")));

    // The drop's question waits for the export rather than answering with nothing.
    std::future<QList<QUrl>> drop = std::async(std::launch::async, [&item] { return item.urls(); });
    // A timeout means urls() is still blocked in the other thread. The promise must be fulfilled
    // next, or drop.get() would never return.
    EXPECT_EQ(drop.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    export_.set_value(ClipResult{QStringLiteral("/cache/clips/Riser 10-20.wav"), QString(), false});
    EXPECT_EQ(drop.get(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/cache/clips/Riser 10-20.wav"))});
    // The space becomes %20 and the entry ends in CRLF.
    EXPECT_EQ(item.data(QStringLiteral("text/uri-list")), QByteArray("file:///cache/clips/Riser%2010-20.wav\r\n"));
}

TEST(ClipMimeData, FailedExportGivesNoFile)
{
    std::promise<ClipResult> export_;
    export_.set_value(ClipResult{QString(), QStringLiteral("无法写入片段。"), false});
    ClipMimeData item(export_.get_future().share());
    EXPECT_TRUE(item.urls().isEmpty());
    EXPECT_TRUE(item.data(QStringLiteral("text/uri-list")).isEmpty());
    EXPECT_EQ(item.result().error, QStringLiteral("无法写入片段。"));
}

} // namespace
