#include "Appearance.h"
#include "ApplicationIdentity.h"
#include "CatalogCheck.h"
#include "CheckLauncher.h"
#include "Controller.h"
#include "Fonts.h"
#include "QtTranslations.h"
#include "Resources.h"
#include "RunMode.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "StateCoding.h"
#include "AudioLibrary.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QIcon>
#include <cstdio>
#include <memory>

namespace {

// Qt's messages in the check modes: the sound server or the window system missing is no news
// there. Only a fatal message, which ends the process, still says why.
void checkModeMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "quorl: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (RunMode::silencesMessages(arguments))
        qInstallMessageHandler(checkModeMessage);

    // Every mode needs the catalog; without a valid one nothing starts.
    const QString location = catalogPath();
    QString error;
    const std::optional<Catalog> catalog = loadCatalog(location, &error);
    if (!catalog) {
        std::fprintf(stderr, "quorl: cannot use the sound catalog %s: %s\n", qPrintable(location), qPrintable(error));
        return 1;
    }

    if (RunMode::catalogCheck(arguments)) {
        return runCatalogCheck(*catalog);
    }

    QApplication app(argc, argv);
    ApplicationIdentity::apply();
    // The running program shows the same artwork the desktop entry names.
    QApplication::setWindowIcon(QIcon(resourceDirectory() + QStringLiteral("/quorl.png")));
    installQtTranslations(app);

    // The window checks use their own stores or only read: they run beside an open window.
    // A check ended by a signal keeps the signal's default end, so it never reads as passed.
    const CheckLauncher checks(arguments);
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<TerminationSignals> terminationSignals;
    if (!checks.checkRequested()) {
        // A logout's SIGTERM, Ctrl+C and a closed terminal end the program as Ctrl+Q does: the
        // event loop ends, and the library writes every change still queued as it is destroyed.
        terminationSignals = std::make_unique<TerminationSignals>();
        QObject::connect(terminationSignals.get(), &TerminationSignals::received, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const QString store = AudioLibrary::storePath();
        instance = std::make_unique<SingleInstance>(store, runtime.isEmpty() ? QFileInfo(store).path() : runtime);
        if (instance->claim() == SingleInstance::Role::secondary)
            return 0;
    }

    Fonts::installApplicationFont();
    Appearance::shared();

    Controller controller(*catalog, arguments, checks.storage());
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::activationRequested, &controller, &Controller::bringToFront);
    controller.start();
    checks.startWhenIdle(controller.browser());
    return app.exec();
}
