#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

// The fixed words of scanning: the result of a report's detail line and what started a pass.
// The program compares kinds; reports, library.json and the windows show the texts, which other
// tools and older versions read, so a text becomes a kind where it is read and a kind becomes its
// text where it is written or shown. The texts are listed once, in ScanWords.cpp.

// The result of one detail line of a scan report.
struct OutcomeWords {
    enum Kind : std::uint8_t { Added, Updated, Duplicate, Failed, Other };
    // In the order of the kinds; built on first use, so that other files' statics may use it.
    static const std::array<QString, Other> &texts();
};

// What started a scan pass.
struct TriggerWords {
    enum Kind : std::uint8_t { Manual, FolderChoice, DownloadsStart, DownloadsCheck, Watch, Other };
    static const std::array<QString, Other> &texts();
};

// One word: a kind of its table, or Other for a text the table lacks (a file edited by hand, a
// newer version's word). Other keeps that text as it was, so it is written back unchanged.
template <typename Words>
class ScanWord : public Words {
public:
    using Kind = typename Words::Kind;

    // The empty text, as a line or request that was never given one has.
    ScanWord() : m_kind(Words::Other) {}
    ScanWord(Kind kind) : m_kind(kind) {}
    // From a text: the kind whose text it is, else Other. Implicit, so that a stored text reads as its word.
    ScanWord(const QString &text) : m_kind(kindOf(text))
    {
        if (m_kind == Words::Other)
            m_other = text;
    }
    ScanWord(const char *text) : ScanWord(QString::fromUtf8(text)) {}

    Kind kind() const { return m_kind; }
    QString text() const { return m_kind == Words::Other ? m_other : Words::texts()[m_kind]; }
    operator QString() const { return text(); }

    friend bool operator==(const ScanWord &a, const ScanWord &b)
    {
        return a.m_kind == b.m_kind && a.m_other == b.m_other;
    }
    friend bool operator==(const ScanWord &a, Kind b) { return a.m_kind == b; }
    // Against a text, as the text reads.
    friend bool operator==(const ScanWord &a, const QString &b) { return a.text() == b; }
    friend bool operator==(const ScanWord &a, const char *b) { return a.text() == QString::fromUtf8(b); }

private:
    static Kind kindOf(QStringView text)
    {
        const auto &texts = Words::texts();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] == text)
                return Kind(i);
        }
        return Words::Other;
    }

    Kind m_kind;
    QString m_other;  // only for Other
};

using ScanOutcome = ScanWord<OutcomeWords>;
using ScanTrigger = ScanWord<TriggerWords>;
