// Category inference on a tree made from real file names: the share of sounds left in the
// unsorted category by the file-name keyword table alone, and by the whole classification.

#include "BenchCommand.h"

#include "AudioScanner.h"
#include "CatalogCoding.h"
#include "CategoryKeywords.h"
#include "Resources.h"
#include "WavWriter.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdio>

namespace {

// The categories the library hands every pass: the shipped catalog's, with their search words.
QList<Category> shippedCategories()
{
    QString error;
    const std::optional<Catalog> catalog = loadCatalog(catalogPath(), &error);
    if (!catalog)
        std::fprintf(stderr, "cannot read the catalog: %s\n", qPrintable(error));
    return catalog ? catalog->categories : QList<Category>();
}

// The relative paths of a names file: one a line, "#" lines and blank lines left out.
QStringList readNames(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
            names.append(name);
    }
    return names;
}

QString baseName(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Tiny distinct WAV content under each name, whatever its extension: the decoder goes by content
// when the extension's demuxer does not read it.
bool makeTree(const QString &root, const QStringList &names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::uint32_t seed = std::uint32_t(i) * 2654435761u + 1;
        const QByteArray bytes = WavWriter::bytes({8000, 1, WavWriter::Encoding::Int16}, 400, [seed](int, qint64 frame) {
            return float(((seed ^ std::uint32_t(frame) * 40503u) % 2000u) / 20000.0);
        });
        if (!WavWriter::writeBytes(root + QLatin1Char('/') + names.at(i), bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(names.at(i)));
            return false;
        }
    }
    return true;
}

double share(qint64 part, qint64 whole)
{
    return whole > 0 ? 100.0 * double(part) / double(whole) : 0;
}

int categories(QStringList args)
{
    // --lines also prints each file's report line: its note says which word placed it.
    const bool lines = args.removeAll(QStringLiteral("--lines")) > 0;
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorl-bench categories [--lines] NAMES-FILE DIR\n");
        return 2;
    }
    const QStringList names = readNames(args[0]);
    const QString root = QDir(args[1]).absolutePath();
    if (names.isEmpty() || !makeTree(root, names))
        return 1;
    const QList<Category> categories = shippedCategories();
    if (categories.isEmpty())
        return 1;
    const QString unsorted = QString::fromUtf8(unsortedCategory);
    AudioScanner scanner(ScanRequest{{root}, QStringLiteral("手动扫描"), false}, AudioState{}, categories,
                         QStringLiteral("/nonexistent-downloads"));
    qint64 byNameTable = 0;
    for (const QString &name : names)
        byNameTable += scanner.inferCategory(baseName(name)) == unsorted ? 1 : 0;
    const ScanOutput output = scanner.run([](qint64) {});
    const qint64 sounds = output.items.size();
    const qint64 left = output.report.byCategory.value(unsorted);
    std::printf("names=%lld sounds=%lld failures=%lld\n", qlonglong(names.size()), qlonglong(sounds),
                qlonglong(output.report.failures));
    std::printf("unsorted_by_name_table=%lld (%.1f%%)\n", qlonglong(byNameTable), share(byNameTable, names.size()));
    std::printf("unsorted_after_classification=%lld (%.1f%%)\n", qlonglong(left), share(left, sounds));
    for (auto it = output.report.byCategory.cbegin(); it != output.report.byCategory.cend(); ++it)
        std::printf("  %s %lld\n", qPrintable(it.key()), qlonglong(it.value()));
    for (const ScanLine &line : output.report.details) {
        if (lines)
            std::printf("%s\t%s\n", qPrintable(line.path.mid(root.size() + 1)), qPrintable(line.note));
    }
    return 0;
}

} // namespace

const BenchCommand categoriesCommand("categories", "[--lines] NAMES-FILE DIR", categories);
