#pragma once

#include "JsonDecoder.h"

#include <QList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// Table-driven decoding of JSON objects into value types.
//
// Each type lists its keys once, in a table of fields: the key, whether it is required, and a
// reader that decodes the member's value into the target. decodeFields() walks an object's
// members, looks each key up in the table and reads it; a known key met twice fails, an unknown
// key is checked for repeated keys and otherwise ignored, and the first required key that never
// came fails as missing (in table order).

template <typename T>
struct JsonField {
    using Reader = bool (*)(JsonDecoder &, simdjson::dom::element, const JsonPath &, T *);

    std::string_view key;
    bool required;
    Reader read;
};

namespace jsonfields {

template <typename M>
struct MemberOf;
template <typename C, typename M>
struct MemberOf<M C::*> {
    using Owner = C;
    using Type = M;
};

template <auto Member>
using Owner = typename MemberOf<decltype(Member)>::Owner;

// Reads the value into `Member` of the target with `Read`: a JsonDecoder member function or a
// free function, both taking (value, path, pointer to the member).
template <auto Member, auto Read>
bool readMember(JsonDecoder &decoder, simdjson::dom::element value, const JsonPath &at, Owner<Member> *out)
{
    return std::invoke(Read, decoder, value, at, &(out->*Member));
}

} // namespace jsonfields

template <auto Member, auto Read>
constexpr JsonField<jsonfields::Owner<Member>> requiredField(std::string_view key)
{
    return {key, true, &jsonfields::readMember<Member, Read>};
}

template <auto Member, auto Read>
constexpr JsonField<jsonfields::Owner<Member>> optionalField(std::string_view key)
{
    return {key, false, &jsonfields::readMember<Member, Read>};
}

template <typename T, std::size_t N>
bool decodeFields(JsonDecoder &d, simdjson::dom::element value, const JsonPath &at,
                  const std::array<JsonField<T>, N> &fields, T *out)
{
    static_assert(N > 0 && N <= 32, "one bit per field in a 32-bit set");
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    // Files this program wrote hold the keys in table order: looking from the field after the
    // last one found usually finds the next key at the first try.
    std::size_t next = 0;
    for (const auto member : object) {
        const std::string_view key = member.key;
        std::size_t i = next;
        std::size_t tried = 0;
        while (tried < N && fields[i].key != key) {
            i = i + 1 == N ? 0 : i + 1;
            ++tried;
        }
        if (tried == N) {
            if (!d.ignored(object, at, member.value, key, &checked))
                return false;
            continue;
        }
        if (!d.once(&seen, unsigned(i), at, key) || !fields[i].read(d, member.value, at.child(key), out))
            return false;
        next = i + 1 == N ? 0 : i + 1;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].required && !(seen & (1u << i)))
            return d.missing(at, fields[i].key);
    }
    return true;
}

// Reads a JSON array whose every element `DecodeOne(decoder, value, path, item)` decodes.
template <auto DecodeOne, typename T>
bool decodeList(JsonDecoder &d, simdjson::dom::element value, const JsonPath &at, QList<T> *out)
{
    simdjson::dom::array array;
    if (!d.array(value, at, &array))
        return false;
    out->clear();
    out->reserve(qsizetype(array.size()));
    std::int64_t position = 0;
    for (const simdjson::dom::element entry : array) {
        T item;
        if (!DecodeOne(d, entry, at.element(position), &item))
            return false;
        out->append(std::move(item));
        ++position;
    }
    return true;
}
