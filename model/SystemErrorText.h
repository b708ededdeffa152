#pragma once

#include <QString>

// The text shown for a failed system call. The common causes a user can act on (a full disk, a
// quota, missing permission, a read-only file system, a failing disk, a path that is missing or
// is not a folder) get our own Chinese texts, so a report or warning never mixes in the English
// that strerror gives under C or English locales; rare causes keep the system's description.
// Thread-safe: the scanner and the writer thread call it.
QString systemErrorText(int errorNumber);
