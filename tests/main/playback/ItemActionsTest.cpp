/*
 * Checks what a user can do with a result row: mark it as a favourite, drag it, copy its path, or
 * do nothing when no row is selected. The favourites tests compare the controller's set with the
 * one stored in QSettings and with the marks, counts and button text on screen. Calling launch()
 * in the middle of a test plays the part of a restart, so whatever is expected afterwards has to
 * come from the stored settings.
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

// Reads the stored list through its own QSettings object, so it does not depend on the
// controller's set. A missing key gives an empty set, and returning a set makes the order of
// marking irrelevant.
QSet<QString> storedFavorites()
{
    const QStringList ids = QSettings(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault"))
                                .value(QStringLiteral("favorites"))
                                .toStringList();
    return QSet<QString>(ids.cbegin(), ids.cend());
}

TEST_F(ItemActions, FavouriteSurvivesARestart)
{
    controller->results()->selectRow(2);
    controller->toggleFavorite();
    controller->results()->selectRow(0);
    controller->toggleFavorite();
    EXPECT_EQ(controller->favorites(), QSet<QString>({"riser-1", "whoosh-1"}));
    EXPECT_EQ(storedFavorites(), QSet<QString>({"riser-1", "whoosh-1"}));
    // Row 0 is still selected and was just marked, so the button now offers the reverse action.
    EXPECT_EQ(controller->favoriteButton()->text(), "取消收藏");
    EXPECT_EQ(controller->favoriteButton()->symbol(), "star.fill");
    // The list keeps its order and marks the row.
    EXPECT_EQ(controller->filtered().size(), 4);
    EXPECT_EQ(controller->cell(controller->results(), 0, ResultsModel::star).text, "★");
    EXPECT_EQ(controller->cell(controller->results(), 1, ResultsModel::star).text, "");

    launch();
    EXPECT_EQ(controller->favorites(), QSet<QString>({"riser-1", "whoosh-1"}));
    EXPECT_EQ(controller->cell(controller->sidebar(), 1, 0).count, "2");
}

// Some QSettings backends write a list of one string as a plain string, so a single favourite
// takes a different path on reading than two do.
TEST_F(ItemActions, SingleFavouriteSurvivesARestart)
{
    controller->results()->selectRow(1);
    controller->toggleFavorite();
    launch();
    EXPECT_EQ(controller->favorites(), QSet<QString>({"steps-1"}));
}

TEST_F(ItemActions, TogglingTwiceRestoresTheStoredList)
{
    controller->results()->selectRow(0);
    controller->toggleFavorite();
    controller->results()->selectRow(1);
    // Taken while row 0 is marked, so the stored list is not empty and a toggle that cleared
    // everything would be noticed.
    const QSet<QString> before = storedFavorites();
    controller->toggleFavorite();
    controller->toggleFavorite();
    EXPECT_EQ(storedFavorites(), before);
    EXPECT_EQ(controller->favorites(), before);
    EXPECT_EQ(controller->favoriteButton()->text(), "收藏");
}

TEST_F(ItemActions, UnmarkingTheLastFavouriteEmptiesTheFavouritesSection)
{
    controller->results()->selectRow(1);
    controller->toggleFavorite();
    controller->sidebar()->selectRow(1);
    ASSERT_EQ(controller->filtered().size(), 1);
    // The favourites section holds a single row, so the item that was row 1 in the full list is
    // now row 0.
    controller->results()->selectRow(0);
    controller->toggleFavorite();
    EXPECT_TRUE(controller->filtered().isEmpty());
    EXPECT_EQ(controller->count()->text(), "无匹配项");
    EXPECT_EQ(controller->cell(controller->sidebar(), 1, 0).count, "0");
    EXPECT_TRUE(storedFavorites().isEmpty());
}

TEST_F(ItemActions, StoredValueThatIsNotAListOfStringsMeansNoFavourites)
{
    // The number has to be stored before launch(), and it must not turn into a favourite with the
    // id "42".
    QSettings(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault"))
        .setValue(QStringLiteral("favorites"), 42);
    launch();
    EXPECT_TRUE(controller->favorites().isEmpty());
}

TEST_F(ItemActions, DraggedRowIsExactlyOneFileURL)
{
    std::unique_ptr<QMimeData> item(controller->pasteboardWriterForRow(controller->results(), 1));
    ASSERT_TRUE(item);
    // The URL list must be the sole format, with no plain-text copy of the path beside it.
    EXPECT_EQ(item->formats(), QStringList({"text/uri-list"}));
    ASSERT_EQ(item->urls().size(), 1);
    EXPECT_TRUE(item->urls().constFirst().isLocalFile());
    EXPECT_EQ(item->urls().constFirst().toLocalFile(), catalog.items.at(1).path);

    // Through the model, as the view asks when a drag starts.
    std::unique_ptr<QMimeData> viaModel(controller->resultsModel()->mimeData(
        {controller->resultsModel()->index(1, 0), controller->resultsModel()->index(1, 1)}));
    // The two indexes are two columns of row 1, and they must still give one URL, not one per
    // cell.
    ASSERT_TRUE(viaModel);
    EXPECT_EQ(viaModel->urls(), item->urls());
    EXPECT_EQ(controller->resultsModel()->supportedDragActions(), Qt::CopyAction);

    // Sidebar rows cannot be dragged. The list has rows 0 to 3, so 4 and -1 test both sides of its
    // range.
    EXPECT_EQ(controller->pasteboardWriterForRow(controller->sidebar(), 1), nullptr);
    EXPECT_EQ(controller->pasteboardWriterForRow(controller->results(), 4), nullptr);
    EXPECT_EQ(controller->pasteboardWriterForRow(controller->results(), -1), nullptr);
}

TEST_F(ItemActions, CopyPutsExactlyThePathOnTheClipboard)
{
    controller->results()->selectRow(2);
    controller->copyPath();
    // The second copy must replace the first, leaving the path on the clipboard once.
    controller->copyPath();
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->formats(), QStringList({"text/plain"}));
    EXPECT_EQ(clip->text(), catalog.items.at(2).path);
    EXPECT_EQ(controller->hint()->text(), "已复制  " + catalog.items.at(2).path);
}

TEST_F(ItemActions, ActionsWithoutSelectionDoNothing)
{
    // Known text on the clipboard makes an unwanted copy visible.
    QGuiApplication::clipboard()->setText("before");
    controller->toggleFavorite();
    controller->copyPath();
    controller->reveal();
    EXPECT_TRUE(controller->favorites().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(ItemActions, SearchSelectionUsesThePalette)
{
    controller->search()->setFocus();
    // The expected colours are resolved for the field's own theme, so the test does not assume a
    // particular one.
    EXPECT_EQ(controller->search()->selectionFill(), Palette::searchSelectionFill.resolve(themeFor(controller->search())));
    EXPECT_EQ(controller->search()->selectionText(), Palette::searchSelectionText.resolve(themeFor(controller->search())));
}

} // namespace
