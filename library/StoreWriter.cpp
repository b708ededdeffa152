#include "StoreWriter.h"

#include "StateDelta.h"
#include "StateFile.h"

#include <utility>

StoreWriter::StoreWriter(QString store)
    : m_store(std::move(store))
    , m_journalPath(StoreJournal::pathOf(m_store))
{
}

void StoreWriter::resume(const QString &generation, qint64 libraryBytes, const StoreJournal::Replay *journal, bool libraryIsState)
{
    m_generation = generation;
    m_libraryBytes = libraryBytes;
    m_libraryIsState = libraryIsState;
    m_journal.close();
    if (journal && !generation.isEmpty())
        m_journal.resume(m_journalPath, generation, journal->validLength, journal->changes, journal->droppedBytes() > 0);
}

StorePosition StoreWriter::position() const
{
    return StorePosition{m_generation, m_journal.usable() ? m_journal.length() : 0};
}

StoreWriter::Outcome StoreWriter::outcome(std::optional<QString> failure, qint64 bytes, bool folded) const
{
    return Outcome{std::move(failure), bytes, folded, position(), m_journal.holdsAnything()};
}

StoreWriter::Outcome StoreWriter::write(const AudioState &before, const AudioState &after)
{
    if (m_journal.usable() && !m_journal.inPlace()) {
        // Whatever happened to the files, the state in force is written whole where they belong.
        m_journal.close();
        m_libraryIsState = false;
    }
    if (!m_journal.usable()) {
        // A journal can start afresh only on a library.json that holds the state in force; after a
        // failed cut-back, a journal that could not be read, or a library.json of no generation,
        // the state is written whole.
        if (!m_libraryIsState || m_generation.isEmpty() || m_journal.startEmpty(m_journalPath, m_generation))
            return fold(after);
    }
    const StateDelta delta = StateDelta::between(before, after);
    if (delta.isEmpty())
        return outcome(std::nullopt, 0, false);
    QString error;
    const QByteArray text = delta.encode(&error);
    if (text.isEmpty())
        return outcome(error, 0, false);
    if (text.size() > m_limits.wholeAboveBytes && double(text.size()) > m_limits.wholeAboveShare * double(m_libraryBytes))
        return fold(after);
    if (std::optional<QString> failure = m_journal.append(StoreJournal::Kind::change, text))
        return outcome(failure, 0, false);
    m_libraryIsState = false;
    return outcome(std::nullopt, qint64(text.size()) + 9, false);
}

StoreWriter::Outcome StoreWriter::fold(const AudioState &state)
{
    const QString generation = StoreJournal::newGeneration();
    // Should the process end between the new library.json and its new journal, the old journal
    // then says that it went into this library.json, and is not taken for lost changes.
    if (m_journal.holdsAnything())
        m_journal.append(StoreJournal::Kind::folded, generation.toUtf8());
    qint64 bytes = 0;
    if (std::optional<QString> failure = StateFile::write(m_store, state, generation, &bytes))
        return outcome(failure, 0, false);
    m_generation = generation;
    m_libraryBytes = bytes;
    m_libraryIsState = true;
    // Without a new journal the next change folds again (write() tries to start one first).
    m_journal.startEmpty(m_journalPath, generation);
    return outcome(std::nullopt, bytes, true);
}
