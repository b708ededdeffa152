#include "PreviewLevels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

QString numberText(const std::optional<double> &value)
{
    return value && std::isfinite(*value) ? QString::number(*value, 'g', 17) : QStringLiteral("-");
}

std::optional<double> numberOf(QStringView text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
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
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QFile out(m_file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(lineOf(key, level));
}

void PreviewLevels::adopt(Entries entries)
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        entries.insert(it.key(), it.value());
    m_entries = std::move(entries);
}

PreviewLevels::Entries PreviewLevels::readFile(const QString &file, qsizetype limit)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    in.close();

    std::vector<std::pair<Key, Level>> lines;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            break;   // a line cut short by a crash is ignored
        const QString line = QString::fromUtf8(bytes.constData() + at, end - at);
        at = end + 1;
        const qsizetype first = line.indexOf(QLatin1Char('\t'));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char('\t'), first + 1);
        if (second < 0)
            continue;
        Level level{numberOf(QStringView(line).first(first)),
                    numberOf(QStringView(line).sliced(first + 1, second - first - 1))};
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
    if (kept.size() < lines.size() || at < bytes.size()) {
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            for (auto i = kept.rbegin(); i != kept.rend(); ++i)
                out.write(lineOf(lines[*i].first, lines[*i].second));
            out.commit();
        }
    }
    return entries;
}
