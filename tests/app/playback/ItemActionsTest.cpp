/*
 * Drives the favourite, copy and drag actions on sounds in the results list and checks what each
 * leaves behind in the widgets, the results model, the clipboard and QSettings. The favourite and
 * copy actions take no argument and work on the selected row, so the tests call selectRow() first.
 * Persistence is checked twice over: by reading the settings directly, and by calling launch() and
 * asking the browser again.
 */
#include "ActionButton.h"
#include "Appearance.h"
#include "BramvaultSearchField.h"
#include "BrowserTable.h"
#include "ResultsModel.h"
#include "TruncatingLabel.h"
#include "../browser/BrowserFixture.h"

#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QSettings>

namespace {

using ItemActions = BrowserFixture;

// Reads the settings directly instead of asking the browser, so a favourite held only in memory
// would show up as a mismatch. Returning a set makes the comparison ignore stored order, and a
// missing key gives an empty set.
QSet<QString> storedFavorites()
{
    const QStringList ids = QSettings(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault"))
                                .value(QStringLiteral("favorites"))
                                .toStringList();
    return QSet<QString>(ids.cbegin(), ids.cend());
}

TEST_F(ItemActions, FavouriteSurvivesARestart)
{
    views().results->selectRow(2);
    controller->actions().toggleFavorite();
    views().results->selectRow(0);
    controller->actions().toggleFavorite();
    // Row 2 is riser-1 and row 0 is whoosh-1.
    EXPECT_EQ(browser().favorites(), QSet<QString>({"riser-1", "whoosh-1"}));
    EXPECT_EQ(storedFavorites(), QSet<QString>({"riser-1", "whoosh-1"}));
    // Row 0 is still selected and was just marked, so the button offers the reverse action.
    EXPECT_EQ(views().favoriteButton->text(), "取消收藏");
    EXPECT_EQ(views().favoriteButton->symbol(), "star.fill");
    // The list keeps its order and marks the row.
    EXPECT_EQ(browser().visibleSounds().size(), 4);
    EXPECT_EQ(resultCell(0, ResultsModel::star).text, "★");
    EXPECT_EQ(resultCell(1, ResultsModel::star).text, "");

    launch();
    EXPECT_EQ(browser().favorites(), QSet<QString>({"riser-1", "whoosh-1"}));
    EXPECT_EQ(sectionCell(1).count, "2");
}

// One entry is a case of its own: QSettings' INI format reads a one-element string list back as a
// plain string, which must still load as one favourite.
TEST_F(ItemActions, SingleFavouriteSurvivesARestart)
{
    views().results->selectRow(1);
    controller->actions().toggleFavorite();
    launch();
    EXPECT_EQ(browser().favorites(), QSet<QString>({"steps-1"}));
}

TEST_F(ItemActions, TogglingTwiceRestoresTheStoredList)
{
    views().results->selectRow(0);
    controller->actions().toggleFavorite();
    views().results->selectRow(1);
    // The snapshot already holds row 0's sound, so a toggle that wiped or rewrote the whole list
    // would not match it.
    const QSet<QString> before = storedFavorites();
    controller->actions().toggleFavorite();
    controller->actions().toggleFavorite();
    EXPECT_EQ(storedFavorites(), before);
    EXPECT_EQ(browser().favorites(), before);
    EXPECT_EQ(views().favoriteButton->text(), "收藏");
}

TEST_F(ItemActions, UnmarkingTheLastFavouriteEmptiesTheFavouritesSection)
{
    views().results->selectRow(1);
    controller->actions().toggleFavorite();
    views().sidebar->selectRow(1);
    ASSERT_EQ(browser().visibleSounds().size(), 1);
    // The favourites section lists only the marked sound, so what was row 1 is now row 0.
    views().results->selectRow(0);
    controller->actions().toggleFavorite();
    EXPECT_TRUE(browser().visibleSounds().isEmpty());
    EXPECT_EQ(views().count->text(), "无匹配项");
    EXPECT_EQ(sectionCell(1).count, "0");
    EXPECT_TRUE(storedFavorites().isEmpty());
}

TEST_F(ItemActions, StoredValueThatIsNotAListOfStringsMeansNoFavourites)
{
    QSettings(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault"))
        .setValue(QStringLiteral("favorites"), 42);
    // The number has to be stored before this call, so that the relaunched browser is the one that
    // meets it.
    launch();
    EXPECT_TRUE(browser().favorites().isEmpty());
}

TEST_F(ItemActions, DraggedRowIsExactlyOneFileURL)
{
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<QMimeData> item(browser().dragItem(1));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->formats(), QStringList({"text/uri-list"}));
    ASSERT_EQ(item->urls().size(), 1);
    EXPECT_TRUE(item->urls().constFirst().isLocalFile());
    EXPECT_EQ(item->urls().constFirst().toLocalFile(), catalog.items.at(1).path);

    // Through the model, as the view asks when a drag starts.
    std::unique_ptr<QMimeData> viaModel(controller->resultsModel().mimeData(
        {controller->resultsModel().index(1, 0), controller->resultsModel().index(1, 1)}));
    // The two indexes are cells of the same row, and must still give one URL rather than one per
    // column.
    ASSERT_TRUE(viaModel);
    EXPECT_EQ(viaModel->urls(), item->urls());
    EXPECT_EQ(controller->resultsModel().supportedDragActions(), Qt::CopyAction);

    // Sections are not dragged.
    EXPECT_FALSE(views().sidebar->dragEnabled());
    // With four sounds the valid rows are 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(std::unique_ptr<QMimeData>(browser().dragItem(4)), nullptr);
    EXPECT_EQ(std::unique_ptr<QMimeData>(browser().dragItem(-1)), nullptr);
}

TEST_F(ItemActions, CopyPutsExactlyThePathOnTheClipboard)
{
    views().results->selectRow(2);
    controller->actions().copyPath();
    // The second copy must replace the first: the clipboard still holds the path once.
    controller->actions().copyPath();
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->formats(), QStringList({"text/plain"}));
    EXPECT_EQ(clip->text(), catalog.items.at(2).path);
    EXPECT_EQ(views().hint->text(), "已复制  " + catalog.items.at(2).path);
}

TEST_F(ItemActions, ActionsWithoutSelectionDoNothing)
{
    // Known text makes an unwanted copy visible, including one that would only clear the
    // clipboard.
    QGuiApplication::clipboard()->setText("before");
    controller->actions().toggleFavorite();
    controller->actions().copyPath();
    controller->actions().reveal();
    EXPECT_TRUE(browser().favorites().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(ItemActions, SearchSelectionUsesThePalette)
{
    views().search->setFocus();
    // The expected colours are resolved against the field's own theme, so the check does not
    // depend on which theme is active.
    EXPECT_EQ(views().search->selectionFill(), Palette::searchSelectionFill.resolve(themeFor(views().search)));
    EXPECT_EQ(views().search->selectionText(), Palette::searchSelectionText.resolve(themeFor(views().search)));
}

} // namespace
