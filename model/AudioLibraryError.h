/*
 * A small value that pairs an error kind with a message. The constructor is private, so new errors
 * come from the named factories.
 */
#pragma once

#include <QString>

// The library's error type; its description is the text shown to the user.
class AudioLibraryError {
public:
    enum class Kind { invalidRules, busyFile, unsupportedAudio, watchUnavailable };

    // The only factory that takes a message; the others leave it empty, since description() has
    // fixed text for them.
    static AudioLibraryError invalidRules(const QString &message) { return {Kind::invalidRules, message}; }
    static AudioLibraryError busyFile() { return {Kind::busyFile, {}}; }
    static AudioLibraryError unsupportedAudio() { return {Kind::unsupportedAudio, {}}; }
    static AudioLibraryError watchUnavailable() { return {Kind::watchUnavailable, {}}; }

    Kind kind() const { return m_kind; }
    QString description() const;

private:
    AudioLibraryError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};
