#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class QMimeData;
class QSize;
class QWidget;

// What the scripted window checks share: where their files go, how they write them, and how
// they end. Failures to write are ignored by design: the file is simply missing afterwards.
class ScriptedCheck {
public:
    // The report path of the smoke and appearance checks: the last argument, made absolute
    // against the working directory.
    static QString lastArgumentPath(const QStringList &arguments);
    // The path without its last component.
    static QString directoryOf(const QString &path);

    // Pretty-printed JSON, written atomically. Returns whether the file was written.
    static bool writeReport(const QString &path, const QJsonObject &report);
    // Renders `view` at its current size and writes it as PNG. Returns whether a bitmap was made
    // (whether it could be written does not matter to the checks).
    static bool writeScreenshot(QWidget *view, const QString &path);

    // Gives `window` the frame that makes `content` `size` large, keeping its position, and
    // lets the window system apply it.
    static void resizeContent(QWidget *window, QWidget *content, const QSize &size);

    // Forces pending layout and paint work on `view`'s window so what is read next is current.
    static void settle(QWidget *view);

    // The drag-out item is a URL, and a file URL.
    static bool carriesFileURL(const QMimeData *item);

    // Asks the application to end normally once control returns to the event loop.
    static void terminate(int status = 0);
};
