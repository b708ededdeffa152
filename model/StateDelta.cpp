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
#include <functional>
#include <thread>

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

// The members of two copies of one value hold the same bits: a text or list is the same pointers
// and size, a number the same bits. Checked for every member at once, without a branch each (the
// padding between members is not compared: a copy need not copy it), this settles most of a large
// list at memory speed; a difference is then looked at member by member, by value.
template <typename T>
bool sameBits(const T &a, const T &b)
{
    return std::memcmp(static_cast<const void *>(&a), static_cast<const void *>(&b), sizeof(T)) == 0;
}

template <typename T>
bool sameBits(const std::optional<T> &a, const std::optional<T> &b)
{
    return a.has_value() == b.has_value() && (!a || sameBits(*a, *b));
}

bool copies(const Sound &a, const Sound &b)
{
    const SoundFacts &f = a.facts;
    const SoundFacts &g = b.facts;
    return sameBits(a.id, b.id) & sameBits(a.name, b.name) & sameBits(a.path, b.path) & sameBits(a.source, b.source)
           & sameBits(a.category, b.category) & sameBits(a.tags, b.tags) & sameBits(a.alternates, b.alternates)
           & sameBits(f.duration, g.duration) & sameBits(f.format, g.format) & sameBits(f.codec, g.codec)
           & (f.sampleRate == g.sampleRate) & (f.channels == g.channels) & (f.bitDepth == g.bitDepth)
           & sameBits(f.folder, g.folder) & sameBits(f.text, g.text);
}

bool copies(const ScanRecord &a, const ScanRecord &b)
{
    return (a.stamp.size == b.stamp.size) & sameBits(a.stamp.modified, b.stamp.modified)
           & sameBits(a.stamp.created, b.stamp.created) & sameBits(a.stamp.tags, b.stamp.tags)
           & sameBits(a.digest, b.digest) & (a.revision == b.revision) & sameBits(a.error, b.error)
           & sameBits(a.baseCategory, b.baseCategory) & sameBits(a.derivedTags, b.derivedTags);
}

bool same(const Sound &a, const Sound &b)
{
    if (copies(a, b))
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
    if (copies(a, b))
        return true;
    return a.stamp.size == b.stamp.size && same(a.stamp.modified, b.stamp.modified) && same(a.stamp.created, b.stamp.created)
           && same(a.stamp.tags, b.stamp.tags) && same(a.digest, b.digest) && a.revision == b.revision
           && same(a.error, b.error) && same(a.baseCategory, b.baseCategory) && same(a.derivedTags, b.derivedTags);
}

bool same(const ScanReport &a, const ScanReport &b)
{
    // The long parts of a report kept from one state to the next are the same lists.
    if (!(a.details.constData() == b.details.constData() && a.details.size() == b.details.size()
          && a.byCategory.isSharedWith(b.byCategory)))
        return a == b;
    return same(a.started, b.started) && same(a.finished, b.finished) && same(a.trigger, b.trigger)
           && same(a.folders, b.folders) && a.scanned == b.scanned && a.added == b.added && a.updated == b.updated
           && a.duplicates == b.duplicates && a.unchanged == b.unchanged && a.deferred == b.deferred
           && a.failures == b.failures && a.omitted == b.omitted;
}

template <typename T>
void keep(QList<StateDelta::Run<T>> &runs, qsizetype from, qsizetype count)
{
    if (count <= 0)
        return;
    if (!runs.isEmpty() && runs.last().from >= 0 && runs.last().from + runs.last().count == from)
        runs.last().count += count;
    else
        runs.append(StateDelta::Run<T>{from, count, {}});
}

template <typename T>
void add(QList<StateDelta::Run<T>> &runs, const T &entry)
{
    if (runs.isEmpty() || runs.last().from >= 0)
        runs.append(StateDelta::Run<T>{-1, 0, {}});
    runs.last().added.append(entry);
    runs.last().count += 1;
}

// Where an old entry equal to a new one may be, among the old ones between the common start and
// end: sounds by id (a table made only when both lists have such a middle), reports one by one
// (there are twelve).
struct SoundsById {
    explicit SoundsById(const QList<Sound> &before, qsizetype from, qsizetype to)
    {
        byId.reserve(to - from);
        for (qsizetype i = from; i < to; ++i)
            byId.insert(QStringView(before.at(i).id), i);   // a repeated id: the last; same() decides
    }
    qsizetype operator()(const Sound &sound) const { return byId.value(QStringView(sound.id), -1); }
    QHash<QStringView, qsizetype> byId;
};

struct ReportsInTurn {
    ReportsInTurn(const QList<ScanReport> &before, qsizetype from, qsizetype to)
        : before(before), from(from), to(to)
    {
    }
    qsizetype operator()(const ScanReport &report) const
    {
        for (qsizetype i = from; i < to; ++i) {
            if (same(before.at(i), report))
                return i;
        }
        return -1;
    }
    const QList<ScanReport> &before;
    qsizetype from;
    qsizetype to;
};

// The new list as runs of the old one and new entries. The common start and end are found by
// walking; only what lies between is looked up, so a download appended to a million sounds costs
// one walk and no table.
template <typename Finder, typename T>
std::optional<StateDelta::Runs<T>> listBetween(const QList<T> &before, const QList<T> &after)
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

    StateDelta::Runs<T> delta;
    delta.before = n;
    QList<StateDelta::Run<T>> &runs = delta.runs;
    keep(runs, 0, head);
    const qsizetype oldEnd = n - tail;
    const qsizetype newEnd = m - tail;
    std::optional<Finder> find;
    if (oldEnd > head && newEnd > head)
        find.emplace(before, head, oldEnd);
    for (qsizetype j = head; j < newEnd; ++j) {
        const T &entry = after.at(j);
        // The old entry after the last one kept is the likeliest match.
        if (!runs.isEmpty() && runs.last().from >= 0) {
            const qsizetype next = runs.last().from + runs.last().count;
            if (next >= head && next < oldEnd && same(before.at(next), entry)) {
                runs.last().count += 1;
                continue;
            }
        }
        const qsizetype found = find ? (*find)(entry) : -1;
        if (found >= 0 && same(before.at(found), entry))
            keep(runs, found, 1);
        else
            add(runs, entry);
    }
    keep(runs, oldEnd, tail);
    return delta;
}

template <typename T>
bool applyRuns(const StateDelta::Runs<T> &delta, const QList<T> &before, QList<T> *out, QString *error)
{
    if (delta.before != before.size()) {
        if (error)
            *error = QStringLiteral("修改记录的条目数与音频库不符。");
        return false;
    }
    qsizetype total = 0;
    for (const StateDelta::Run<T> &run : delta.runs)
        total += run.count;
    out->reserve(total);
    for (const StateDelta::Run<T> &run : delta.runs) {
        if (run.from < 0) {
            out->append(run.added);
        } else if (run.from + run.count <= before.size()) {
            out->append(before.sliced(run.from, run.count));
        } else {
            if (error)
                *error = QStringLiteral("修改记录引用了不存在的条目。");
            return false;
        }
    }
    return true;
}

template <typename T, typename Encode>
void encodeRuns(JsonWriter &w, const char *beforeKey, const char *key, const StateDelta::Runs<T> &delta, Encode encodeOne)
{
    w.key(std::string_view(beforeKey));
    w.value(std::int64_t(delta.before));
    w.key(std::string_view(key));
    w.beginArray();
    for (const StateDelta::Run<T> &run : delta.runs) {
        if (run.from >= 0) {
            w.beginArray();
            w.value(std::int64_t(run.from));
            w.value(std::int64_t(run.count));
            w.endArray();
            continue;
        }
        w.beginArray();
        for (const T &entry : run.added)
            encodeOne(w, entry);
        w.endArray();
    }
    w.endArray();
}

void prefetchEntry(const QString &key, const ScanRecord &record)
{
    const char *start = reinterpret_cast<const char *>(&key);
    const char *end = reinterpret_cast<const char *>(&record + 1);
    for (const char *line = start; line < end; line += 64)
        __builtin_prefetch(line);
}

using Records = QHash<QString, ScanRecord>;

// The records of one stretch of the new table that are not in the old one as they are.
struct RecordsWalk {
    QList<std::pair<QString, ScanRecord>> set;
    // Of those, the ones the old table does not hold at all.
    qsizetype added = 0;
};

// Walks `count` entries of the new table from `from` on (to its end when fewer), and the old one
// alongside from `old`. A table detached by one insert usually keeps its layout, so the two walks
// meet the same keys; where they part, the new key is looked up, and the old walk goes on after
// what was found.
void walkRecords(const Records &before, const Records &after, Records::const_iterator from, qsizetype count,
                 Records::const_iterator old, RecordsWalk *out)
{
    // The entries of a large table lie anywhere in memory: ask for those a few steps ahead of both
    // walks, so that their waits overlap instead of following one another.
    constexpr int ahead = 16;
    auto oldAhead = old;
    auto newAhead = from;
    for (int i = 0; i < ahead; ++i) {
        if (oldAhead != before.cend())
            ++oldAhead;
        if (newAhead != after.cend())
            ++newAhead;
    }
    auto it = from;
    for (qsizetype walked = 0; walked < count && it != after.cend(); ++walked, ++it) {
        if (oldAhead != before.cend()) {
            prefetchEntry(oldAhead.key(), oldAhead.value());
            ++oldAhead;
        }
        if (newAhead != after.cend()) {
            prefetchEntry(newAhead.key(), newAhead.value());
            ++newAhead;
        }
        if (old != before.cend() && same(old.key(), it.key())) {
            if (!same(old.value(), it.value()))
                out->set.append({it.key(), it.value()});
            ++old;
            continue;
        }
        const auto found = before.constFind(it.key());
        if (found == before.cend()) {
            ++out->added;
            out->set.append({it.key(), it.value()});
            continue;
        }
        if (!same(found.value(), it.value()))
            out->set.append({it.key(), it.value()});
        old = std::next(found);
    }
}

// The records as upserts and removals; `alongside` runs on this thread while a large table's walk
// is shared with a second one (both only read).
void recordsBetween(const Records &before, const Records &after, StateDelta *delta, const std::function<void()> &alongside)
{
    if (before.isSharedWith(after)) {
        alongside();
        return;
    }
    RecordsWalk first;
    if (after.size() < (1 << 16)) {
        alongside();
        walkRecords(before, after, after.cbegin(), after.size(), before.cbegin(), &first);
    } else {
        // This thread also does `alongside` (the sounds, about a third of the work): it takes
        // less of the table. The second thread steps to where it starts (reading no entry) on
        // its own.
        const qsizetype split = after.size() * 3 / 10;
        RecordsWalk rest;
        std::thread secondThread([&] {
            const auto middle = std::next(after.cbegin(), split);
            const auto oldMiddle = std::next(before.cbegin(), std::min(split, before.size()));
            walkRecords(before, after, middle, after.size(), oldMiddle, &rest);
        });
        alongside();
        walkRecords(before, after, after.cbegin(), split, before.cbegin(), &first);
        secondThread.join();
        first.set.append(std::move(rest.set));
        first.added += rest.added;
    }
    delta->recordsSet = std::move(first.set);
    // Every old key still there was met once: any more old keys are gone.
    if (before.size() > after.size() - first.added) {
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
    std::optional<std::int64_t> reportsBefore;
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

constexpr std::array<JsonField<DeltaMembers>, 7> deltaFields{
    optionalField<&DeltaMembers::settings, keepElement>("settings"),
    optionalField<&DeltaMembers::itemsBefore, optionalInteger>("itemsBefore"),
    optionalField<&DeltaMembers::items, keepElement>("items"),
    optionalField<&DeltaMembers::records, keepElement>("records"),
    optionalField<&DeltaMembers::removed, keepElement>("removed"),
    optionalField<&DeltaMembers::reportsBefore, optionalInteger>("reportsBefore"),
    optionalField<&DeltaMembers::recentReports, keepElement>("recentReports"),
};

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Runs as encodeRuns() writes them: [from, count] for a stretch of the old list, [entry, …] for new ones.
template <typename T, typename DecodeList>
bool decodeRuns(JsonDecoder &d, DecodeList decodeList, element value, const JsonPath &at, std::optional<std::int64_t> before,
                std::optional<StateDelta::Runs<T>> *out, QString *error)
{
    if (!before || *before < 0)
        return fail(error, QStringLiteral("修改记录缺少原有条目数。"));
    StateDelta::Runs<T> delta;
    delta.before = qsizetype(*before);
    simdjson::dom::array array;
    if (!d.array(value, at, &array))
        return false;
    std::int64_t position = 0;
    for (const element entry : array) {
        const JsonPath here = at.element(position++);
        simdjson::dom::array run;
        if (!d.array(entry, here, &run))
            return false;
        if (run.size() == 0)
            return d.wrongType(here, "非空数组", entry);
        if (!run.at(0).value_unsafe().is_object()) {
            std::int64_t from = 0;
            std::int64_t count = 0;
            if (run.size() != 2 || !d.integer(run.at(0).value_unsafe(), here.element(0), &from)
                || !d.integer(run.at(1).value_unsafe(), here.element(1), &count))
                return false;
            if (from < 0 || count <= 0)
                return fail(error, QStringLiteral("修改记录的范围无效：") + here.text());
            keep(delta.runs, qsizetype(from), qsizetype(count));
            continue;
        }
        QList<T> added;
        if (!decodeList(d, entry, here, &added))
            return false;
        delta.runs.append(StateDelta::Run<T>{-1, added.size(), std::move(added)});
    }
    *out = std::move(delta);
    return true;
}

} // namespace

StateDelta StateDelta::between(const AudioState &before, const AudioState &after)
{
    StateDelta delta;
    if (before.settings != after.settings)
        delta.settings = after.settings;
    // The two large parts, each a walk of a million entries in a large library, side by side.
    recordsBetween(before.records, after.records, &delta,
                   [&] { delta.items = listBetween<SoundsById>(before.items, after.items); });
    delta.recentReports = listBetween<ReportsInTurn>(before.recentReports, after.recentReports);
    return delta;
}

bool StateDelta::applyTo(AudioState &state, QString *error) const
{
    // Everything is checked before anything changes.
    QList<Sound> items;
    if (this->items && !applyRuns(*this->items, state.items, &items, error))
        return false;
    QList<ScanReport> reports;
    if (recentReports && !applyRuns(*recentReports, state.recentReports, &reports, error))
        return false;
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
        state.recentReports = std::move(reports);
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
    if (items)
        encodeRuns(w, "itemsBefore", "items", *items, encodeSound);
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
    if (recentReports)
        encodeRuns(w, "reportsBefore", "recentReports", *recentReports, encodeReport);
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
    QString ownError;
    bool ok = decodeFields(d, reader.root(), root, deltaFields, &members);
    if (ok && members.settings) {
        AudioSettings settings;
        ok = decodeSettings(d, *members.settings, root.child("settings"), &settings);
        delta.settings = settings;
    }
    if (ok && members.items)
        ok = decodeRuns<Sound>(d, decodeList<decodeSound, Sound>, *members.items, root.child("items"), members.itemsBefore,
                               &delta.items, &ownError);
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
    if (ok && members.recentReports)
        ok = decodeRuns<ScanReport>(d, decodeReports, *members.recentReports, root.child("recentReports"),
                                    members.reportsBefore, &delta.recentReports, &ownError);
    if (!ok) {
        if (error)
            *error = ownError.isEmpty() ? d.error() : ownError;
        return std::nullopt;
    }
    return delta;
}
