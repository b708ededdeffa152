#pragma once

#include "ScanRule.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The classification of one file: its base category, the first rule that matches it, and the tags
// and report note that follow. A function of values: the scanner does the file work (stamps,
// digests, metadata) and hands in what it found.
struct Classification {
    // What is known of the file before the rules are applied.
    struct Input {
        QString extension;  // lower case, without the dot
        QString name;       // the file name with its extension
        QStringList finderTags;
        // The base category comes from the first of these that is there.
        std::optional<QString> rememberedCategory;  // kept in the file's scan record
        std::optional<QString> ownCategory;         // the category of the sound that holds the file
        QString inferredCategory;                   // guessed from the file name and folder
        // The word of the name or folder that decided the guess where the file-name keyword table
        // found nothing; empty when the table decided or nothing did.
        QString inferredBy;
        // The previous result: the holding sound's tags, and those of them the record says were derived.
        QStringList ownTags;
        std::optional<QStringList> previousDerived;
    };

    QString base;
    QString category;
    QStringList tags;         // the sound's: kept and derived together, sorted, no repeats
    QStringList derivedTags;  // the record's: from the deciding rule and the Finder tags, sorted
    QString note;             // the report note of an added or updated file

    // `metadata` yields the file's metadata text; it is asked at most once, and only when a rule
    // that looks at metadata is tried.
    static Classification decide(const Input &input, const QList<ScanRule> &rules,
                                 const std::function<QString()> &metadata);
    // Whether any of the rules looks at metadata, so that `decide` may ask for it.
    static bool readsMetadata(const QList<ScanRule> &rules);

    bool operator==(const Classification &) const = default;
};
