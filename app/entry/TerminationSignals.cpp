#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kHandled[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler reaches them through globals, as a handler has no other way.
int g_readEnd = -1;
int g_writeEnd = -1;

extern "C" void writeSignalNumber(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: with the pipe full, the signals already in it say the same thing.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    int ends[2];
    if (g_readEnd >= 0 || ::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: system calls on other threads carry on rather than fail with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signalNumber : kHandled) {
        // A signal ignored from the start stays ignored: `nohup quorl` must outlive its terminal.
        struct sigaction before {};
        if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
        m_installed.push_back(signalNumber);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (const int signalNumber : m_installed)
        std::signal(signalNumber, SIG_DFL);
    ::close(g_readEnd);
    ::close(g_writeEnd);
    g_readEnd = g_writeEnd = -1;
}

void TerminationSignals::drain()
{
    unsigned char numbers[64];
    ssize_t count;
    while ((count = ::read(g_readEnd, numbers, sizeof numbers)) > 0 || (count < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}
