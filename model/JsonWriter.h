#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string_view>

// A small JSON writer. The compact form is the one library.json uses: no white space,
// forward slashes written as "\/", non-ASCII text as UTF-8, doubles with the shortest text
// that reads back the identical value. The pretty form sorts object keys by code point.
class JsonWriter {
public:
    enum class Slashes { escaped, plain };

    explicit JsonWriter(qsizetype reserve = 0, Slashes slashes = Slashes::escaped);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // An object key; the next call writes its value.
    void key(std::string_view asciiKey);
    void key(const QString &key);
    template <size_t N>
    void key(const char (&asciiKey)[N]) { key(std::string_view(asciiKey, N - 1)); }

    void value(const QString &text);
    void value(bool flag);
    void value(std::int64_t number);
    void value(int number) { value(std::int64_t(number)); }
    void value(double number);
    void null();
    void value(const char *) = delete;  // would silently become a bool
    void value(const QStringList &list);

    // A non-finite number was asked for; JSON cannot hold it.
    bool failed() const { return m_failed; }
    QByteArray take();

    // Takes the bytes written so far; false stops the writing (the text is then incomplete).
    using Sink = std::function<bool(const char *data, qsizetype size)>;
    // Hands the text to `sink` whenever about `chunkBytes` have gathered, so that a large text is
    // never held whole: library.json of a million sounds is written a few megabytes at a time.
    void streamTo(Sink sink, qsizetype chunkBytes);
    // Hands the rest to the sink. False when the sink refused any part of the text.
    bool finishStream();

    // Pretty text of a Qt JSON value: two-space indentation, one member per line, `"key": value`,
    // keys sorted by code point, no final line feed.
    static QByteArray pretty(const QJsonValue &value, Slashes slashes = Slashes::plain);

    // True when `a` sorts before `b` by Unicode code point (not by UTF-16 unit).
    static bool codePointLess(const QString &a, const QString &b);

private:
    void separate();
    void ensure(qsizetype extra);
    void flush();
    void raw(char c);
    void raw(std::string_view text);
    void quoted(const QChar *text, qsizetype size);
    void prettyValue(const QJsonValue &value, int depth);
    void newline(int depth);

    QByteArray m_out;
    qsizetype m_size = 0;
    Slashes m_slashes;
    bool m_needComma = false;
    bool m_failed = false;
    Sink m_sink;
    qsizetype m_chunkBytes = 0;
    bool m_sinkFailed = false;
};
