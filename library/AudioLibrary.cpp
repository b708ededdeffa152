#include "AudioLibrary.h"

#include "AudioLibraryError.h"
#include "DownloadWatcher.h"
#include "JsonReader.h"
#include "StateCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString bundleIdentifier = QStringLiteral("app.kelvarion.bramvault");

QString systemMessage(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Creates `folder` and its missing parents; folders made here are private to the user (0700).
bool makePrivatePath(const QString &folder, QString *error)
{
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        const int failure = errno;
        struct stat info {};
        if (failure == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        *error = systemMessage(failure == EEXIST ? ENOTDIR : failure);
        return false;
    }
    return true;
}

QString saveFailure(const QString &description)
{
    return QStringLiteral("无法保存本地索引，稍后可重试。\n") + description;
}

// Gives every sound whose id an earlier sound already has a fresh random id, so that two sounds of a
// hand-edited file are never taken for one: the scan pass and the windows find sounds by id.
// The first keeps its id, and with it its favourite mark.
void separateDuplicateIds(QList<Sound> &items)
{
    QSet<QString> seen;
    seen.reserve(items.size());
    for (Sound &sound : items) {
        const qsizetype before = seen.size();
        seen.insert(sound.id);
        if (seen.size() > before)
            continue;
        QString fresh;
        do
            fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        while (seen.contains(fresh));
        sound.id = fresh;
        seen.insert(fresh);
    }
}

// Makes the rename that replaced the file durable.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

AudioLibrary::AudioLibrary(const Catalog &seed, const QString &store, const QString &downloads, QObject *parent)
    : QObject(parent)
    , m_categories(seed.categories)
    , m_downloads(downloads)
    , m_store(store)
    , m_status(QStringLiteral("就绪"))
{
    m_state.items = seed.items;

    QByteArray bytes;
    int errorNumber = 0;
    QString failure;
    if (JsonReader::readFile(m_store, &bytes, &errorNumber)) {
        std::optional<AudioState> loaded = decodeState(bytes, &failure);
        if (loaded) {
            m_state = std::move(*loaded);
            separateDuplicateIds(m_state.items);
            return;
        }
    } else if (errorNumber == ENOENT || errorNumber == ENOTDIR) {
        // Nothing at that path: a new library, first written by the first save.
        return;
    } else {
        failure = systemMessage(errorNumber);
    }
    m_canSave = false;
    m_warning = QStringLiteral("无法读取本地音频库，原索引已保留。请检查音频库文件或先恢复备份。\n") + failure;
}

AudioLibrary::~AudioLibrary() = default;

QString AudioLibrary::storeURL()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QLatin1Char('/') + bundleIdentifier + QStringLiteral("/library.json");
}

QString AudioLibrary::defaultDownloads()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty())
        return folder;
    return QDir::homePath() + QStringLiteral("/Downloads");
}

bool AudioLibrary::save(const AudioState &next)
{
    if (!m_canSave)
        return false;

    const auto failed = [this](const QString &description) {
        m_warning = saveFailure(description);
        return false;
    };

    const QString folder = QFileInfo(m_store).absolutePath();
    QString error;
    if (!makePrivatePath(folder, &error))
        return failed(error);

    const QByteArray bytes = encodeState(next, &error);
    if (bytes.isEmpty())
        return failed(error);

    QSaveFile file(m_store);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString description = file.errorString();
        file.cancelWriting();
        return failed(description);
    }
    if (!file.commit())
        return failed(file.errorString());
    syncFolder(folder);

    m_state = next;
    m_warning = m_watchProblem;
    return true;
}

std::optional<QString> AudioLibrary::saveRules(const QString &text)
{
    QStringList names;
    names.reserve(m_categories.size());
    for (const Category &category : m_categories)
        names.append(category.name);

    RuleValidation validation = validateRules(text, names);
    if (!validation.rules)
        return AudioLibraryError::invalidRules(validation.message).description();

    if (m_state.settings.revision == std::numeric_limits<std::int64_t>::max()) {
        // The revision cannot rise any further, and keeping it would leave files classified under
        // the old rules looking current: refuse like a failed save.
        if (m_canSave)
            m_warning = saveFailure(QStringLiteral("规则修订号已达上限，无法再增加。"));
        return AudioLibraryError::invalidRules(*m_warning).description();
    }
    AudioState next = m_state;
    next.settings.rules = std::move(*validation.rules);
    next.settings.revision += 1;
    if (!save(next))
        return AudioLibraryError::invalidRules(m_warning.value_or(QStringLiteral("无法写入规则。"))).description();
    notify(false);
    return std::nullopt;
}

QString AudioLibrary::rulesJSON() const
{
    return renderRules(m_state.settings.rules);
}

void AudioLibrary::notify(bool itemsChanged)
{
    if (onChange)
        onChange(itemsChanged);
}
