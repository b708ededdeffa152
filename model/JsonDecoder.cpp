/*
 * Turns parsed simdjson elements into Qt and plain C++ values, checking each value's type on the
 * way. A reader returns true and fills its output, or records a message in Chinese naming the key
 * and position and returns false, so callers can stop at once. The first message recorded is the
 * one kept. Strings and string lists can also be read through caches held by the decoder, so that
 * equal texts share one copy. Paths are chains of parent links, spelled out only when a message
 * needs them.
 */
#include "JsonDecoder.h"

#include "JsonReader.h"

#include <QList>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

using simdjson::dom::element_type;

// Collects the links from leaf to root, prepending each, then writes them from the root down: key
// "items", element 3, key "name" gives items[3].name. A link with neither an index nor a key, such
// as a root, writes nothing.
QString JsonPath::text() const
{
    QList<const JsonPath *> chain;
    for (const JsonPath *p = this; p; p = p->parent)
        chain.prepend(p);
    QString result;
    for (const JsonPath *p : chain) {
        if (p->index >= 0) {
            result += QLatin1Char('[') + QString::number(p->index) + QLatin1Char(']');
        } else if (!p->key.empty()) {
            if (!result.isEmpty())
                result += QLatin1Char('.');
            result += JsonDecoder::text(p->key);
        }
    }
    return result;
}

// For an array element this climbs to the key that holds the array, through nested arrays too.
// Members whose key is the empty string are passed over, and the result is empty when no link has
// a key.
std::string_view JsonPath::nearestKey() const
{
    for (const JsonPath *p = this; p; p = p->parent) {
        if (p->index < 0 && !p->key.empty())
            return p->key;
    }
    return {};
}

namespace {
// UTF-16 units of valid UTF-8: one for each byte that begins a character, a second one for a
// character past U+FFFF (a four-byte sequence's first byte, 0xF0 and above).
size_t utf16Length(const unsigned char *bytes, size_t size)
{
    // Starts from one unit per byte, then takes one off for each continuation byte and adds one
    // for each four-byte lead. "é中😀" has 9 bytes, 6 continuations and 1 such lead: 9 - 6 + 1 = 4
    // units.
    size_t units = size;
    size_t i = 0;
#ifdef __SSE2__
    // Signed bytes: continuation bytes (0x80 to 0xBF) are the ones below -64, four-byte leads
    // the ones from -16 to -1.
    // Each block's matches (bytes of -1) are subtracted from per-byte tallies, summed every 255
    // blocks at the most so no tally overflows.
    const __m128i continuationLimit = _mm_set1_epi8(-64);
    const __m128i fourByteLimit = _mm_set1_epi8(-17);
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= size) {
        __m128i continuations = zero;
        __m128i fourByteLeads = zero;
        for (int blocks = 0; blocks < 255 && i + 16 <= size; ++blocks, i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            continuations = _mm_sub_epi8(continuations, _mm_cmplt_epi8(block, continuationLimit));
            fourByteLeads = _mm_sub_epi8(
                fourByteLeads, _mm_and_si128(_mm_cmpgt_epi8(block, fourByteLimit), _mm_cmplt_epi8(block, zero)));
        }
        // Adds up the tallies of each 8-byte half into its own 64-bit lane, which is why both
        // halves are read out below.
        const __m128i less = _mm_sad_epu8(continuations, zero);
        const __m128i more = _mm_sad_epu8(fourByteLeads, zero);
        units -= size_t(_mm_cvtsi128_si32(less)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(less, 8)));
        units += size_t(_mm_cvtsi128_si32(more)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(more, 8)));
    }
#endif
    // Handles the last bytes that fill no block, or the whole text without SSE2. For a
    // continuation byte the unsigned difference wraps around, and adding it takes one off.
    for (; i < size; ++i)
        units += size_t(bytes[i] >= 0xF0) - size_t((bytes[i] & 0xC0) == 0x80);
    return units;
}
} // namespace

// Works in two passes: the first counts the units so that the string is allocated once at its
// exact size, the second fills it.
QString JsonDecoder::text(std::string_view utf8)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
    const size_t size = utf8.size();
    const size_t units = utf16Length(bytes, size);
    // Every multi-byte sequence gives fewer units than it has bytes, so equal counts mean there is
    // none, and Latin-1 conversion gives the same text.
    if (units == size)   // only ASCII
        return QString::fromLatin1(utf8.data(), qsizetype(size));

    QString result(qsizetype(units), Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.data());
    char16_t *const end = out + units;
    size_t i = 0;
    // The parser has validated the text; should a sequence still be cut short, it reads as U+FFFD
    // and nothing is written past the counted length.
    while (out < end) {
#ifdef __SSE2__
        // Sixteen ASCII bytes at a time where they come in a row.
        if (i + 16 <= size && end - out >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            // An empty mask means that no byte has its high bit set, so all sixteen are ASCII.
            if (_mm_movemask_epi8(block) == 0) {
                const __m128i zero = _mm_setzero_si128();
                // Interleaving with zero bytes widens each ASCII byte to one little-endian UTF-16
                // unit.
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(block, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(block, zero));
                out += 16;
                i += 16;
                continue;
            }
        }
#endif
        // Once the input is used up, 0xFF stands in for the lead byte: it fails every length check
        // below and so fills the remaining units with U+FFFD.
        const unsigned char lead = i < size ? bytes[i] : 0xFF;
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
        } else if (lead >= 0xE0 && lead < 0xF0 && i + 3 <= size) {   // most Chinese characters
            *out++ = char16_t(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
            i += 3;
        } else if (lead >= 0xC0 && lead < 0xE0 && i + 2 <= size) {
            *out++ = char16_t(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            i += 2;
        } else if (lead >= 0xF0 && i + 4 <= size && end - out >= 2) {
            // The first unit's base 0xD7C0 is 0xD800 with the 0x10000 offset already taken off.
            // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
            const char32_t code = ((lead & 0x07) << 18) | ((bytes[i + 1] & 0x3F) << 12) | ((bytes[i + 2] & 0x3F) << 6)
                                  | (bytes[i + 3] & 0x3F);
            *out++ = char16_t(0xD7C0 + (code >> 10));
            *out++ = char16_t(0xDC00 | (code & 0x3FF));
            i += 4;
        } else {
            *out++ = 0xFFFD;
            ++i;
        }
    }
    return result;
}

namespace {
// The three number types share one name, so a message can say that an integer was expected and a
// number found, as for 2.5.
QString typeName(simdjson::dom::element value)
{
    switch (value.type()) {
    case element_type::ARRAY: return QStringLiteral("数组");
    case element_type::OBJECT: return QStringLiteral("对象");
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return QStringLiteral("数字");
    case element_type::STRING: return QStringLiteral("字符串");
    case element_type::BOOL: return QStringLiteral("布尔值");
    case element_type::NULL_VALUE: return QStringLiteral("null");
    }
    return QString();
}

// Empty at the root, so that a message about the document itself ends without an empty position.
QString where(const JsonPath &at)
{
    const QString path = at.text();
    return path.isEmpty() ? QString() : QStringLiteral("（位置：") + path + QStringLiteral("）");
}
} // namespace

// Keeps the first message and drops later ones. The result is false in either case, so a caller
// can report and return in one statement.
bool JsonDecoder::fail(QString message)
{
    if (m_error.isEmpty())
        m_error = std::move(message);
    return false;
}

bool JsonDecoder::missing(const JsonPath &object, std::string_view key)
{
    return fail(QStringLiteral("缺少键 \"") + text(key) + QStringLiteral("\"") + where(object));
}

bool JsonDecoder::repeated(const JsonPath &object, std::string_view key)
{
    return fail(QStringLiteral("键 \"") + text(key) + QStringLiteral("\" 重复出现") + where(object));
}

// For a key the caller does not use. The object's own keys are compared only once, at its first
// such key, so `checked` must start false for each object and be passed again for its later keys.
// The skipped value is then searched at every depth.
bool JsonDecoder::ignored(simdjson::dom::object object, const JsonPath &at, Element value, std::string_view key,
                          bool *checked)
{
    if (!*checked) {
        *checked = true;
        if (const auto twice = JsonReader::repeatedKey(object))
            return repeated(at, *twice);
    }
    return noRepeatedKeys(value, at.child(key));
}

// Recurses through objects and arrays; any other value has no keys and passes. An object's own
// keys are checked before its members are entered, so an outer repeat is reported ahead of an
// inner one.
bool JsonDecoder::noRepeatedKeys(Element value, const JsonPath &at)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) == simdjson::SUCCESS) {
        if (const auto twice = JsonReader::repeatedKey(object))
            return repeated(at, *twice);
        for (const auto field : object) {
            if (!noRepeatedKeys(field.value, at.child(field.key)))
                return false;
        }
        return true;
    }
    simdjson::dom::array array;
    if (value.get_array().get(array) == simdjson::SUCCESS) {
        std::int64_t position = 0;
        for (const Element entry : array) {
            if (!noRepeatedKeys(entry, at.element(position)))
                return false;
            ++position;
        }
    }
    return true;
}

// Names the nearest key, and says that an element of it is meant when the path ends in an index. A
// number at tags[2] gives: 键 "tags" 的元素应为字符串，实际为数字（位置：tags[2]）. With no key on the path, the
// message starts at 应为.
bool JsonDecoder::wrongType(const JsonPath &at, const char *expected, Element found)
{
    const std::string_view key = at.nearestKey();
    QString message;
    if (!key.empty()) {
        message = QStringLiteral("键 \"") + text(key) + QStringLiteral("\" ");
        if (at.index >= 0)
            message += QStringLiteral("的元素");
    }
    message += QStringLiteral("应为") + QString::fromUtf8(expected) + QStringLiteral("，实际为") + typeName(found)
        + where(at);
    return fail(message);
}

bool JsonDecoder::object(Element value, const JsonPath &at, simdjson::dom::object *out)
{
    if (value.get_object().get(*out) != simdjson::SUCCESS)
        return wrongType(at, "对象", value);
    return true;
}

bool JsonDecoder::array(Element value, const JsonPath &at, simdjson::dom::array *out)
{
    if (value.get_array().get(*out) != simdjson::SUCCESS)
        return wrongType(at, "数组", value);
    return true;
}

bool JsonDecoder::string(Element value, const JsonPath &at, QString *out)
{
    std::string_view view;
    if (value.get_string().get(view) != simdjson::SUCCESS)
        return wrongType(at, "字符串", value);
    *out = text(view);
    return true;
}

// Looks the text up by its UTF-8 bytes before converting it, so a repeat costs neither a
// conversion nor a new buffer: the copied QString shares its data with the cached one.
bool JsonDecoder::sharedString(Element value, const JsonPath &at, QString *out)
{
    std::string_view view;
    if (value.get_string().get(view) != simdjson::SUCCESS)
        return wrongType(at, "字符串", value);
    const auto found = m_shared.find(view);
    if (found != m_shared.end()) {
        *out = found->second;
        return true;
    }
    *out = text(view);
    // A full cache takes no new texts but still answers for those it holds, which bounds its
    // memory; the value read is the same either way.
    if (m_shared.size() < maximumShared)
        m_shared.emplace(std::string(view), *out);
    return true;
}

// If the value is no array, `out` is left alone; if an entry is no string, `out` keeps the entries
// before it, so it must not be used after a failure.
bool JsonDecoder::stringList(Element value, const JsonPath &at, QStringList *out)
{
    simdjson::dom::array list;
    if (value.get_array().get(list) != simdjson::SUCCESS)
        return wrongType(at, "字符串数组", value);
    out->clear();
    // simdjson caps the size it reports for very large arrays, so it serves here only as a
    // reservation and the loop decides the real length.
    out->reserve(qsizetype(list.size()));
    std::int64_t position = 0;
    for (Element entry : list) {
        std::string_view view;
        if (entry.get_string().get(view) != simdjson::SUCCESS)
            return wrongType(at.element(position), "字符串", entry);
        out->append(text(view));
        ++position;
    }
    return true;
}

// Goes through the array twice at most: first to check every entry and build the cache key, then,
// only when the list is new, to make the strings.
bool JsonDecoder::sharedStringList(Element value, const JsonPath &at, QStringList *out)
{
    simdjson::dom::array list;
    if (value.get_array().get(list) != simdjson::SUCCESS)
        return wrongType(at, "字符串数组", value);
    if (list.size() == 0) {
        *out = QStringList();
        return true;
    }
    // The key spells each text's length before its bytes, so no two lists share a key.
    m_listKey.clear();
    std::int64_t position = 0;
    for (Element entry : list) {
        std::string_view view;
        if (entry.get_string().get(view) != simdjson::SUCCESS)
            return wrongType(at.element(position), "字符串", entry);
        // Without the lengths, ["ab","c"] and ["a","bc"] would both give the key "abc" and one
        // would be answered with the other's list.
        const auto length = std::uint32_t(view.size());
        m_listKey.append(reinterpret_cast<const char *>(&length), sizeof length);
        m_listKey.append(view);
        ++position;
    }
    const auto found = m_sharedLists.find(std::string_view(m_listKey));
    if (found != m_sharedLists.end()) {
        *out = found->second;
        return true;
    }
    QStringList texts;
    texts.reserve(qsizetype(list.size()));
    for (Element entry : list) {
        QString text;
        // The result can go unchecked because the first pass found every entry to be a string. A
        // new list may still reuse single texts already cached.
        sharedString(entry, at, &text);
        texts.append(std::move(text));
    }
    if (m_sharedLists.size() < maximumShared)
        m_sharedLists.emplace(m_listKey, texts);
    *out = std::move(texts);
    return true;
}

bool JsonDecoder::integer(Element value, const JsonPath &at, std::int64_t *out)
{
    switch (value.type()) {
    case element_type::INT64:
        *out = value.get_int64().value_unsafe();
        return true;
    // simdjson uses this type only for integers above the signed 64-bit range, such as
    // 9223372036854775808, so none of them fits.
    case element_type::UINT64:
        break;
    case element_type::DOUBLE: {
        // A number written with a fraction or exponent still counts when it is a whole number.
        const double d = value.get_double().value_unsafe();
        // 2e3 is read as 2000, while 2.5 is refused. The upper bound is exclusive because 2^63 is
        // exact as a double but one more than the largest int64; converting it would be undefined.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            *out = std::int64_t(d);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return wrongType(at, "整数", value);
}

bool JsonDecoder::boolean(Element value, const JsonPath &at, bool *out)
{
    if (value.get_bool().get(*out) != simdjson::SUCCESS)
        return wrongType(at, "布尔值", value);
    return true;
}

// Accepts all three number types. Integers beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992.
bool JsonDecoder::number(Element value, const JsonPath &at, double *out)
{
    switch (value.type()) {
    case element_type::INT64:
        *out = double(value.get_int64().value_unsafe());
        return true;
    case element_type::UINT64:
        *out = double(value.get_uint64().value_unsafe());
        return true;
    case element_type::DOUBLE:
        *out = value.get_double().value_unsafe();
        return true;
    default:
        return wrongType(at, "数字", value);
    }
}

namespace {
// Null reads as absent; anything else as `read` reads it.
template <typename T>
bool readOptional(JsonDecoder &decoder, bool (JsonDecoder::*read)(JsonDecoder::Element, const JsonPath &, T *),
                  JsonDecoder::Element value, const JsonPath &at, std::optional<T> *out)
{
    if (value.is_null()) {
        out->reset();
        return true;
    }
    // Reading into a local first leaves `out` as it was when the value has the wrong type.
    T present{};
    if (!(decoder.*read)(value, at, &present))
        return false;
    *out = std::move(present);
    return true;
}
} // namespace

bool JsonDecoder::optionalString(Element value, const JsonPath &at, std::optional<QString> *out)
{
    return readOptional(*this, &JsonDecoder::string, value, at, out);
}

bool JsonDecoder::optionalSharedString(Element value, const JsonPath &at, std::optional<QString> *out)
{
    return readOptional(*this, &JsonDecoder::sharedString, value, at, out);
}

// Null and [] stay distinct: the first leaves no list, the second an empty one.
bool JsonDecoder::optionalStringList(Element value, const JsonPath &at, std::optional<QStringList> *out)
{
    return readOptional(*this, &JsonDecoder::stringList, value, at, out);
}

// Only lists that are present reach the cache; null is answered before the lookup.
bool JsonDecoder::optionalSharedStringList(Element value, const JsonPath &at, std::optional<QStringList> *out)
{
    return readOptional(*this, &JsonDecoder::sharedStringList, value, at, out);
}

// A written 0 is kept as a present value, distinct from null.
bool JsonDecoder::optionalNumber(Element value, const JsonPath &at, std::optional<double> *out)
{
    return readOptional(*this, &JsonDecoder::number, value, at, out);
}
