#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// The browser search's index tables for one list of items, made ahead of the first search: the
// state snapshot stores them, and a start from it hands them to the search, which then indexes a
// million names without folding one (SearchIndex). Every pointer views memory that stays where it
// is for the rest of the run (the snapshot's mapping); the groups and folders are small lists.
struct SearchTables {
    static constexpr uint32_t noFolder = UINT32_MAX;

    struct Group {
        QString source;
        QString category;
        QStringList tags;
    };

    qsizetype count = 0;                 // items
    // The folded names (FoldedText) one after another, followed by FoldedText::padding units;
    // where each begins, one entry more for the end; each name's signature, one array a part.
    const char16_t *units = nullptr;
    qsizetype unitCount = 0;             // with the padding
    const uint32_t *starts = nullptr;
    const uint64_t *ascii = nullptr;
    const uint64_t *others = nullptr;
    const uint64_t *pairs = nullptr;
    // Each item's group: the items sharing source, category and tags.
    const uint32_t *group = nullptr;
    QList<Group> groups;
    // Each item's folder as a number into `folders`; noFolder when it is unknown.
    const uint32_t *folder = nullptr;
    QStringList folders;
};
