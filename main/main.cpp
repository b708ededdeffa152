/*
 * Reads the arguments and the catalog, then either runs the catalog check and returns its result
 * or starts the window and its event loop. The check comes before the QApplication is created, so
 * that mode never reaches the graphical setup.
 */
#include "Appearance.h"
#include "CatalogCheck.h"
#include "Controller.h"
#include "Fonts.h"
#include "Resources.h"
#include "RunMode.h"
#include "StateCoding.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

int main(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 because argv[0] is the program itself.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // Every mode needs the catalog; without a valid one nothing starts.
    const QString location = catalogURL();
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
    QApplication::setApplicationName(QStringLiteral("Quorl"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorl"));
    QApplication::setDesktopFileName(QStringLiteral("app.kelvarion.bramvault"));
    // The running program shows the same artwork the desktop entry names.
    QApplication::setWindowIcon(QIcon(resourceDirectory() + QStringLiteral("/quorl.png")));
    // Done once the application object exists and before the controller is built.
    Fonts::installApplicationFont();
    Appearance::shared();

    // Declared after app, so it is destroyed before the application object.
    Controller controller(*catalog, arguments);
    controller.applicationDidFinishLaunching();
    return app.exec();
}
