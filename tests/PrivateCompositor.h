#pragma once

#include <QProcess>
#include <QString>
#include <memory>

// A Wayland compositor of the test's own: weston with its socket in a private runtime folder,
// so the windows it shows never meet the user's session. Headless, it has outputs but no seat
// (no pointer, no keyboard, hence no clipboard or drag); nested in a private X server (Xvfb) it
// has the pointer and keyboard of a desktop.
class PrivateCompositor {
public:
    enum class Backend { Headless, NestedInX };

    // `runtimeFolder` is the clients' XDG_RUNTIME_DIR: it must exist and be private.
    PrivateCompositor(const QString &runtimeFolder, Backend backend);
    ~PrivateCompositor();

    PrivateCompositor(const PrivateCompositor &) = delete;
    PrivateCompositor &operator=(const PrivateCompositor &) = delete;

    // Whether this machine has the programs (weston, weston-info, and Xvfb when nested).
    static bool available(Backend backend);
    static QString backendName(Backend backend);
    // Whether clients get a seat on this backend.
    static bool hasSeat(Backend backend) { return backend == Backend::NestedInX; }

    // Starts the compositor and waits until it offers a shell; false with the reason otherwise.
    bool start(QString *error = nullptr);
    void stop();

    // The clients' WAYLAND_DISPLAY: a socket name in the runtime folder.
    QString socketName() const { return QStringLiteral("quorl-wayland"); }

private:
    bool startX(QString *error);
    bool offersShell() const;

    QString runtime;
    Backend backend;
    QString xDisplay;
    std::unique_ptr<QProcess> xServer;
    std::unique_ptr<QProcess> weston;
};
