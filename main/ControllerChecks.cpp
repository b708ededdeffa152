#include "Controller.h"

#include "AppearanceCheck.h"
#include "AudioPlayer.h"
#include "PanelCheck.h"
#include "SelectionCheck.h"
#include "SmokeCheck.h"

// The scripted window checks (--smoke, --check-appearance, --check-selection, --check-panel)
// start here, on the main thread, right after launching has finished.
void Controller::runScriptedCheck(const QString &option)
{
    if (option == QStringLiteral("--smoke")) {
        SmokeCheck::run(*this);
    } else if (option == QStringLiteral("--check-appearance")) {
        // The appearance check plays the selection through a player of its own making.
        AppearanceCheck::start(*this, [this](std::unique_ptr<AudioPlayer> player) {
            dropPlayer();
            m_player = std::move(player);
            if (AudioPlayer *adopted = m_player.get()) {
                connect(adopted, &AudioPlayer::finished, this, [this, adopted] {
                    if (m_player.get() == adopted)
                        audioPlayerDidFinishPlaying();
                });
            }
        });
    } else if (option == QStringLiteral("--check-selection")) {
        SelectionCheck::start(*this);
    } else if (option == QStringLiteral("--check-panel")) {
        PanelCheck::start(*this);
    }
}
