#include "ScriptedCheck.h"

#include "JsonWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

QString ScriptedCheck::lastArgumentPath(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return {};
    return QFileInfo(arguments.constLast()).absoluteFilePath();
}

QString ScriptedCheck::directoryOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

bool ScriptedCheck::writeReport(const QString &path, const QJsonObject &report)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = JsonWriter::pretty(report);
    text.append('\n');
    if (file.write(text) != text.size() || !file.commit())
        return false;
    // The rename that replaced the file lives in the folder; make it durable too.
    const int folder = ::open(QFile::encodeName(directoryOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool ScriptedCheck::writeScreenshot(QWidget *view, const QString &path)
{
    if (!view || view->width() <= 0 || view->height() <= 0)
        return false;
    const QPixmap bitmap = view->grab();
    if (bitmap.isNull())
        return false;
    bitmap.save(path, "PNG");
    return true;
}

void ScriptedCheck::resizeContent(QWidget *window, QWidget *content, const QSize &size)
{
    if (!window)
        return;
    // The content may sit inside a frame of the window's own (margins, a menu bar).
    const QSize frame = content ? window->size() - content->size() : QSize(0, 0);
    const QSize target = size + frame;
    window->resize(target);
    // A shown window learns its new size from the window system, by a posted event.
    QDeadlineTimer deadline(2000);
    while (window->size() != target && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    settle(window);
}

void ScriptedCheck::settle(QWidget *view)
{
    if (!view)
        return;
    // Layout requests travel as posted events, one level of nesting at a time.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view->update();
}

bool ScriptedCheck::carriesFileURL(const QMimeData *item)
{
    if (!item || !item->hasUrls())
        return false;
    const QList<QUrl> urls = item->urls();
    return !urls.isEmpty() && urls.constFirst().isLocalFile();
}

void ScriptedCheck::terminate(int status)
{
    QCoreApplication::exit(status);
}
