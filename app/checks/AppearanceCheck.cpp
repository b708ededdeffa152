#include "AppearanceCheck.h"

#include "Appearance.h"
#include "AudioLibrary.h"
#include "AudioPlayer.h"
#include "BrowserWindow.h"
#include "CheckMath.h"
#include "Resources.h"
#include "ScriptedCheck.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int stepDelayMs = 150;

// The appearance each step asks for; empty is the system setting.
const QString stepAppearances[] = {lightAppearanceName, darkAppearanceName, lightAppearanceName, QString()};
constexpr int stepCount = 4;

// The largest bitmap an icon offers; an icon without any gives a null image.
QImage bitmapOf(const QIcon &icon)
{
    if (icon.isNull())
        return {};
    QSize size(128, 128);
    for (const QSize &available : icon.availableSizes()) {
        if (available.width() * available.height() > size.width() * size.height())
            size = available;
    }
    return icon.pixmap(size).toImage();
}

QJsonArray jsonArray(const QList<int> &samples)
{
    QJsonArray array;
    for (int sample : samples)
        array.append(sample);
    return array;
}

// The launcher entry shipped with the application: its Icon value names the application icon
// (the bundle's CFBundleIconFile on other systems). Empty when there is no entry or no value.
QString launcherIconName()
{
    const QDir resources(resourceDirectory());
    const QStringList entries = resources.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    if (entries.isEmpty())
        return {};
    QSettings entry(resources.filePath(entries.constFirst()), QSettings::IniFormat);
    const QVariant icon = entry.value(QStringLiteral("Desktop Entry/Icon"));
    return icon.userType() == QMetaType::QString ? icon.toString() : QString();
}

// The icon image named by the launcher entry, looked up among the application's resources.
QImage launcherIconImage(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QDir resources(resourceDirectory());
    QStringList candidates{name};
    if (QFileInfo(name).suffix().isEmpty())
        candidates << name + QStringLiteral(".png") << name + QStringLiteral(".svg");
    for (const QString &candidate : candidates) {
        const QString path = QFileInfo(candidate).isAbsolute() ? candidate : resources.filePath(candidate);
        if (!QFileInfo(path).isFile())
            continue;
        QImageReader reader(path);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return {};
}

// Installed, the resources are <prefix>/share/quorl and the program's theme icons lie in
// <prefix>/share/icons; in the build tree there is no such folder. Empty when not installed.
QString installedIconFolder()
{
    const QFileInfo resources(resourceDirectory());
    const QDir share = resources.dir();
    if (resources.fileName() != QLatin1String("quorl") || share.dirName() != QLatin1String("share"))
        return {};
    return QDir::cleanPath(share.absoluteFilePath(QStringLiteral("icons")));
}

// Where a desktop looks for theme icons: the program's own prefix, ~/.icons, then the icons
// folder of every XDG data folder (data home first), then whatever Qt already searched.
QStringList iconThemeFolders()
{
    QStringList folders;
    const QString installed = installedIconFolder();
    if (!installed.isEmpty())
        folders << installed;
    folders << QDir::homePath() + QStringLiteral("/.icons");
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/icons");
    folders << QIcon::themeSearchPaths();
    folders.removeDuplicates();
    return folders;
}

// The named icon as the desktop's icon theme has it. Without a platform theme (offscreen, a
// bare window manager) Qt knows no theme and no search folders, so for this one look-up it
// searches the folders above in the current theme, or in hicolor, the theme every desktop
// falls back to. The pixmaps are copied out before Qt's own settings are put back: a theme
// icon looks itself up again whenever the theme changes.
QIcon themeIcon(const QString &name)
{
    const QString savedName = QIcon::themeName();
    const QStringList savedFolders = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(iconThemeFolders());
    if (savedName.isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));

    QIcon found;
    const QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull()) {
        QList<QSize> sizes = themed.availableSizes();
        if (sizes.isEmpty())
            sizes << QSize(128, 128);
        for (const QSize &size : sizes) {
            const QPixmap pixmap = themed.pixmap(size);
            if (!pixmap.isNull())
                found.addPixmap(pixmap);
        }
    }

    QIcon::setThemeName(savedName);
    QIcon::setThemeSearchPaths(savedFolders);
    return found;
}

// What the desktop shows for the launcher entry: an absolute Icon path is the file itself,
// a name is looked up in the icon themes. Nothing when the desktop would find nothing.
QIcon workspaceIcon(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    const QIcon themed = themeIcon(name);
    if (!themed.isNull())
        return themed;
    // Desktops fall back to the shared pixmaps folders when no icon theme has the name.
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char *extension : {".png", ".svg", ".xpm"}) {
            const QString path = data + QStringLiteral("/pixmaps/") + name + QLatin1String(extension);
            if (QFileInfo(path).isFile())
                return QIcon(path);
        }
    }
    return {};
}

QString themeName(InterfaceTheme theme)
{
    return rawValue(theme);
}

QString replacedExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return path + QLatin1Char('.') + extension;
    return path.left(path.size() - suffix.size()) + extension;
}

} // namespace

void AppearanceCheck::start(BrowserWindow &browser, const QString &reportPath)
{
    auto *check = new AppearanceCheck(browser, reportPath);
    check->begin();
}

AppearanceCheck::AppearanceCheck(BrowserWindow &browser, const QString &reportPath)
    : QObject(&browser), m_browser(&browser), m_reportPath(reportPath)
{
}

void AppearanceCheck::begin()
{
    BrowserWindow &browser = *m_browser;
    Appearance &appearance = Appearance::shared();
    QWidget *window = browser.window();

    m_report.insert("noProductionAppearanceOverride",
                    appearance.applicationOverride().isEmpty() && Appearance::windowOverride(window).isEmpty());
    m_report.insert("startupTheme", themeName(appearance.applicationTheme()));
    m_report.insert("windowTitle", window ? window->windowTitle() : QString());
    m_report.insert("applicationName", QGuiApplication::applicationDisplayName());

    // The application icon, the desktop's icon for the launcher entry and the running window's icon.
    m_artworkAtStart = CheckMath::iconSamples(bitmapOf(QGuiApplication::windowIcon()));
    const QString iconName = launcherIconName();
    m_workspaceSamples = CheckMath::iconSamples(bitmapOf(workspaceIcon(iconName)));
    const QIcon running = window ? window->windowIcon() : QIcon();
    const QList<int> runningSamples = CheckMath::iconSamples(bitmapOf(running));
    m_report.insert("appKitArtwork", jsonArray(m_artworkAtStart));
    m_report.insert("workspaceIcon", jsonArray(m_workspaceSamples));
    m_report.insert("runningIcon", jsonArray(runningSamples));
    m_report.insert("startupDockMatches", CheckMath::matches(runningSamples, m_workspaceSamples));

    const QImage bundleIcon = launcherIconImage(iconName);
    m_report.insert("bundleIconValid", !bundleIcon.isNull());
    m_report.insert("bundleIcon", jsonArray(CheckMath::iconSamples(bundleIcon)));
    // Nothing here draws into a dock or task bar entry of its own.
    m_report.insert("usesSystemDockTile", true);

    if (!running.isNull())
        bitmapOf(running).save(replacedExtension(m_reportPath, QStringLiteral("png")), "PNG");

    m_report.insert("audioItems", qint64(browser.library().state().items.size()));

    browser.setQuery(QStringLiteral("Whoosh 1"));
    m_searchMatches = browser.visibleSounds().size();
    m_report.insert("searchMatches", m_searchMatches);
    if (m_searchMatches > 0)
        browser.selectRow(0);

    if (browser.selected())
        m_selectedId = browser.selected()->id;
    m_favorites = browser.favorites();
    const std::unique_ptr<QMimeData> dragged(browser.dragItem(0));
    m_report.insert("dragFileURL", ScriptedCheck::carriesFileURL(dragged.get()));

    if (browser.selected()) {
        std::unique_ptr<AudioPlayer> player = AudioPlayer::create(browser.selected()->existingPath());
        if (player) {
            player->setVolume(0);
            player->setNumberOfLoops(-1);
        }
        browser.adoptPlayer(std::move(player));
        browser.pressPlay();
    }
    m_player = browser.player();

    appearance.setApplicationOverride(stepAppearances[0]);
    QTimer::singleShot(stepDelayMs, this, [this] { advance(0); });
}

void AppearanceCheck::advance(int index)
{
    if (!m_browser)
        return;
    BrowserWindow &browser = *m_browser;
    Appearance &appearance = Appearance::shared();
    QWidget *window = browser.window();

    const QString &requested = stepAppearances[index];
    QJsonObject step;
    step.insert("requested", requested.isEmpty() ? QStringLiteral("System") : requested);
    step.insert("appTheme", themeName(appearance.applicationTheme()));
    step.insert("windowTheme", themeName(themeFor(browser.content())));
    const std::optional<InterfaceTheme> rendered = browser.appliedTheme();
    step.insert("renderedTheme", rendered ? themeName(*rendered) : QStringLiteral("unset"));

    const QList<int> dockSamples = CheckMath::iconSamples(bitmapOf(window ? window->windowIcon() : QIcon()));
    step.insert("dockMatches", CheckMath::matches(dockSamples, m_workspaceSamples));
    step.insert("appKitArtworkUnchanged",
                CheckMath::matches(CheckMath::iconSamples(bitmapOf(QGuiApplication::windowIcon())), m_artworkAtStart));
    step.insert("dockSamples", jsonArray(dockSamples));

    const std::optional<Sound> &selected = browser.selected();
    step.insert("selectionAndSearchPreserved",
                m_selectedId.has_value() && selected && selected->id == *m_selectedId
                    && browser.visibleSounds().size() == m_searchMatches
                    && browser.query() == QStringLiteral("Whoosh 1"));
    step.insert("favoritesPreserved", browser.favorites() == m_favorites);
    step.insert("playingSameAudio", m_player && browser.player() == m_player && browser.player()->isPlaying());
    m_steps.append(step);

    if (index + 1 == stepCount) {
        m_report.insert("steps", m_steps);
        ScriptedCheck::writeReport(m_reportPath, m_report);
        if (AudioPlayer *player = browser.player())
            player->stop();
        ScriptedCheck::terminate();
        return;
    }
    appearance.setApplicationOverride(stepAppearances[index + 1]);
    QTimer::singleShot(stepDelayMs, this, [this, index] { advance(index + 1); });
}
