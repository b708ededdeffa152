#include "CategoryHints.h"

#include "CategoryKeywords.h"

#include <QStringList>

#include <initializer_list>

namespace {

// Category codes of the Universal Category System, as sound-effect libraries put them at the
// start of file names ("WHSHSwsh_Fast Pass_…", "UI_Click"), mapped to our categories. The one
// place that knows them.
struct CodeRow {
    const char *category;
    std::initializer_list<const char *> codes;
};

const CodeRow kCodeTable[] = {
    {"转场与掠过", {"WHSH", "SWSH", "TRNS"}},
    {"撞击与低频", {"IMPCT", "IMPT", "EXPL", "DSTR", "BLLT"}},
    {"拟音与动作", {"FOLY", "FEET", "CLOTH", "DOOR", "DRWR", "PAPR", "TOOL", "FGHT", "MOVE", "HMN"}},
    {"自然与环境", {"AMB", "WATR", "WTHR", "WIND", "RAIN", "FIRE", "BIRD", "ANML", "INSC", "NATR"}},
    {"提示与数字", {"UI", "BEEP", "ALRM", "COMP", "ELEC", "COMM", "GLCH"}},
    {"上升与反转", {"RISR", "RVRS"}},
    {"氛围与声效设计", {"DSGN", "DRON", "SCFI", "MAGC", "ATMO", "TXTR"}},
    {"卡通与游戏", {"CART", "TOON", "GAME", "TOYS"}},
};

// Words every sound library uses for itself ("General Sounds", "freesound", "SFX"), which say
// nothing about where a sound belongs. A category's search words hold some of them as part of a
// phrase ("sound design"), and the words of a name or folder never decide by them.
const char *const kGenericWords[] = {"sound", "sounds", "audio", "sfx", "fx", "effect", "effects", "sample", "samples"};

bool isGeneric(const QString &lowered)
{
    for (const char *word : kGenericWords) {
        if (lowered == QLatin1String(word))
            return true;
    }
    return false;
}

// Shorter Latin keywords are found only as whole words: "hit" is not in "white", "rain" not in
// "train". Longer ones are also found glued to other words ("bigimpact").
constexpr qsizetype kGluedMinimum = 5;

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool known(const QList<Category> &categories, const QString &name)
{
    if (name == QString::fromUtf8(unsortedCategory))
        return false;
    for (const Category &category : categories) {
        if (category.name == name)
            return true;
    }
    return false;
}

// A word as written, and lower-cased for matching.
struct Word {
    QString written;
    QString lowered;
};

// Splits at everything that is not a letter or mark, at digits, and where camel case turns
// ("BigBoom" → Big, Boom; "UIClick" → UI, Click). Han and other scripts without case stay whole.
QList<Word> wordsOf(const QString &text)
{
    QList<Word> words;
    QString word;
    auto flush = [&] {
        if (!word.isEmpty())
            words.append({word, word.toLower()});
        word.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (QChar::isLetter(cp) || QChar::isMark(cp)) {
                word.append(c);
                word.append(text.at(++i));
            } else {
                flush();
                ++i;
            }
            continue;
        }
        if (!(c.isLetter() || c.isMark())) {
            flush();
            continue;
        }
        if (!word.isEmpty() && c.isUpper()) {
            const QChar previous = word.back();
            const bool next = i + 1 < n && text.at(i + 1).isLower();
            // "bigBoom": a lower letter before; "UIClick": the last capital of a run before a lower one.
            if (previous.isLower() || (previous.isUpper() && next))
                flush();
        }
        word.append(c);
    }
    flush();
    return words;
}

bool isKeywordOf(const QString &lowered, const QString &keyword)
{
    if (!isAscii(keyword))
        return lowered.contains(keyword);
    if (lowered == keyword || lowered == keyword + QLatin1Char('s') || lowered == keyword + QStringLiteral("es"))
        return true;
    return keyword.size() >= kGluedMinimum && lowered.contains(keyword);
}

// The first word of `words` that names a category, by the keyword table and then by the
// categories' own search words.
std::optional<CategoryHint> fromWords(const QList<Word> &words, const QList<Category> &categories)
{
    for (const KeywordRow &row : categoryKeywordTable) {
        const QString category = QString::fromUtf8(row.category);
        if (!known(categories, category))
            continue;
        for (const Word &word : words) {
            for (const char *keyword : row.keywords) {
                if (isKeywordOf(word.lowered, QString::fromUtf8(keyword)))
                    return CategoryHint{category, word.written};
            }
        }
    }
    for (const Category &category : categories) {
        if (!known(categories, category.name))
            continue;
        QStringList terms = category.terms.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        terms.removeIf(isGeneric);
        for (const Word &word : words) {
            for (const QString &term : terms) {
                // Search words with hyphens ("8-bit") never match a single word; that is fine.
                if (isKeywordOf(word.lowered, term))
                    return CategoryHint{category.name, word.written};
            }
        }
    }
    return std::nullopt;
}

// A category code where the name starts: the whole first part ("UI_Click", "AMB-Forest") or
// followed by a capitalised subcategory ("WHSHSwsh", "IMPCTMetal"). Codes are written in capitals.
std::optional<CategoryHint> fromCode(const QString &name, const QList<Category> &categories)
{
    qsizetype end = 0;
    while (end < name.size() && name.at(end).isLetterOrNumber())
        ++end;
    const QString head = name.left(end);
    std::optional<CategoryHint> best;
    qsizetype bestLength = 0;
    for (const CodeRow &row : kCodeTable) {
        const QString category = QString::fromUtf8(row.category);
        if (!known(categories, category))
            continue;
        for (const char *code : row.codes) {
            const QString text = QString::fromLatin1(code);
            if (!head.startsWith(text) || text.size() <= bestLength)
                continue;
            const bool whole = head.size() == text.size();
            const bool subcategory = head.size() > text.size() + 1 && head.at(text.size()).isUpper()
                                     && head.at(text.size() + 1).isLower();
            if (whole || subcategory) {
                best = CategoryHint{category, text};
                bestLength = text.size();
            }
        }
    }
    return best;
}

} // namespace

std::optional<CategoryHint> categoryHint(const QString &name, const QString &folder, const QList<Category> &categories)
{
    if (std::optional<CategoryHint> hint = fromCode(name, categories))
        return hint;
    if (std::optional<CategoryHint> hint = fromWords(wordsOf(name), categories))
        return hint;
    // The folder nearest the file says the most.
    const QStringList folders = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        if (std::optional<CategoryHint> hint = fromWords(wordsOf(*it), categories))
            return hint;
    }
    return std::nullopt;
}
