#pragma once

#include <QString>
#include <QStringList>

// One playable item: a catalog sound or a scanned file. A plain value.
struct Sound {
    QString id;
    QString name;
    QString path;
    QString source;
    QString category;
    QStringList tags;
    QStringList alternates;

    // `path` followed by `alternates`.
    QStringList paths() const;
    // The first of `paths()` at which a file-system object exists, else `path`.
    // Asked of the file system every time; nothing is cached.
    QString url() const;

    bool operator==(const Sound &) const = default;
};

// Its members are all relocatable: a list of sounds grows by moving bytes, so a large library's
// list is reallocated in place rather than copied to a second block of the same size.
Q_DECLARE_TYPEINFO(Sound, Q_RELOCATABLE_TYPE);
