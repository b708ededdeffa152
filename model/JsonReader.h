#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <simdjson.h>
#include <string_view>

// A strict JSON reader (RFC 8259: valid UTF-8, no trailing commas or comments, no trailing text).
// The parsed document lives as long as the reader and until the next parse.
class JsonReader {
public:
    // Parses `text`. Only an object or an array is accepted at the top level.
    // A text whose spare capacity covers simdjson's padding is parsed in place, without a copy.
    bool parse(const QByteArray &text, QString *error);
    simdjson::dom::element root() const { return m_root; }

    // The smallest key, in code-point order, that `object` holds more than once. The parser accepts
    // such an object, but only one of the values could survive decoding.
    static std::optional<std::string_view> repeatedKey(simdjson::dom::object object);

    // The parser's own message for a failure, in the program's language.
    static QString message(simdjson::error_code code);

    // The whole content of a file, with spare capacity for parsing in place.
    // On failure returns false and sets `errorNumber` to the errno value (ENOENT when the file does not exist).
    static bool readFile(const QString &path, QByteArray *bytes, int *errorNumber);

private:
    simdjson::dom::parser m_parser;
    simdjson::dom::element m_root;
};
