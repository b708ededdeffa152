/*
 * Turns the command line into at most one check run. startWhenIdle posts a zero-delay timer, and
 * start then maps the recognised option to its check. storage and the panel branch both ask
 * RunMode::isolatedLibrary about the same arguments, so the library in use and the folder given to
 * the panel check agree.
 */
#include "CheckLauncher.h"

#include "AppearanceCheck.h"
#include "BrowserWindow.h"
#include "PanelCheck.h"
#include "RunMode.h"
#include "ScriptedCheck.h"
#include "SelectionCheck.h"
#include "SmokeCheck.h"

#include <QPointer>
#include <QTimer>

CheckLauncher::CheckLauncher(const QStringList &arguments) : m_arguments(arguments)
{
}

bool CheckLauncher::checkRequested() const
{
    return RunMode::scriptedCheck(m_arguments).has_value();
}

Controller::Storage CheckLauncher::storage() const
{
    Controller::Storage storage;
    if (const auto isolated = RunMode::isolatedLibrary(m_arguments)) {
        storage.store = isolated->store;
        storage.downloads = isolated->downloads;
    }
    return storage;
}

void CheckLauncher::startWhenIdle(BrowserWindow &browser) const
{
    if (!checkRequested())
        return;
    // The lambda carries its own copy of the launcher, so the launcher may be gone when the timer
    // fires.
    QTimer::singleShot(0, &browser, [launcher = *this, window = QPointer<BrowserWindow>(&browser)] {
        if (window)
            launcher.start(*window);
    });
}

void CheckLauncher::start(BrowserWindow &browser) const
{
    const std::optional<QString> option = RunMode::scriptedCheck(m_arguments);
    if (!option)
        return;
    const QString reportPath = ScriptedCheck::lastArgumentPath(m_arguments);
    if (*option == QStringLiteral("--smoke")) {
        SmokeCheck::run(browser, reportPath);
    } else if (*option == QStringLiteral("--check-appearance")) {
        AppearanceCheck::start(browser, reportPath);
    } else if (*option == QStringLiteral("--check-selection")) {
        SelectionCheck::start(browser, reportPath);
    } else if (*option == QStringLiteral("--check-panel")) {
        // Without both its report and its folder the panel check has nothing to do.
        const auto isolated = RunMode::isolatedLibrary(m_arguments);
        // The panel check takes its report path from here, not from the last argument as the other
        // checks do.
        if (!isolated) {
            ScriptedCheck::terminate();
            return;
        }
        PanelCheck::start(browser, isolated->report, isolated->downloads);
    }
}
