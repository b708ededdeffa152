/*
 * Settles a file's category, tags and report note from the values handed in, keeping no state
 * between calls. The base category comes first because rules are matched against it. The deciding
 * rule, if there is one, then shapes the category, the derived tags and the note.
 */
#include "Classification.h"

#include "CodePoints.h"

#include <QSet>

#include <algorithm>

namespace {

bool needsMetadata(const ScanRule &rule)
{
    return rule.metadataContains && !rule.metadataContains->isEmpty();
}

} // namespace

bool Classification::readsMetadata(const QList<ScanRule> &rules)
{
    return std::any_of(rules.cbegin(), rules.cend(), needsMetadata);
}

Classification Classification::decide(const Input &input, const QList<ScanRule> &rules,
                                      const std::function<QString()> &metadata)
{
    Classification out;
    // The remembered base outranks the sound's own category, which may be a rule's result and
    // would otherwise become the next base.
    out.base = input.rememberedCategory ? *input.rememberedCategory
               : input.ownCategory      ? *input.ownCategory
                                        : input.inferredCategory;

    // Reading metadata opens the file; most rule sets never need it.
    std::optional<QString> metadataText;
    const ScanRule *rule = nullptr;
    for (const ScanRule &candidate : rules) {
        // An unset optional means not asked yet, so metadata that comes back empty is not fetched
        // again.
        if (needsMetadata(candidate) && !metadataText)
            metadataText = metadata();
        if (candidate.matches(input.extension, input.name, metadataText.value_or(QString()), input.finderTags,
                              out.base)) {
            rule = &candidate;
            break;
        }
    }
    out.category = rule ? rule->category : out.base;

    // Tags the previous classification derived are derived afresh; the others were given by hand and stay.
    QSet<QString> oldDerived;
    if (input.previousDerived)
        oldDerived = QSet<QString>(input.previousDerived->cbegin(), input.previousDerived->cend());
    QStringList kept;
    for (const QString &tag : input.ownTags) {
        // With own tags a and b, and b derived before, only a is kept; b returns only if derived
        // again.
        if (!oldDerived.contains(tag))
            kept.append(tag);
    }
    QStringList derived;
    if (rule && rule->addTags)
        derived += *rule->addTags;
    derived += input.finderTags;
    // A kept tag listed as derived would be dropped by the next pass once nothing derives it.
    derived.removeIf([&](const QString &tag) { return kept.contains(tag); });
    out.derivedTags = CodePoints::sortedUnique(derived);
    out.tags = CodePoints::sortedUnique(kept + out.derivedTags);

    out.note = out.category;
    // A matching rule, even without a label, keeps the guess's word out of the note.
    if (rule && rule->label)
        out.note += QStringLiteral(" · ") + *rule->label;
    else if (!rule && !input.rememberedCategory && !input.ownCategory && !input.inferredBy.isEmpty())
        out.note += QStringLiteral(" · 按“") + input.inferredBy + QStringLiteral("”归类");
    return out;
}
