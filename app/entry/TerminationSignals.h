#pragma once

#include <QObject>
#include <vector>

class QSocketNotifier;

// SIGTERM (a desktop logout, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// went away) arrive on the main thread as the `received` signal, so that the program can end
// the way Ctrl+Q ends it, writing every change still queued. The handler only writes the
// signal's number into a pipe (all a signal handler may safely do); a QSocketNotifier reads it
// from the event loop. A signal that comes before the event loop runs waits in the pipe.
// Each handler serves once: the same signal again ends the process at once, so a second Ctrl+C
// still stops a program that is slow to quit (a kill never leaves a torn library.json).
// A signal the program was started with ignored (`nohup` ignores SIGHUP) stays ignored.
// One object per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Gives the signals their default action back.
    ~TerminationSignals() override;

    // The handlers are in place (a pipe could be made).
    bool installed() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
    std::vector<int> m_installed;
};
