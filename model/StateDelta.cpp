#include "StateDelta.h"

#include "CatalogCoding.h"
#include "JsonFields.h"
#include "JsonReader.h"
#include "JsonWriter.h"
#include "StateCoding.h"
#include "StateDecoding.h"

#include <QHash>
#include <QSet>
#include <QStringView>
#include <cstring>

using simdjson::dom::element;

namespace {

// ---- Comparing: where a value lives first, its text only when that differs ----

bool same(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool same(const QStringList &a, const QStringList &b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!same(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

// Bit for bit: a date written and read back is the same bits, and -0 is not 0 in the file.
bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename T>
bool same(const std::optional<T> &a, const std::optional<T> &b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const Sound &a, const Sound &b)
{
    if (&a == &b)
        return true;
    const SoundFacts &f = a.facts;
    const SoundFacts &g = b.facts;
    return same(a.id, b.id) && same(a.name, b.name) && same(a.path, b.path) && same(a.source, b.source)
           && same(a.category, b.category) && same(a.tags, b.tags) && same(a.alternates, b.alternates)
           && same(f.duration, g.duration) && same(f.format, g.format) && same(f.codec, g.codec)
           && f.sampleRate == g.sampleRate && f.channels == g.channels && f.bitDepth == g.bitDepth
           && same(f.folder, g.folder) && same(f.text, g.text);
}

bool same(const ScanRecord &a, const ScanRecord &b)
{
    return a.stamp.size == b.stamp.size && same(a.stamp.modified, b.stamp.modified) && same(a.stamp.created, b.stamp.created)
           && same(a.stamp.tags, b.stamp.tags) && same(a.digest, b.digest) && a.revision == b.revision
           && same(a.error, b.error) && same(a.baseCategory, b.baseCategory) && same(a.derivedTags, b.derivedTags);
}

void keep(QList<StateDelta::Run> &runs, qsizetype from, qsizetype count)
{
    if (count <= 0)
        return;
    if (!runs.isEmpty() && runs.last().from >= 0 && runs.last().from + runs.last().count == from)
        runs.last().count += count;
    else
        runs.append(StateDelta::Run{from, count, {}});
}

void add(QList<StateDelta::Run> &runs, const Sound &sound)
{
    if (runs.isEmpty() || runs.last().from >= 0)
        runs.append(StateDelta::Run{-1, 0, {}});
    runs.last().added.append(sound);
    runs.last().count += 1;
}

// The new list as runs of the old one and new sounds. The common start and end are found by
// walking; only what lies between is matched by id, so a download appended to a million sounds
// costs one walk and no table.
std::optional<QList<StateDelta::Run>> itemsBetween(const QList<Sound> &before, const QList<Sound> &after)
{
    const qsizetype n = before.size();
    const qsizetype m = after.size();
    if (before.constData() == after.constData() && n == m)
        return std::nullopt;
    const qsizetype shorter = std::min(n, m);
    qsizetype head = 0;
    while (head < shorter && same(before.at(head), after.at(head)))
        ++head;
    if (head == n && head == m)
        return std::nullopt;
    qsizetype tail = 0;
    while (tail < shorter - head && same(before.at(n - 1 - tail), after.at(m - 1 - tail)))
        ++tail;

    QList<StateDelta::Run> runs;
    keep(runs, 0, head);
    const qsizetype oldEnd = n - tail;
    const qsizetype newEnd = m - tail;
    QHash<QStringView, qsizetype> byId;
    if (oldEnd > head && newEnd > head) {
        byId.reserve(oldEnd - head);
        for (qsizetype i = head; i < oldEnd; ++i)
            byId.insert(QStringView(before.at(i).id), i);   // a repeated id: the last one, checked below
    }
    for (qsizetype j = head; j < newEnd; ++j) {
        const Sound &sound = after.at(j);
        // The old sound after the last one kept is the likeliest match.
        if (!runs.isEmpty() && runs.last().from >= 0) {
            const qsizetype next = runs.last().from + runs.last().count;
            if (next < oldEnd && next >= head && same(before.at(next), sound)) {
                runs.last().count += 1;
                continue;
            }
        }
        const auto found = byId.constFind(QStringView(sound.id));
        if (found != byId.cend() && same(before.at(*found), sound))
            keep(runs, *found, 1);
        else
            add(runs, sound);
    }
    keep(runs, oldEnd, tail);
    return runs;
}

// The records as upserts and removals. A table detached by one insert usually keeps its layout, so
// both are walked side by side and a key is looked up only where the two walks part.
void recordsBetween(const QHash<QString, ScanRecord> &before, const QHash<QString, ScanRecord> &after, StateDelta *delta)
{
    if (before.isSharedWith(after))
        return;
    qsizetype added = 0;
    auto old = before.cbegin();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (old != before.cend() && same(old.key(), it.key())) {
            if (!same(old.value(), it.value()))
                delta->recordsSet.append({it.key(), it.value()});
            ++old;
            continue;
        }
        const auto found = before.constFind(it.key());
        if (found == before.cend()) {
            ++added;
            delta->recordsSet.append({it.key(), it.value()});
            continue;
        }
        if (!same(found.value(), it.value()))
            delta->recordsSet.append({it.key(), it.value()});
        old = std::next(found);
    }
    // Every old key still there was met once: any more old keys are gone.
    if (before.size() > after.size() - added) {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.contains(it.key()))
                delta->recordsRemoved.append(it.key());
        }
    }
}

// ---- Reading ----

struct DeltaMembers {
    std::optional<element> settings;
    std::optional<std::int64_t> itemsBefore;
    std::optional<element> items;
    std::optional<element> records;
    std::optional<element> removed;
    std::optional<element> recentReports;
};

bool keepElement(JsonDecoder &, element value, const JsonPath &, std::optional<element> *out)
{
    *out = value;
    return true;
}

bool optionalInteger(JsonDecoder &d, element value, const JsonPath &at, std::optional<std::int64_t> *out)
{
    std::int64_t number = 0;
    if (!d.integer(value, at, &number))
        return false;
    *out = number;
    return true;
}

constexpr std::array<JsonField<DeltaMembers>, 6> deltaFields{
    optionalField<&DeltaMembers::settings, keepElement>("settings"),
    optionalField<&DeltaMembers::itemsBefore, optionalInteger>("itemsBefore"),
    optionalField<&DeltaMembers::items, keepElement>("items"),
    optionalField<&DeltaMembers::records, keepElement>("records"),
    optionalField<&DeltaMembers::removed, keepElement>("removed"),
    optionalField<&DeltaMembers::recentReports, keepElement>("recentReports"),
};

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool decodeRuns(JsonDecoder &d, element value, const JsonPath &at, QList<StateDelta::Run> *runs)
{
    simdjson::dom::array array;
    if (!d.array(value, at, &array))
        return false;
    std::int64_t position = 0;
    for (const element entry : array) {
        const JsonPath here = at.element(position++);
        simdjson::dom::array pair;
        if (entry.get_array().get(pair) == simdjson::SUCCESS) {
            std::int64_t from = 0;
            std::int64_t count = 0;
            if (pair.size() != 2 || !d.integer(pair.at(0).value_unsafe(), here, &from)
                || !d.integer(pair.at(1).value_unsafe(), here, &count) || from < 0 || count <= 0)
                return d.wrongType(here, "[起点, 数量]", entry);
            keep(*runs, qsizetype(from), qsizetype(count));
            continue;
        }
        Sound sound;
        if (!decodeSound(d, entry, here, &sound))
            return false;
        add(*runs, sound);
    }
    return true;
}

} // namespace

StateDelta StateDelta::between(const AudioState &before, const AudioState &after)
{
    StateDelta delta;
    if (before.settings != after.settings)
        delta.settings = after.settings;
    if (!(before.recentReports.constData() == after.recentReports.constData()
          && before.recentReports.size() == after.recentReports.size())
        && before.recentReports != after.recentReports)
        delta.recentReports = after.recentReports;
    delta.items = itemsBetween(before.items, after.items);
    if (delta.items)
        delta.itemsBefore = before.items.size();
    recordsBetween(before.records, after.records, &delta);
    return delta;
}

bool StateDelta::applyTo(AudioState &state, QString *error) const
{
    // Everything is checked before anything changes.
    QList<Sound> items;
    if (this->items) {
        if (itemsBefore != state.items.size())
            return fail(error, QStringLiteral("修改记录的音频数与音频库不符。"));
        qsizetype total = 0;
        for (const Run &run : *this->items)
            total += run.count;
        items.reserve(total);
        for (const Run &run : *this->items) {
            if (run.from < 0) {
                items.append(run.added);
            } else {
                if (run.from + run.count > state.items.size())
                    return fail(error, QStringLiteral("修改记录引用了不存在的音频。"));
                items.append(state.items.sliced(run.from, run.count));
            }
        }
    }
    for (const QString &path : recordsRemoved) {
        if (!state.records.contains(path))
            return fail(error, QStringLiteral("修改记录要删除不存在的扫描记录。"));
    }

    if (settings)
        state.settings = *settings;
    if (this->items)
        state.items = std::move(items);
    for (const QString &path : recordsRemoved)
        state.records.remove(path);
    for (const auto &[path, record] : recordsSet)
        state.records.insert(path, record);
    if (recentReports)
        state.recentReports = *recentReports;
    return true;
}

QByteArray StateDelta::encode(QString *error) const
{
    JsonWriter w;
    w.beginObject();
    if (settings) {
        w.key("settings");
        encodeSettings(w, *settings);
    }
    if (items) {
        w.key("itemsBefore");
        w.value(std::int64_t(itemsBefore));
        w.key("items");
        w.beginArray();
        for (const Run &run : *items) {
            if (run.from >= 0) {
                w.beginArray();
                w.value(std::int64_t(run.from));
                w.value(std::int64_t(run.count));
                w.endArray();
                continue;
            }
            for (const Sound &sound : run.added)
                encodeSound(w, sound);
        }
        w.endArray();
    }
    if (!recordsSet.isEmpty()) {
        w.key("records");
        w.beginObject();
        for (const auto &[path, record] : recordsSet) {
            w.key(path);
            encodeRecord(w, record);
        }
        w.endObject();
    }
    if (!recordsRemoved.isEmpty()) {
        w.key("removed");
        w.value(recordsRemoved);
    }
    if (recentReports) {
        w.key("recentReports");
        w.beginArray();
        for (const ScanReport &report : *recentReports)
            encodeReport(w, report);
        w.endArray();
    }
    w.endObject();
    if (w.failed()) {
        if (error)
            *error = unwritableTimeText();
        return QByteArray();
    }
    return w.take();
}

std::optional<StateDelta> StateDelta::decode(const QByteArray &json, QString *error)
{
    JsonReader reader;
    if (!reader.parse(json, error))
        return std::nullopt;
    JsonDecoder d;
    const JsonPath root;
    DeltaMembers members;
    StateDelta delta;
    bool ok = decodeFields(d, reader.root(), root, deltaFields, &members);
    if (ok && members.settings) {
        AudioSettings settings;
        ok = decodeSettings(d, *members.settings, root.child("settings"), &settings);
        delta.settings = settings;
    }
    if (ok && members.items) {
        if (!members.itemsBefore || *members.itemsBefore < 0) {
            fail(error, QStringLiteral("修改记录缺少原有音频数。"));
            return std::nullopt;
        }
        delta.itemsBefore = qsizetype(*members.itemsBefore);
        delta.items.emplace();
        ok = decodeRuns(d, *members.items, root.child("items"), &*delta.items);
    }
    if (ok && members.records) {
        const JsonPath at = root.child("records");
        simdjson::dom::object object;
        ok = d.object(*members.records, at, &object);
        QSet<QString> seen;
        if (ok) {
            for (const auto field : object) {
                ScanRecord record;
                const QString path = JsonDecoder::text(field.key);
                ok = decodeRecord(d, field.value, at.child(field.key), &record);
                if (ok && seen.contains(path))
                    ok = d.repeated(at, field.key);
                if (!ok)
                    break;
                seen.insert(path);
                delta.recordsSet.append({path, std::move(record)});
            }
        }
    }
    if (ok && members.removed)
        ok = d.stringList(*members.removed, root.child("removed"), &delta.recordsRemoved);
    if (ok && members.recentReports) {
        QList<ScanReport> reports;
        ok = decodeReports(d, *members.recentReports, root.child("recentReports"), &reports);
        delta.recentReports = std::move(reports);
    }
    if (!ok) {
        if (error && !d.error().isEmpty())
            *error = d.error();
        return std::nullopt;
    }
    return delta;
}
