/*
 * Builds JSON text in one byte buffer, m_out, whose size() is the room available while m_size
 * counts the bytes written. Compact output comes from begin, key, value and end calls, with
 * m_needComma carrying over whether a comma is due; nesting is not tracked, so the caller must
 * balance these calls. With a sink set, ensure() passes on the gathered bytes before they outgrow
 * a chunk, and finishStream() must be called to send the rest. pretty() walks a finished Qt value
 * instead and places its own commas.
 */
#include "JsonWriter.h"

#include "HugePages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

JsonWriter::JsonWriter(qsizetype reserve, Slashes slashes)
    : m_slashes(slashes)
{
    m_out.resize(std::max<qsizetype>(reserve, 256));
    adviseHugePages(m_out.constData(), size_t(m_out.size()));
}

// May move the buffer or reset m_size to 0, so a pointer into m_out has to be taken after this
// call. Doubling keeps repeated growth cheap: with 250 of 256 bytes used, 10 more give 512. A
// single piece larger than a chunk still grows the buffer past it.
void JsonWriter::ensure(qsizetype extra)
{
    // Whatever is written is whole bytes of the text: it can go before the next piece is added.
    if (m_sink && m_size > 0 && m_size + extra > m_chunkBytes)
        flush();
    if (m_size + extra <= m_out.size())
        return;
    m_out.resize(std::max(m_size + extra, m_out.size() * 2));
    adviseHugePages(m_out.constData(), size_t(m_out.size()));
}

void JsonWriter::raw(char c)
{
    ensure(1);
    m_out.data()[m_size++] = c;
}

void JsonWriter::raw(std::string_view text)
{
    ensure(qsizetype(text.size()));
    std::memcpy(m_out.data() + m_size, text.data(), text.size());
    m_size += qsizetype(text.size());
}

void JsonWriter::separate()
{
    if (m_needComma)
        raw(',');
}

void JsonWriter::beginObject()
{
    separate();
    raw('{');
    m_needComma = false;
}

// A closed container is itself a finished value, so the next sibling needs a comma. The bracket
// does not go through separate(), which rules out a trailing comma.
void JsonWriter::endObject()
{
    raw('}');
    m_needComma = true;
}

void JsonWriter::beginArray()
{
    separate();
    raw('[');
    m_needComma = false;
}

void JsonWriter::endArray()
{
    raw(']');
    m_needComma = true;
}

// The key is copied without escaping, so it must hold no quote, backslash or control character.
// The 3 extra bytes are two quotes and the colon.
void JsonWriter::key(std::string_view asciiKey)
{
    separate();
    ensure(qsizetype(asciiKey.size()) + 3);
    char *out = m_out.data() + m_size;
    *out++ = '"';
    std::memcpy(out, asciiKey.data(), asciiKey.size());
    out += asciiKey.size();
    *out++ = '"';
    *out++ = ':';
    m_size = out - m_out.data();
    m_needComma = false;
}

void JsonWriter::key(const QString &key)
{
    separate();
    quoted(key.constData(), key.size());
    raw(':');
    m_needComma = false;
}

void JsonWriter::value(const QString &text)
{
    separate();
    quoted(text.constData(), text.size());
    m_needComma = true;
}

void JsonWriter::value(bool flag)
{
    separate();
    raw(flag ? std::string_view("true") : std::string_view("false"));
    m_needComma = true;
}

void JsonWriter::value(std::int64_t number)
{
    separate();
    ensure(24);
    char *start = m_out.data() + m_size;
    m_size = std::to_chars(start, start + 24, number).ptr - m_out.data();
    m_needComma = true;
}

void JsonWriter::value(double number)
{
    separate();
    if (!std::isfinite(number)) {
        // Writing null keeps the text valid JSON, but the number is lost: only failed() tells the
        // caller.
        m_failed = true;
        raw("null");
    } else if (number == 0 && std::signbit(number)) {
        // "-0" would read back as the integer 0 and lose the sign.
        raw("-0.0");
    } else {
        // The shortest text of a double takes at most 24 characters. A whole number of magnitude
        // 2^63 or more whose text has neither point nor exponent is written again over the same
        // bytes: 123456789012345683968 becomes 1.2345678901234568e+20.
        ensure(32);
        char *start = m_out.data() + m_size;
        char *end = std::to_chars(start, start + 32, number).ptr;
        // The shortest text of a large whole number can be all digits ("123456789012345683968"),
        // which the reader takes for an integer and rejects beyond 64 bits: write those with an exponent.
        if (std::fabs(number) >= 9223372036854775808.0 && std::find_if(start, end, [](char c) {
                return c == '.' || c == 'e';
            }) == end)
            end = std::to_chars(start, start + 32, number, std::chars_format::scientific).ptr;
        m_size = end - m_out.data();
    }
    m_needComma = true;
}

void JsonWriter::null()
{
    separate();
    raw("null");
    m_needComma = true;
}

void JsonWriter::value(const QStringList &list)
{
    beginArray();
    for (const QString &text : list)
        value(text);
    endArray();
}

// Converts UTF-16 to UTF-8 and escapes in one pass through a raw pointer, with no check per
// character: the room reserved up front is the only bound. For 10 units that is 62 bytes, quotes
// included.
void JsonWriter::quoted(const QChar *text, qsizetype size)
{
    // Worst case: every unit a control character written as \u00XX.
    ensure(size * 6 + 2);
    char *out = m_out.data() + m_size;
    const auto *units = reinterpret_cast<const char16_t *>(text);
    const bool escapeSlash = m_slashes == Slashes::escaped;
    *out++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\' && (u != '/' || !escapeSlash)) {
                *out++ = char(u);
                continue;
            }
            *out++ = '\\';
            switch (u) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '/': *out++ = '/'; break;
            case '\b': *out++ = 'b'; break;
            case '\f': *out++ = 'f'; break;
            case '\n': *out++ = 'n'; break;
            case '\r': *out++ = 'r'; break;
            case '\t': *out++ = 't'; break;
            default: {
                static const char hex[] = "0123456789abcdef";
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hex[u >> 4];
                *out++ = hex[u & 0xf];
            }
            }
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u >= 0xd800 && u <= 0xdfff) {
            if (u <= 0xdbff && i + 1 < size && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
                // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98
                // 80. The extra step of i skips the low half, which would otherwise be taken for a
                // lone surrogate.
                const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (units[i + 1] - 0xdc00);
                ++i;
                *out++ = char(0xf0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3f));
                *out++ = char(0x80 | ((c >> 6) & 0x3f));
                *out++ = char(0x80 | (c & 0x3f));
            } else {
                // A lone surrogate has no UTF-8 form: write U+FFFD, as Qt's own conversion does.
                *out++ = char(0xef);
                *out++ = char(0xbf);
                *out++ = char(0xbd);
            }
        } else {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        }
    }
    *out++ = '"';
    m_size = out - m_out.data();
}

void JsonWriter::streamTo(Sink sink, qsizetype chunkBytes)
{
    // Pending text goes to an earlier sink if there is one; without one it stays and becomes the
    // start of the stream.
    flush();
    m_sink = std::move(sink);
    m_chunkBytes = std::max<qsizetype>(chunkBytes, 256);
    if (m_out.size() < m_chunkBytes)
        m_out.resize(m_chunkBytes);
}

void JsonWriter::flush()
{
    if (!m_sink || m_size == 0)
        return;
    // After one refusal the sink is not called again and later text is dropped, yet m_size still
    // returns to 0. Callers can go on writing without piling up text and learn of the failure from
    // finishStream().
    if (!m_sinkFailed && !m_sink(m_out.constData(), m_size))
        m_sinkFailed = true;
    m_size = 0;
}

bool JsonWriter::finishStream()
{
    flush();
    return !m_sinkFailed;
}

// Moves the buffer out and leaves an empty one, which ensure() grows again if writing goes on.
// When streaming, the result holds just what the sink has not been given.
QByteArray JsonWriter::take()
{
    m_out.truncate(m_size);
    QByteArray result = std::move(m_out);
    m_out = QByteArray();
    m_size = 0;
    m_needComma = false;
    return result;
}

// The first differing unit decides. For U+FFFD against U+1F600, whose first unit is D83D, plain
// order would put U+1F600 first; the shifts give F7FD and F83D, so U+FFFD sorts before it. When
// one text begins the other, the shorter is less.
bool JsonWriter::codePointLess(const QString &a, const QString &b)
{
    // UTF-16 order differs from code-point order only where surrogates meet U+E000..U+FFFF:
    // move the surrogates above that range before comparing.
    const auto fix = [](char16_t u) -> char32_t {
        if (u >= 0xe000)
            return char32_t(u) - 0x800;
        if (u >= 0xd800)
            return char32_t(u) + 0x2000;
        return u;
    };
    const auto *x = reinterpret_cast<const char16_t *>(a.constData());
    const auto *y = reinterpret_cast<const char16_t *>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return fix(x[i]) < fix(y[i]);
    }
    return a.size() < b.size();
}

void JsonWriter::newline(int depth)
{
    raw('\n');
    for (int i = 0; i < depth; ++i)
        raw("  ");
}

// Writes from the current position, since the caller has already placed the indentation or the
// key. Children go one level deeper, and the closing bracket returns to depth.
void JsonWriter::prettyValue(const QJsonValue &value, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        raw("null");
        break;
    case QJsonValue::Bool:
        raw(value.toBool() ? std::string_view("true") : std::string_view("false"));
        break;
    case QJsonValue::Double: {
        // The variant tells a number stored as a 64-bit integer from a double, so whole numbers
        // beyond 2^53 keep their digits.
        const QVariant stored = value.toVariant();
        // value() calls separate() and leaves m_needComma set; without this reset the second
        // number of an array would get two commas.
        m_needComma = false;
        if (stored.typeId() == QMetaType::LongLong)
            this->value(std::int64_t(stored.toLongLong()));
        else
            this->value(value.toDouble());
        break;
    }
    case QJsonValue::String: {
        const QString text = value.toString();
        quoted(text.constData(), text.size());
        break;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            raw("[]");
            break;
        }
        raw('[');
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                raw(',');
            newline(depth + 1);
            prettyValue(array.at(i), depth + 1);
        }
        newline(depth);
        raw(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            raw("{}");
            break;
        }
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end(), codePointLess);
        raw('{');
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                raw(',');
            newline(depth + 1);
            quoted(keys.at(i).constData(), keys.at(i).size());
            raw(": ");
            prettyValue(object.value(keys.at(i)), depth + 1);
        }
        newline(depth);
        raw('}');
        break;
    }
    }
}

QByteArray JsonWriter::pretty(const QJsonValue &value, Slashes slashes)
{
    JsonWriter writer(0, slashes);
    writer.prettyValue(value, 0);
    return writer.take();
}
