#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class Controller;

// The live appearance check (--check-appearance): with a search result selected and playing
// silently, switches the application to light, dark, light and back to the system scheme, and
// after each switch records the themes, the icons and whether selection, search, favourites and
// playback survived. Writes its report and ends the application.
class AppearanceCheck : public QObject {
    Q_OBJECT

public:
    // Makes a player the browser's own, replacing the one it has.
    using AdoptPlayer = std::function<void(std::unique_ptr<AudioPlayer>)>;

    // Starts the check; it lives as a child of the controller and runs on the main queue.
    static void start(Controller &controller, AdoptPlayer adoptPlayer);

private:
    AppearanceCheck(Controller &controller, AdoptPlayer adoptPlayer);
    void begin();
    void advance(int index);

    QPointer<Controller> m_controller;
    AdoptPlayer m_adoptPlayer;
    QString m_reportPath;
    QJsonObject m_report;
    QJsonArray m_steps;
    QList<int> m_artworkAtStart;
    QList<int> m_workspaceSamples;
    std::optional<QString> m_selectedId;
    QSet<QString> m_favorites;
    qint64 m_searchMatches = 0;
    AudioPlayer *m_player = nullptr;
};
