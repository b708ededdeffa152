#include "Controller.h"

#include "AppearanceCheck.h"
#include "AudioPlayer.h"
#include "PanelCheck.h"
#include "SelectionCheck.h"
#include "SmokeCheck.h"

// The scripted window checks start here, on the main thread, right after launching has finished.
void Controller::runScriptedCheck(const QString &option)
{
    if (option == QStringLiteral("--smoke"))
        SmokeCheck::run(*this);
    else if (option == QStringLiteral("--check-appearance"))
        AppearanceCheck::start(*this, [this](std::unique_ptr<AudioPlayer> player) { adoptPlayer(std::move(player)); });
    else if (option == QStringLiteral("--check-selection"))
        SelectionCheck::start(*this);
    else if (option == QStringLiteral("--check-panel"))
        PanelCheck::start(*this);
}
