#include "AudioLibrary.h"

#include "AudioLibraryError.h"
#include "DownloadWatcher.h"
#include "StateCoding.h"
#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const QString bundleIdentifier = QStringLiteral("app.kelvarion.bramvault");

QString saveFailure(const QString &description)
{
    return QStringLiteral("无法保存本地索引，稍后可重试。\n") + description;
}

// Gives every sound whose id an earlier sound already has a fresh random id, so that two sounds of a
// hand-edited file are never taken for one: the scan pass and the windows find sounds by id.
// The first keeps its id, and with it its favourite mark.
void separateDuplicateIds(QList<Sound> &items)
{
    // Repeated ids are rare: the ids' hashes, sorted, show whether any two can be equal (a
    // million in about a tenth of a second, a set of them takes eight times as long). Only then
    // is the list walked with a set.
    std::vector<size_t> hashes;
    hashes.reserve(size_t(items.size()));
    for (const Sound &sound : std::as_const(items))
        hashes.push_back(qHash(sound.id, size_t(0x9E3779B97F4A7C15)));   // a seed of 0 hashes the slow way
    std::sort(hashes.begin(), hashes.end());
    if (std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end())
        return;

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

} // namespace

AudioLibrary::AudioLibrary(const Catalog &seed, const QString &store, const QString &downloads, QObject *parent)
    : QObject(parent)
    , m_categories(seed.categories)
    , m_downloads(downloads)
    , m_store(store)
    , m_status(QStringLiteral("就绪"))
{
    m_state.items = seed.items;

    // A large library is read piece by piece, never held whole (readState).
    int errorNumber = 0;
    QString failure;
    std::optional<AudioState> loaded = readState(m_store, &failure, &errorNumber);
    if (loaded) {
        m_state = std::move(*loaded);
        separateDuplicateIds(m_state.items);
        return;
    }
    if (errorNumber == ENOENT || errorNumber == ENOTDIR) {
        // Nothing at that path: a new library, first written by the first save.
        return;
    }
    if (errorNumber != 0)
        failure = systemErrorText(errorNumber);
    m_canSave = false;
    m_warning = QStringLiteral("无法读取本地音频库，原索引已保留。请检查音频库文件或先恢复备份。\n") + failure;
}

AudioLibrary::~AudioLibrary() = default;

QString AudioLibrary::storePath()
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

void AudioLibrary::change(SaveQueue::Edit edit, SaveQueue::Done done)
{
    if (!m_canSave) {
        if (done)
            done(false);
        return;
    }
    m_saves.submit(std::move(edit), std::move(done));
}

bool AudioLibrary::save(const AudioState &next)
{
    bool saved = false;
    change(
        [next](AudioState &state) {
            state = next;
            return std::optional<QString>();
        },
        [&saved](bool written) { saved = written; });
    waitForWrites();
    return saved;
}

void AudioLibrary::saveReported(const std::optional<QString> &failure)
{
    // A save clears every earlier warning but a standing watch problem.
    m_warning = failure ? saveFailure(*failure) : m_watchProblem;
}

void AudioLibrary::saveRules(const QString &text, RulesDone done)
{
    QStringList names;
    names.reserve(m_categories.size());
    for (const Category &category : m_categories)
        names.append(category.name);

    RuleValidation validation = validateRules(text, names);
    if (!validation.rules) {
        done(AudioLibraryError::invalidRules(validation.message).description());
        return;
    }
    change(
        [rules = std::move(*validation.rules)](AudioState &next) -> std::optional<QString> {
            // The revision cannot rise any further, and keeping it would leave files classified under
            // the old rules looking current: refuse like a failed save.
            if (next.settings.revision == std::numeric_limits<std::int64_t>::max())
                return QStringLiteral("规则修订号已达上限，无法再增加。");
            next.settings.rules = rules;
            next.settings.revision += 1;
            return std::nullopt;
        },
        [this, done = std::move(done)](bool saved) {
            if (!saved) {
                done(AudioLibraryError::invalidRules(m_warning.value_or(QStringLiteral("无法写入规则。"))).description());
                return;
            }
            notify();
            done(std::nullopt);
        });
}

QString AudioLibrary::rulesJSON() const
{
    return renderRules(m_state.settings.rules);
}

