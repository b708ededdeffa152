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
class BrowserWindow;

// The live appearance check (--check-appearance): with a search result selected and playing
// silently, switches the application to light, dark, light and back to the system scheme, and
// after each switch records the themes, the icons and whether selection, search, favourites and
// playback survived. Writes its report and ends the application.
class AppearanceCheck : public QObject {
    Q_OBJECT

public:
    // Starts the check, writing its report to `reportPath` (screenshots go beside it); it lives
    // as a child of the browser window and runs on the main queue.
    static void start(BrowserWindow &browser, const QString &reportPath);

private:
    AppearanceCheck(BrowserWindow &browser, const QString &reportPath);
    void begin();
    void advance(int index);

    QPointer<BrowserWindow> m_browser;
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
