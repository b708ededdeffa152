#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A classification rule: a category and up to five conditions on a file.
// An absent and an empty condition list both set no condition.
struct ScanRule {
    std::optional<QString> label;
    QString category;
    std::optional<QStringList> extensions;
    std::optional<QStringList> nameContains;
    std::optional<QStringList> metadataContains;
    std::optional<QStringList> finderTags;
    std::optional<QStringList> existingCategories;
    std::optional<QStringList> addTags;

    // `extension` is lower case without the dot; `name` is the file name with its extension.
    bool matches(const QString &extension, const QString &name, const QString &metadata,
                 const QStringList &tags, const QString &previous) const;

    // The text the rule editor's example button loads.
    static const QString exampleJSON;

    bool operator==(const ScanRule &) const = default;
};

// The outcome of validating an edited rule text: the rules, or the message of the first problem.
struct RuleValidation {
    std::optional<QList<ScanRule>> rules;
    QString message;
};

RuleValidation validateRules(const QString &text, const QStringList &categoryNames);

// The rules as editor text: a pretty-printed array, keys sorted, slashes not escaped ("[]" on failure).
QString renderRules(const QList<ScanRule> &rules);
