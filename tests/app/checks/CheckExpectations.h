#pragma once

#include "CheckRun.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>

// A run that ended normally with status 0; like every check mode, it printed nothing on
// standard error (Qt's own complaints about a missing sound server or window system included).
#define ASSERT_RAN(run, arguments, ...)                                                             \
    ASSERT_TRUE((run).run(arguments __VA_OPT__(, ) __VA_ARGS__)) << (run).output().toStdString();    \
    ASSERT_EQ((run).exitStatus(), QProcess::NormalExit) << (run).output().toStdString();            \
    ASSERT_EQ((run).exitCode(), 0) << (run).output().toStdString();                                 \
    EXPECT_EQ((run).errors().toStdString(), "")

// The number of sounds in the shipped catalog.
int catalogItemCount();

// A screenshot next to the report: a PNG of the given size (in device-independent pixels).
void expectScreenshot(const QString &path, int width, int height);

// What a smoke run reports on any window system: the catalog listed and searched, the drag
// item, the three layouts with their screenshots in `folder` (the report's), the filters, Qt's
// own folder chooser on screen (no portal answers in these runs) starting in the run's
// Downloads, and neither the library nor the favourites written.
void expectSmokeReport(const CheckRun &run, const QJsonObject &result, const QString &folder);
