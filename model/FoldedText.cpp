#include "FoldedText.h"

#include <QChar>
#include <array>

namespace {

// The folded form of one UTF-16 unit that is not part of a surrogate pair. ASCII and the CJK
// blocks (U+3000 to U+9FFF, which have no case) are answered without the table.
inline char16_t foldedUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit;
    if (unit >= 0x3000 && unit <= 0x9FFF)
        return unit;
    return char16_t(QChar::toCaseFolded(char32_t(unit)));
}

// Bits 0 to 25 stand for a to z, 26 to 35 for 0 to 9, 36 to 47 for the punctuation below;
// other ASCII units share bits 48 to 63.
constexpr std::array<int8_t, 128> asciiBits = [] {
    std::array<int8_t, 128> bits{};
    for (int unit = 0; unit < 128; ++unit)
        bits[std::size_t(unit)] = int8_t(48 + (unit * 7) % 16);
    for (int unit = 'a'; unit <= 'z'; ++unit)
        bits[std::size_t(unit)] = int8_t(unit - 'a');
    for (int unit = '0'; unit <= '9'; ++unit)
        bits[std::size_t(unit)] = int8_t(26 + unit - '0');
    const char punctuation[] = "_-.()[]&',+#";
    for (int i = 0; i < 12; ++i)
        bits[std::size_t(punctuation[i])] = int8_t(36 + i);
    return bits;
}();
constexpr int ownBits = 48;

inline void markUnit(FoldedText::Signature &signature, char16_t unit)
{
    if (unit < 0x80)
        signature.ascii |= uint64_t(1) << asciiBits[unit];
    else
        signature.others |= uint64_t(1) << ((uint32_t(unit) * 0x9E3779B1u) >> 26);
}

inline int pairBit(char16_t first, char16_t second)
{
    return int(((uint32_t(first) * 0x9E3779B1u) ^ (uint32_t(second) * 0x85EBCA77u)) >> 26);
}

} // namespace

void FoldedText::append(std::vector<char16_t> &out, QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, units[i + 1]));
            out.push_back(QChar::highSurrogate(folded));
            out.push_back(QChar::lowSurrogate(folded));
            ++i;
        } else {
            out.push_back(foldedUnit(unit));
        }
    }
}

bool FoldedText::isSpaceUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit == u' ' || (unit >= 0x09 && unit <= 0x0D);
    if (unit > 0x3000 && unit <= 0x9FFF)
        return false;
    return QChar::isSpace(char32_t(unit));
}

bool FoldedText::hasOwnBit(char16_t unit)
{
    return unit < 0x80 && asciiBits[unit] < ownBits;
}

void FoldedText::Signature::add(QStringView folded)
{
    const char16_t *units = folded.utf16();
    // White space never stands in a word, so it marks nothing and ends a pair.
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (isSpaceUnit(units[i]))
            continue;
        markUnit(*this, units[i]);
        if (i + 1 < folded.size() && !isSpaceUnit(units[i + 1]))
            pairs |= uint64_t(1) << pairBit(units[i], units[i + 1]);
    }
}
