#pragma once

#include <QStringView>
#include <cstdint>
#include <vector>

// Case-folded text as the browser's search compares it, and the signatures that let it pass over
// most texts without reading them (see SearchIndex). Kept here, below the search, because the
// state snapshot stores the folded names and their signatures ready-made: both must come from
// the same code, or a snapshot would answer differently from a fresh index.
namespace FoldedText {

// Appends the case-folded form of `text`: each code point folded on its own, as Qt's
// case-insensitive comparison folds it. Lone surrogates stay as they are. The length never
// changes (SearchIndex's comment says why).
void append(std::vector<char16_t> &out, QStringView text);

// Units a folded names array holds past its last text, so a search may read a little beyond a
// text's end without a check.
constexpr std::size_t padding = 8;
constexpr char16_t paddingUnit = u'\n';

// Whether a unit counts as white space (QChar::isSpace), answered without the table for ASCII
// and the CJK blocks.
bool isSpaceUnit(char16_t unit);

// Whether one ASCII unit has a signature bit of its own (letters, digits, common punctuation),
// so that a one-unit word is answered by the signature alone.
bool hasOwnBit(char16_t unit);

// Which units and neighbouring pairs a folded text holds: ASCII letters, digits and the
// punctuation names often hold have a bit of their own, other ASCII units, other units and
// pairs of units are hashed into bits.
struct Signature {
    uint64_t ascii = 0;
    uint64_t others = 0;
    uint64_t pairs = 0;
    void add(QStringView folded);
};

} // namespace FoldedText
