#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <unordered_map>

// Where a value sits in a document, kept on the stack while decoding and turned into text
// only for an error message ("items[3].tags").
struct JsonPath {
    const JsonPath *parent = nullptr;
    std::string_view key;
    std::int64_t index = -1;

    JsonPath child(std::string_view name) const { return {this, name, -1}; }
    JsonPath element(std::int64_t position) const { return {this, {}, position}; }
    QString text() const;
    // The nearest object key on the way to the root, empty when there is none.
    std::string_view nearestKey() const;
};

// Typed reading of a parsed document. Each reader returns false on a value of the wrong type
// and remembers the first failure as a message that names the offending key.
// Optional readers treat null as absent; required ones reject it.
class JsonDecoder {
public:
    using Element = simdjson::dom::element;

    const QString &error() const { return m_error; }

    bool missing(const JsonPath &object, std::string_view key);
    // A key that its object holds more than once: decoding would keep one of the values and a
    // later save would lose the other for good, so the whole document fails instead.
    bool repeated(const JsonPath &object, std::string_view key);
    // Marks the field at place `bit` of an object's key table as met; fails on the second time.
    bool once(unsigned *seen, unsigned bit, const JsonPath &object, std::string_view key)
    {
        if (*seen & (1u << bit))
            return repeated(object, key);
        *seen |= 1u << bit;
        return true;
    }
    // A key the decoder does not read. Fails when `object` holds any key twice (checked once per
    // object, `checked` remembers it) or when some object inside `value` does.
    bool ignored(simdjson::dom::object object, const JsonPath &at, Element value, std::string_view key,
                 bool *checked);
    // Fails when `value` or any object inside it, at any depth, holds a key more than once.
    bool noRepeatedKeys(Element value, const JsonPath &at);
    bool wrongType(const JsonPath &at, const char *expected, Element found);

    bool object(Element value, const JsonPath &at, simdjson::dom::object *out);
    bool array(Element value, const JsonPath &at, simdjson::dom::array *out);
    bool string(Element value, const JsonPath &at, QString *out);
    // Like string(), sharing one QString between equal texts (categories, sources, result words).
    bool sharedString(Element value, const JsonPath &at, QString *out);
    bool stringList(Element value, const JsonPath &at, QStringList *out);
    // Like stringList(), sharing one list between equal lists (tags) and its texts between equal texts.
    bool sharedStringList(Element value, const JsonPath &at, QStringList *out);
    bool integer(Element value, const JsonPath &at, std::int64_t *out);
    bool boolean(Element value, const JsonPath &at, bool *out);
    bool number(Element value, const JsonPath &at, double *out);

    bool optionalString(Element value, const JsonPath &at, std::optional<QString> *out);
    bool optionalSharedString(Element value, const JsonPath &at, std::optional<QString> *out);
    bool optionalStringList(Element value, const JsonPath &at, std::optional<QStringList> *out);
    bool optionalSharedStringList(Element value, const JsonPath &at, std::optional<QStringList> *out);
    bool optionalNumber(Element value, const JsonPath &at, std::optional<double> *out);

    // The text of UTF-8 the parser has validated, in a string of exactly its length (QString::fromUtf8
    // reserves a unit per byte, three times what Chinese text needs).
    static QString text(std::string_view utf8);

private:
    bool fail(QString message);
    // Texts and lists worth sharing are few; past these many distinct ones, new ones are not kept.
    static constexpr size_t maximumShared = 4096;

    // Keys are UTF-8 (a list's key: each text's length and bytes); lookups take a string_view.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    template <typename T>
    using SharedTable = std::unordered_map<std::string, T, KeyHash, std::equal_to<>>;

    QString m_error;
    SharedTable<QString> m_shared;
    SharedTable<QStringList> m_sharedLists;
    std::string m_listKey;
};
