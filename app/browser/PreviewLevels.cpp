#include "PreviewLevels.h"

#include "ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

QString numberText(const std::optional<double> &value)
{
    return value && std::isfinite(*value) ? QString::number(*value, 'g', 17) : QStringLiteral("-");
}

// A value as the meters can give it: finite and within `low` … `high`; "-" (not there) is
// returned as an empty value with `ok` set. Anything else makes the line unusable.
std::optional<double> numberOf(QStringView text, double low, double high, bool *ok)
{
    if (text == u"-")
        return std::nullopt;
    bool parsed = false;
    const double value = text.toDouble(&parsed);
    if (!parsed || !std::isfinite(value) || value < low || value > high)
        *ok = false;
    return value;
}

// The bytes of the cache file, or none when there is no regular file to read. At most the
// last kFileBoundBytes are read (the newest lines are at the end); `cut` tells whether older
// bytes were left unread. A link, FIFO or device in its place is never opened, so it can
// neither block the reader nor feed it without end.
std::optional<QByteArray> readBounded(const QByteArray &path, bool *cut)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const qint64 size = info.st_size;
    const qint64 from = std::max<qint64>(0, size - PreviewLevels::kFileBoundBytes);
    *cut = from > 0;
    QByteArray bytes(size - from, Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), from + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // cut short meanwhile: what was read is used
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

// Something other than a regular file or a folder stands at `path`.
bool strangerAt(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// "<loudness>\t<true peak>\t<key>\n", "-" for a value that is not there.
QByteArray lineOf(const PreviewLevels::Key &key, const PreviewLevels::Level &level)
{
    return (numberText(level.loudness) + QLatin1Char('\t') + numberText(level.truePeak) + QLatin1Char('\t') + key
            + QLatin1Char('\n'))
        .toUtf8();
}

} // namespace

QString PreviewLevels::standardFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/app.kelvarion.bramvault/levels.tsv");
}

std::optional<PreviewLevels::Key> PreviewLevels::keyOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return QString::number(qint64(st.st_size)) + QLatin1Char('\t') + QString::number(modified) + QLatin1Char('\t')
        + path;
}

PreviewLevels::PreviewLevels(QString file, qsizetype limit) : m_file(std::move(file)), m_limit(std::max<qsizetype>(1, limit))
{
}

std::optional<PreviewLevels::Level> PreviewLevels::find(const Key &key) const
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.cend())
        return std::nullopt;
    return *found;
}

void PreviewLevels::remember(const Key &key, const Level &level)
{
    m_entries.insert(key, level);
    if (key.contains(QLatin1Char('\n')) || m_file.isEmpty())
        return;
    // One short line appended per measurement: the file is read once per run and tidied then.
    // On the main thread: a FIFO in its place must not block the open, nor a link send the line
    // elsewhere.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    const int fd = ::open(QFile::encodeName(m_file).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const QByteArray line = lineOf(key, level);
        // Short enough to go in one write; a failed or partial one leaves a cut line, which the
        // next read drops.
        [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    }
    ::close(fd);
}

void PreviewLevels::adopt(Entries entries)
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        entries.insert(it.key(), it.value());
    m_entries = std::move(entries);
}

PreviewLevels::Entries PreviewLevels::readFile(const QString &file, qsizetype limit)
{
    const QByteArray path = QFile::encodeName(file);
    bool cut = false;
    const std::optional<QByteArray> read = readBounded(path, &cut);
    if (!read) {
        // A link, FIFO or device where the cache belongs: replaced by an empty cache, so that
        // this run's measurements can be kept again.
        if (strangerAt(path)) {
            ReplacingFile out(QFileInfo(file).absolutePath(), QFileInfo(file).fileName());
            out.commit();
        }
        return {};
    }
    const QByteArray &bytes = *read;

    std::vector<std::pair<Key, Level>> lines;
    qsizetype at = 0;
    if (cut) {
        // The read began inside a line.
        const qsizetype firstEnd = bytes.indexOf('\n');
        at = firstEnd < 0 ? bytes.size() : firstEnd + 1;
    }
    bool dropped = cut;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            break;   // a line cut short by a crash is ignored
        const QString line = QString::fromUtf8(bytes.constData() + at, end - at);
        at = end + 1;
        const qsizetype first = line.indexOf(QLatin1Char('\t'));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char('\t'), first + 1);
        bool ok = second >= 0;
        const Level level = !ok ? Level{}
                                : Level{numberOf(QStringView(line).first(first), kLowestLoudness, kHighestLevel, &ok),
                                        numberOf(QStringView(line).sliced(first + 1, second - first - 1),
                                                 kLowestTruePeak, kHighestLevel, &ok)};
        if (!ok) {
            dropped = true;
            continue;
        }
        lines.emplace_back(line.sliced(second + 1), level);
    }

    // Newest first: a key's last line is its measurement, and the oldest files are forgotten.
    Entries entries;
    std::vector<size_t> kept;
    for (size_t i = lines.size(); i-- > 0 && entries.size() < std::max<qsizetype>(1, limit);) {
        if (entries.contains(lines[i].first))
            continue;
        entries.insert(lines[i].first, lines[i].second);
        kept.push_back(i);
    }
    if (dropped || kept.size() < lines.size() || at < bytes.size()) {
        ReplacingFile out(QFileInfo(file).absolutePath(), QFileInfo(file).fileName());
        for (auto i = kept.rbegin(); i != kept.rend(); ++i)
            out.write(lineOf(lines[*i].first, lines[*i].second));
        out.commit();
    }
    return entries;
}
