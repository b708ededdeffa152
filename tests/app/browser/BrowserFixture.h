#pragma once

#include "AppearanceController.h"
#include "BrowserCell.h"
#include "BrowserLayout.h"
#include "BrowserViews.h"
#include "BrowserWindow.h"
#include "Controller.h"
#include "ItemActions.h"
#include "PlaybackController.h"
#include "ResultsModel.h"
#include "SearchController.h"
#include "SectionsModel.h"
#include "Resources.h"
#include "TestSupport.h"
#include "TestWav.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFile>
#include <memory>
#include <optional>

// A launched browser over the small test catalog, with its own library file and Downloads.
// The library is not started (the argument starts with "--check" but names no check).
class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setResourceDirectory(QStringLiteral(QUORL_RESOURCE_DIR));
        QSettings(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault")).clear();
        ASSERT_TRUE(dir.isValid());
        catalog = testCatalog(dir.path());
        launch();
    }

    void TearDown() override
    {
        overviews.reset();
        controller.reset();
    }

    void launch(const QStringList &arguments = {QStringLiteral("--check-none")})
    {
        overviews.reset();
        controller.reset();
        controller = std::make_unique<Controller>(
            catalog, arguments,
            Controller::Storage{dir.path() + QStringLiteral("/library.json"), dir.path() + QStringLiteral("/Downloads")});
        overviews = std::make_unique<QSignalSpy>(&browser(), &BrowserWindow::overviewFinished);
        overviewsSeen = 0;
        controller->start();
        QCoreApplication::processEvents();
    }

    // Waits for the window's signal that `id`'s background overview was applied, taking the
    // first such report not taken before: whether it showed a waveform, or nothing when no
    // report came in time.
    std::optional<bool> waitForOverview(const QString &id, int timeoutMs = 10000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (; overviewsSeen < overviews->size(); ++overviewsSeen) {
                const QList<QVariant> &report = overviews->at(overviewsSeen);
                if (report.at(0).toString() == id) {
                    ++overviewsSeen;
                    return report.at(1).toBool();
                }
            }
            if (deadline.hasExpired() || !overviews->wait(int(deadline.remainingTime())))
                return std::nullopt;
        }
    }

    // Types a query as the user would: the field reports the edit and the list follows.
    void type(const QString &query) { browser().type(query); }

    BrowserWindow &browser() const { return controller->browser(); }
    const BrowserViews &views() const { return controller->layout().views(); }
    // What the delegate paints for a section row or a results cell.
    BrowserCell sectionCell(int row) const
    {
        return BrowserCell::fromIndex(controller->sectionsModel().index(row, 0));
    }
    BrowserCell resultCell(int row, int column) const
    {
        return BrowserCell::fromIndex(controller->resultsModel().index(row, column));
    }

    QStringList filteredIds() const
    {
        QStringList ids;
        for (const Sound &sound : browser().visibleSounds())
            ids.append(sound.id);
        return ids;
    }

    // Replaces the file of the catalog's sound at `row` with bytes no decoder takes; its path.
    QString breakSoundFile(int row)
    {
        const QString path = catalog.items.at(row).path;
        QFile::remove(path);
        QFile broken(path);
        EXPECT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        return path;
    }

    // The window at a width; the layout follows the resize.
    void resizeTo(int width, int height = 780);

    // Under the test home, so the inspector shows paths with "~".
    QTemporaryDir dir{testHome() + QStringLiteral("/browser-XXXXXX")};
    Catalog catalog;
    std::unique_ptr<Controller> controller;
    // Every overview the window reported applying, in order, since the last launch.
    std::unique_ptr<QSignalSpy> overviews;
    qsizetype overviewsSeen = 0;
};
