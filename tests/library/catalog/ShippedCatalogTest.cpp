// The catalog that ships with the program, as the build lays it out beside the executable:
// the browser's scripted checks search it for fixed words, so those searches must keep finding
// what they expect, and every sound it lists must be a real, decodable file.
#include "AudioFacts.h"
#include "AudioOverview.h"
#include "StateCoding.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

// The macro is a string literal, so it joins with the file name at compile time.
const QString kCatalogPath = QStringLiteral(QUORL_RESOURCE_DIR "/catalog.json");

// The browser's search: every query word, case-insensitively, in the name, source, category,
// the category's search words and the tags, joined with single spaces.
QString searchText(const Sound &sound, const Catalog &catalog)
{
    // Stays empty when no category has the sound's name. The joined text then only has one more
    // space in it.
    QString terms;
    for (const Category &category : catalog.categories) {
        if (category.name == sound.category) {
            terms = category.terms;
            break;
        }
    }
    // Query words hold no spaces, so the separators keep a word from matching across the end of
    // one field and the start of the next.
    return (QStringList{sound.name, sound.source, sound.category, terms} + sound.tags).join(u' ');
}

// Splits the query at every kind of space, the ideographic U+3000 included, and drops empty words.
// Results keep the catalog's order. A query without words finds every sound, since all_of is true
// for an empty range.
QList<Sound> search(const Catalog &catalog, const QString &query)
{
    QStringList words;
    QString word;
    for (const QChar c : query) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it to close it.
    if (!word.isEmpty())
        words << word;
    QList<Sound> found;
    for (const Sound &sound : catalog.items) {
        const QString text = searchText(sound, catalog);
        // Words match as substrings, in any order and each in a different field if need be:
        // "whoosh" is found inside a longer word as well.
        if (std::all_of(words.begin(), words.end(), [&](const QString &w) { return text.contains(w, Qt::CaseInsensitive); }))
            found << sound;
    }
    return found;
}

QStringList names(const QList<Sound> &sounds)
{
    QStringList out;
    for (const Sound &s : sounds)
        out << s.name;
    return out;
}

class ShippedCatalog : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against an empty
    // catalog.
    void SetUp() override
    {
        QString error;
        std::optional<Catalog> loaded = loadCatalog(kCatalogPath, &error);
        ASSERT_TRUE(loaded.has_value()) << qPrintable(kCatalogPath) << ": " << qPrintable(error);
        catalog = *loaded;
    }

    // Keeps the catalog's order, as search() does, so the two results can be compared as lists.
    QList<Sound> inCategory(const QString &name) const
    {
        QList<Sound> out;
        for (const Sound &s : catalog.items)
            if (s.category == name)
                out << s;
        return out;
    }

    Catalog catalog;
};

TEST_F(ShippedCatalog, HasTheNineCategoriesInOrderEachWithChineseAndEnglishWords)
{
    const QStringList expected = {"转场与掠过", "上升与反转", "撞击与低频", "提示与数字", "拟音与动作",
                                  "自然与环境", "氛围与声效设计", "卡通与游戏", "待试听"};
    QStringList actual;
    for (const Category &c : catalog.categories) {
        actual << c.name;
        // One character of each script is enough; the terms are one string, not a list of words.
        const bool hasHan = std::any_of(c.terms.begin(), c.terms.end(), [](QChar ch) { return ch.script() == QChar::Script_Han; });
        const bool hasLatin = std::any_of(c.terms.begin(), c.terms.end(), [](QChar ch) { return ch.script() == QChar::Script_Latin; });
        EXPECT_TRUE(hasHan && hasLatin) << qPrintable(c.name) << ": " << qPrintable(c.terms);
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(ShippedCatalog, HoldsEnoughSoundsFromSeveralSourcesWithDistinctIdsAndKnownCategories)
{
    EXPECT_GE(catalog.items.size(), 30);
    QSet<QString> ids, sources, categories;
    // Filled before the sounds are checked, so each sound's category can be looked up.
    for (const Category &c : catalog.categories)
        categories << c.name;
    for (const Sound &s : catalog.items) {
        EXPECT_FALSE(ids.contains(s.id)) << "duplicate id " << qPrintable(s.id);
        ids << s.id;
        sources << s.source;
        EXPECT_TRUE(categories.contains(s.category)) << qPrintable(s.name) << " in " << qPrintable(s.category);
        EXPECT_TRUE(s.alternates.isEmpty()) << qPrintable(s.name);
    }
    EXPECT_GE(sources.size(), 4);
    EXPECT_TRUE(sources.contains("Dunmere"));
    // The reverse of the check above: a category without sounds fails as well.
    for (const Category &c : catalog.categories)
        EXPECT_FALSE(inCategory(c.name).isEmpty()) << "no sound in " << qPrintable(c.name);
}

TEST_F(ShippedCatalog, WoodenFloorFootstepsFindExactlyOneSound)
{
    EXPECT_EQ(search(catalog, "木地板 脚步").size(), 1) << qPrintable(names(search(catalog, "木地板 脚步")).join(", "));
    // The same two words swapped, with an ideographic space in front, a double space between and
    // one at the end: the split must yield nothing more than those two words.
    EXPECT_EQ(search(catalog, "\u3000脚步  木地板 ").size(), 1);
}

TEST_F(ShippedCatalog, WhooshQueriesFindSounds)
{
    // Two words, so the "1" need not follow "Whoosh"; it may come from another field.
    EXPECT_FALSE(search(catalog, "Whoosh 1").isEmpty());
    EXPECT_FALSE(search(catalog, "whoosh").isEmpty());
}

TEST_F(ShippedCatalog, RiseFindsExactlyTheRiserCategory)
{
    const QList<Sound> found = search(catalog, "上升");
    const QList<Sound> section = inCategory("上升与反转");
    // Without this, two empty lists would compare equal and the test would pass on nothing.
    ASSERT_FALSE(section.isEmpty());
    // The query is part of the category's name, so the whole section is sure to match. Equality
    // therefore means that no sound elsewhere has the word in its name, source, tags or category
    // terms.
    EXPECT_EQ(names(found), names(section));
}

TEST_F(ShippedCatalog, DunmereHasARiser)
{
    const QList<Sound> risers = inCategory("上升与反转");
    EXPECT_TRUE(std::any_of(risers.begin(), risers.end(), [](const Sound &s) { return s.source == "Dunmere"; }));
}

TEST_F(ShippedCatalog, EverySoundIsADecodableShortFileInsideTheResourceFolder)
{
    // Links are resolved on both sides. Otherwise a build reached through a link would fail the
    // prefix check, and a link leading out of the folder would pass it.
    const QString root = QDir(QUORL_RESOURCE_DIR).canonicalPath();
    QSet<QString> formats;
    for (const Sound &s : catalog.items) {
        // Names the sound in every failure below, since the loop runs the same checks for all of
        // them.
        SCOPED_TRACE(s.name.toStdString());
        const QFileInfo file(s.existingPath());
        ASSERT_TRUE(file.isFile()) << qPrintable(s.path);
        // The closing slash keeps a neighbour such as "sounds-old" from matching.
        EXPECT_TRUE(file.canonicalFilePath().startsWith(root + "/sounds/")) << qPrintable(file.canonicalFilePath());
        formats << file.suffix();
        const std::optional<AudioOverview> overview = audioOverview(s.existingPath());
        ASSERT_TRUE(overview.has_value()) << "does not decode: " << qPrintable(s.path);
        EXPECT_GT(overview->duration, 0.2);
        EXPECT_LE(overview->duration, 10.0);
        // Fatal, so that max_element below never has an empty range to dereference.
        ASSERT_EQ(overview->peaks.size(), 280u);
        EXPECT_GT(*std::max_element(overview->peaks.begin(), overview->peaks.end()), 0.1f) << "silent";
    }
    // Counts distinct file suffixes, so the check above covers at least four kinds of file.
    EXPECT_GE(formats.size(), 4) << qPrintable(QStringList(formats.begin(), formats.end()).join(", "));
}

// The list shows a catalog sound's length and the inspector its format from the catalog itself,
// as for a scanned file: what the catalog states must be what its file holds.
TEST_F(ShippedCatalog, EverySoundStatesTheFactsOfItsFile)
{
    for (const Sound &s : catalog.items) {
        SCOPED_TRACE(s.name.toStdString());
        const std::optional<AudioFacts> read = previewFacts(s.existingPath());
        ASSERT_TRUE(read.has_value()) << qPrintable(s.path);
        // The keys to state in catalog.json, should the sound have changed.
        const QString expected = QStringLiteral(R"("duration": %1, "format": "%2", "codec": "%3", "sampleRate": %4, "channels": %5, "bitDepth": %6)")
                                     .arg(QString::number(read->seconds, 'f', 3), read->format, read->codec)
                                     .arg(read->sampleRate)
                                     .arg(read->channels)
                                     .arg(read->bitDepth);
        // Reports the values to enter and goes on, so one run lists every sound that lacks them.
        // It also guards the dereference of the duration below.
        if (!s.facts.duration) {
            ADD_FAILURE() << qPrintable(s.id) << ": " << qPrintable(expected);
            continue;
        }
        // Half a unit of the third decimal, the precision of the printed duration: 1.23456 s
        // stated as 1.235 is off by 0.00044 and passes.
        EXPECT_NEAR(*s.facts.duration, read->seconds, 0.0005) << qPrintable(expected);
        EXPECT_EQ(s.facts.format, read->format) << qPrintable(expected);
        EXPECT_EQ(s.facts.codec, read->codec) << qPrintable(expected);
        EXPECT_EQ(s.facts.sampleRate, read->sampleRate) << qPrintable(expected);
        EXPECT_EQ(s.facts.channels, read->channels) << qPrintable(expected);
        EXPECT_EQ(s.facts.bitDepth, read->bitDepth) << qPrintable(expected);
        // A folder belongs to no shipped sound, so the catalog must not state one.
        EXPECT_FALSE(s.facts.folder.has_value());
    }
}

} // namespace
