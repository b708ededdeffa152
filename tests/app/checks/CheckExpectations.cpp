/*
 * Holds the expectations that several check tests share: the size of the shipped catalog, the size
 * of a screenshot, and the full content of a smoke report. expectSmokeReport uses the other two,
 * comparing the report with the catalog file and each layout entry with the PNG of the same name.
 * It must run after the checked process has ended, since it reads files that process leaves
 * behind.
 */
#include "CheckExpectations.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

int catalogItemCount()
{
    QFile file(QStringLiteral(QUORL_RESOURCE_DIR "/catalog.json"));
    // A catalog that cannot be opened gives -1, which no real count equals; one that is not valid
    // JSON gives 0.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(QJsonDocument::fromJson(file.readAll()).object().value("items").toArray().size());
}

void expectScreenshot(const QString &path, int width, int height)
{
    const QImage image(path, "PNG");
    // A failed ASSERT returns from this helper only, so the caller goes on with its remaining
    // checks.
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    // Pixels are divided by the image's ratio: 2320 pixels at a ratio of 2 count as 1160.
    EXPECT_EQ(qRound(image.width() / image.devicePixelRatio()), width) << path.toStdString();
    EXPECT_EQ(qRound(image.height() / image.devicePixelRatio()), height) << path.toStdString();
}

void expectSmokeReport(const CheckRun &run, const QJsonObject &result, const QString &folder)
{
    EXPECT_EQ(result.value("initial").toInt(), catalogItemCount());
    EXPECT_EQ(result.value("chineseMatches").toInt(), 1);
    EXPECT_GT(result.value("riserMatches").toInt(), 0);
    EXPECT_GT(result.value("englishMatches").toInt(), 0);
    EXPECT_TRUE(result.value("dragFileURL").toBool());
    EXPECT_GT(result.value("selectedDuration").toDouble(), 0.0);
    EXPECT_TRUE(result.value("categoryFilter").toBool());
    EXPECT_TRUE(result.value("sourceFilter").toBool());

    const QJsonArray regular = result.value("regularDimensions").toArray();
    // The size is asserted before the entries are indexed.
    ASSERT_EQ(regular.size(), 2);
    EXPECT_EQ(regular[0].toDouble(), 1160.0);
    EXPECT_GT(regular[1].toDouble(), 125.0);

    struct Expected {
        const char *mode;
        int width;
        int height;
        bool compact;
        bool narrow;
    };
    // The order matters, as entry i is compared with layout i of the report. 650 is already
    // compact but not yet narrow; 398 is both.
    const Expected expected[] = {{"wide-light", 1160, 780, false, false},
                                 {"split-dark", 650, 680, true, false},
                                 {"compact-light", 398, 538, true, true}};
    const QJsonArray layouts = result.value("layouts").toArray();
    ASSERT_EQ(layouts.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].mode);
        const QJsonObject layout = layouts[i].toObject();
        EXPECT_EQ(layout.value("mode").toString(), QString::fromLatin1(expected[i].mode));
        EXPECT_EQ(layout.value("width").toDouble(), expected[i].width);
        EXPECT_EQ(layout.value("compact").toBool(), expected[i].compact);
        EXPECT_EQ(layout.value("narrow").toBool(), expected[i].narrow);
        EXPECT_TRUE(layout.value("listFits").toBool());
        // The sidebar and the section pop-up stand in for each other.
        EXPECT_EQ(layout.value("sidebarVisible").toBool(), !expected[i].compact);
        EXPECT_EQ(layout.value("filterVisible").toBool(), expected[i].compact);
        EXPECT_GT(layout.value("tableHeight").toDouble(), 0.0);
        // The two-argument arg() fills both places in one pass, so a percent sign in the folder's
        // name is not expanded again.
        expectScreenshot(QStringLiteral("%1/%2.png").arg(folder, QString::fromLatin1(expected[i].mode)),
                         expected[i].width, expected[i].height);
    }

    const QJsonObject chooser = result.value("folderChooser").toObject();
    EXPECT_EQ(chooser.value("kind").toString(), "dialog");
    EXPECT_TRUE(chooser.value("shown").toBool());
    EXPECT_EQ(chooser.value("title").toString(), "选择音频文件夹");
    // The CheckRun constructor created this folder, so the chooser has a real place to start in.
    EXPECT_EQ(chooser.value("folder").toString(), run.path("Downloads"));

    // The check neither saves the library nor touches the favourites.
    EXPECT_FALSE(QFile::exists(run.defaultStore()));
    EXPECT_FALSE(QFile::exists(run.path(".config/app.kelvarion.bramvault.conf")));
}
