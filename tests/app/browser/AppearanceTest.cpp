#include "Appearance.h"
#include "BramvaultSearchField.h"
#include "BrowserFixture.h"
#include "BrowserTable.h"
#include "Surface.h"

#include <QTest>

namespace {

class FollowsSystem : public BrowserFixture {
protected:
    void TearDown() override
    {
        // The shared object outlives each test, so an override or theme left here would reach the
        // tests that follow.
        Appearance::shared().setApplicationOverride({});
        Appearance::shared().setSystemThemeForTesting(std::nullopt);
        BrowserFixture::TearDown();
    }
};

TEST_F(FollowsSystem, SystemSwitchRecoloursTheRunningWindowOnce)
{
    // Starts from a known light look, applied in full, so that the switch to dark below is a real
    // change whatever the desktop uses.
    Appearance::shared().setSystemThemeForTesting(InterfaceTheme::light);
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->appearance().appliedTheme(), InterfaceTheme::light);

    int surfaceReports = 0;
    // The window's own connection schedules the update; this one counts the reports.
    QObject::connect(views().content, &Surface::paletteMayHaveChanged, [&] { ++surfaceReports; });
    Appearance::shared().setSystemThemeForTesting(InterfaceTheme::dark);
    // Several notices in one turn of the event loop make one pending update.
    EXPECT_TRUE(controller->appearance().appearanceUpdatePending());
    // The update waits for the event loop: pending before this call, applied after it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->appearance().appearanceUpdatePending());
    EXPECT_EQ(controller->appearance().appliedTheme(), InterfaceTheme::dark);
    // Exactly one report shows that the switch did not recolour the surface repeatedly.
    EXPECT_EQ(surfaceReports, 1);
    EXPECT_EQ(themeFor(views().results), InterfaceTheme::dark);
    EXPECT_EQ(views().window->palette().color(QPalette::Window), Palette::canvas.resolve(InterfaceTheme::dark));
    EXPECT_EQ(views().search->selectionFill(), Palette::searchSelectionFill.resolve(InterfaceTheme::dark));
    EXPECT_EQ(views().search->selectionText(), Palette::searchSelectionText.resolve(InterfaceTheme::dark));
}

TEST_F(FollowsSystem, OverridesWinOverTheSystem)
{
    Appearance::shared().setSystemThemeForTesting(InterfaceTheme::dark);
    // System and application now disagree, so each result below tells which level decided: light
    // comes from the application, dark from the window or the system.
    Appearance::shared().setApplicationOverride(lightAppearanceName);
    EXPECT_EQ(themeFor(views().search), InterfaceTheme::light);
    Appearance::shared().setWindowOverride(views().window, darkAppearanceName);
    EXPECT_EQ(themeFor(views().search), InterfaceTheme::dark);
    EXPECT_EQ(views().search->selectionFill(), Palette::searchSelectionFill.resolve(InterfaceTheme::dark));
    // An unknown name is no override: the application's look applies again.
    Appearance::shared().setWindowOverride(views().window, QStringLiteral("NSAppearanceNameVibrantDark"));
    EXPECT_EQ(themeFor(views().search), InterfaceTheme::light);
    // With the application's override gone, the dark system theme set at the start shows through
    // again.
    Appearance::shared().setApplicationOverride({});
    EXPECT_EQ(Appearance::shared().applicationTheme(), InterfaceTheme::dark);
}

} // namespace
