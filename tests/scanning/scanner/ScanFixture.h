#pragma once

#include "AudioScanner.h"
#include "TestWav.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// The shipped catalog's nine categories with their search words, as the library hands them to a pass.
inline QList<Category> shippedCategories()
{
    QFile file(QStringLiteral(QUORL_SOURCE_DIR "/resources/catalog.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Category> categories;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("categories")).toArray())
        categories.append({value[QStringLiteral("name")].toString(), value[QStringLiteral("terms")].toString()});
    return categories;
}

// A temporary library folder and a state that passes run against, as the library would keep it.
class ScanFixture : public ::testing::Test {
protected:
    static QList<Category> testCategories()
    {
        QList<Category> list;
        for (const char *name : {"拟音与动作", "自然与环境", "提示与数字", "撞击与低频", "上升与反转", "转场与掠过",
                                 "氛围与声效设计", "卡通与游戏", "待试听"})
            list.append({QString::fromUtf8(name), QString()});
        return list;
    }

    QString path(const QString &relative) const { return dir.path() + QLatin1Char('/') + relative; }

    // Runs one pass over `folders` (default: the temporary folder) and takes its output over,
    // carrying the sightings of future-dated files from pass to pass as the library does.
    ScanOutput pass(QStringList folders = {}, bool automatic = false, std::function<void(qint64)> progress = {})
    {
        if (folders.isEmpty())
            folders = {dir.path()};
        AudioScanner scanner(ScanRequest{folders, QStringLiteral("手动扫描"), automatic}, state, categories, downloads);
        scanner.setFutureSightings(sightings);
        ScanOutput output = scanner.run(progress);
        state.items = output.items;
        state.records = output.records;
        sightings = scanner.futureSightings();
        return output;
    }

    const Sound *soundAt(const QString &filePath) const
    {
        for (const Sound &sound : state.items) {
            if (sound.paths().contains(filePath))
                return &sound;
        }
        return nullptr;
    }

    static QStringList results(const ScanReport &report)
    {
        QStringList list;
        for (const ScanLine &line : report.details)
            list.append(line.result);
        return list;
    }

    void setRules(const QList<ScanRule> &rules)
    {
        state.settings.rules = rules;
        ++state.settings.revision;
    }

    QTemporaryDir dir;
    AudioState state;
    FutureSightings sightings;
    QList<Category> categories = testCategories();
    QString downloads = QStringLiteral("/nonexistent-downloads");
};
