#include "Appearance.h"
#include "AudioLibrary.h"
#include "BramvaultSearchField.h"
#include "BrowserFixture.h"
#include "BrowserHeader.h"
#include "BrowserTable.h"
#include "LayoutBreakpoints.h"
#include "Palette.h"
#include "PopUpButton.h"
#include "ResultsModel.h"
#include "SortController.h"
#include "TruncatingLabel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QScrollBar>
#include <QTest>

namespace {

// A scanned sound of the scan folder "/lib/音效库", with what the scan learnt of its file.
Sound scanned(const QString &id, const QString &name, std::optional<double> seconds, std::optional<QString> folder)
{
    const QString path = "/lib/音效库/" + (folder && !folder->isEmpty() ? *folder + "/" : QString()) + name + ".ogg";
    Sound sound{id, name, path, "音效库", "拟音与动作", {}, {}};
    sound.facts.duration = seconds;
    sound.facts.folder = folder;
    return sound;
}

// The browser over a library of scanned sounds in the scan folder "/lib/音效库", after the
// catalog's four.
class Listing : public BrowserFixture {
protected:
    void useLibrary(const QList<Sound> &sounds)
    {
        AudioState next = controller->library().state();
        next.settings.folders = {"/lib/音效库"};
        next.items.append(sounds);
        ASSERT_TRUE(controller->library().save(next));
        controller->libraryItemsReplaced(true);
    }

    QList<Sound> jumps()
    {
        return {scanned("j10", "Jump10", 1.24, "Action/Jump"), scanned("j2a", "jump2", std::nullopt, "UI"),
                scanned("j2b", "Jump2", 0.5, std::nullopt), scanned("alarm", "Alarm", 61.005, "雨声/近景"),
                scanned("j1", "Jump1", 1.24, "")};
    }

    QHeaderView *header() const { return views().results->horizontalHeader(); }
    // A click on a column's title, as the user makes it.
    void clickTitle(int column)
    {
        const QPoint at(header()->sectionViewportPosition(column) + 10, header()->height() / 2);
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

};

TEST_F(Listing, TitleClicksSortReverseAndReturnToLibraryOrder)
{
    useLibrary(jumps());
    type("jump");
    const QStringList libraryOrder{"j10", "j2a", "j2b", "j1"};
    ASSERT_EQ(filteredIds(), libraryOrder);
    browser().selectRow(1);
    ASSERT_EQ(browser().selected()->id, "j2a");

    // Natural order, case ignored: "jump2" and "Jump2" tie and keep their library order.
    clickTitle(ResultsModel::name);
    EXPECT_EQ(filteredIds(), QStringList({"j1", "j2a", "j2b", "j10"}));
    EXPECT_TRUE(header()->isSortIndicatorShown());
    EXPECT_EQ(header()->sortIndicatorSection(), int(ResultsModel::name));
    EXPECT_EQ(header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(browser().selected()->id, "j2a");
    EXPECT_EQ(views().results->selectedRow(), 1);

    clickTitle(ResultsModel::name);
    EXPECT_EQ(filteredIds(), QStringList({"j10", "j2a", "j2b", "j1"}));
    EXPECT_EQ(header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(views().results->selectedRow(), 1);

    // The search keeps working on top of the order.
    type("jump1");
    EXPECT_EQ(filteredIds(), QStringList({"j10", "j1"}));
    type("jump");
    EXPECT_EQ(filteredIds(), QStringList({"j10", "j2a", "j2b", "j1"}));
    // "jump1" did not list the selected sound, so the selection went with it.
    EXPECT_FALSE(browser().selected());
    browser().selectRow(1);
    ASSERT_EQ(browser().selected()->id, "j2a");

    clickTitle(ResultsModel::name);
    EXPECT_EQ(filteredIds(), libraryOrder);
    EXPECT_FALSE(header()->isSortIndicatorShown());
    ASSERT_TRUE(browser().selected());
    EXPECT_EQ(browser().selected()->id, "j2a");
    EXPECT_EQ(views().results->selectedRow(), 1);

    // The star column does not sort.
    clickTitle(ResultsModel::star);
    EXPECT_EQ(filteredIds(), libraryOrder);
    EXPECT_FALSE(controller->search().sort().key());
}

// A pass that finds nothing new hands over a new list of the same sounds: the order stays.
TEST_F(Listing, OrderCarriesOverToANewListOfTheSameSounds)
{
    useLibrary(jumps());
    clickTitle(ResultsModel::name);
    type("jump");
    const QStringList sorted{"j1", "j2a", "j2b", "j10"};
    ASSERT_EQ(filteredIds(), sorted);
    AudioState same = controller->library().state();
    same.items.detach();
    ASSERT_TRUE(controller->library().save(same));
    controller->libraryItemsReplaced(false);
    type("jum");
    EXPECT_EQ(filteredIds(), sorted);
    type("jump");
    EXPECT_EQ(filteredIds(), sorted);
}

TEST_F(Listing, DurationsSortNumericallyWithUnknownLast)
{
    useLibrary(jumps());
    type("jump");
    clickTitle(ResultsModel::duration);
    EXPECT_EQ(filteredIds(), QStringList({"j2b", "j10", "j1", "j2a"}));
    clickTitle(ResultsModel::duration);
    EXPECT_EQ(filteredIds(), QStringList({"j10", "j1", "j2b", "j2a"}));
    // Another column starts ascending again.
    clickTitle(ResultsModel::location);
    EXPECT_EQ(filteredIds(), QStringList({"j1", "j10", "j2a", "j2b"}));
}

TEST_F(Listing, SelectedSoundKeepsItsPlaceInTheViewWhenSorted)
{
    QList<Sound> many;
    for (int i = 0; i < 300; ++i)
        many.append(scanned(QStringLiteral("take-%1").arg(i), QStringLiteral("Take %1").arg((i * 7919) % 300), i, "Takes"));
    useLibrary(many);
    type("take");
    BrowserTable *table = views().results;
    browser().selectRow(150);
    const QString chosen = browser().selected()->id;
    table->scrollTo(controller->resultsModel().index(150, 0), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    const int offset = table->rowViewportPosition(150);
    ASSERT_GT(offset, 0);

    for (int click = 0; click < 3; ++click) {
        clickTitle(ResultsModel::name);
        QCoreApplication::processEvents();
        const int row = table->selectedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(controller->resultsModel().sound(row)->id, chosen) << click;
        EXPECT_EQ(table->rowViewportPosition(row), offset) << click;
    }
}

// A large library is ordered on a worker; the list follows once the order is ready.
TEST_F(Listing, LargeLibrariesAreOrderedOnAWorker)
{
    QList<Sound> many;
    const int count = int(SortController::largestOrderedAtOnce) + 1;
    many.reserve(count);
    for (int i = 0; i < count; ++i)
        many.append(scanned(QStringLiteral("s%1").arg(i), QStringLiteral("Take %1").arg(count - i), std::nullopt, "Takes"));
    useLibrary(many);
    QSignalSpy ready(&controller->search().sort(), &SortController::orderChanged);
    clickTitle(ResultsModel::name);
    ASSERT_TRUE(ready.count() >= 2 || ready.wait(60000));
    QStringList takes;
    for (const Sound &sound : browser().visibleSounds()) {
        if (sound.name.startsWith("Take "))
            takes.append(sound.name);
    }
    ASSERT_EQ(takes.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(takes.at(i), QStringLiteral("Take %1").arg(i + 1)) << i;
}

TEST_F(Listing, WideLayoutShowsDurationAndLocation)
{
    useLibrary(jumps());
    const int row = controller->resultsModel().rowOf("alarm");
    ASSERT_GE(row, 0);
    EXPECT_EQ(resultCell(row, ResultsModel::duration).text, "1:01.01");
    EXPECT_EQ(resultCell(row, ResultsModel::location).text, "雨声/近景");
    EXPECT_EQ(resultCell(row, ResultsModel::location).toolTip, "/lib/音效库/雨声/近景");
    EXPECT_EQ(resultCell(row, ResultsModel::name).toolTip, "Alarm");
    const int unknown = controller->resultsModel().rowOf("j2b");
    EXPECT_EQ(resultCell(unknown, ResultsModel::duration).text, "0:00.50");
    EXPECT_EQ(resultCell(unknown, ResultsModel::location).text, "");
    // A catalog sound knows neither.
    EXPECT_EQ(resultCell(0, ResultsModel::duration).text, "");
    EXPECT_EQ(header()->model()->headerData(ResultsModel::duration, Qt::Horizontal).toString(), "时长");
    EXPECT_EQ(header()->model()->headerData(ResultsModel::location, Qt::Horizontal).toString(), "位置");
}

struct FactsCase {
    const char *name;
    SoundFacts facts;
    QString expected;
};

class InspectorFacts : public Listing, public ::testing::WithParamInterface<FactsCase> {};

TEST_P(InspectorFacts, DetailLineAddsWhatIsKnownOfTheFile)
{
    Sound sound = scanned("x", "Door", std::nullopt, "门");
    sound.tags = {"木门"};
    sound.facts = GetParam().facts;
    useLibrary({sound});
    browser().selectRow(controller->resultsModel().rowOf("x"));
    EXPECT_EQ(views().metadata->text(), GetParam().expected);
}

SoundFacts facts(std::optional<double> seconds, const QString &format, int rate, int channels)
{
    SoundFacts made;
    made.duration = seconds;
    made.format = format;
    made.sampleRate = rate;
    made.channels = channels;
    return made;
}

INSTANTIATE_TEST_SUITE_P(
    Facts, InspectorFacts,
    ::testing::Values(
        FactsCase{"everything", facts(1.24, "OGG", 44100, 2), "拟音与动作  ·  音效库  ·  0:01.24 · OGG · 44.1 kHz · 立体声  ·  木门"},
        FactsCase{"mono", facts(0.5, "WAV", 48000, 1), "拟音与动作  ·  音效库  ·  0:00.50 · WAV · 48 kHz · 单声道  ·  木门"},
        FactsCase{"surround", facts(std::nullopt, "WAV", 96000, 6), "拟音与动作  ·  音效库  ·  WAV · 96 kHz · 6 声道  ·  木门"},
        FactsCase{"oddRate", facts(3.0, "", 22050, 0), "拟音与动作  ·  音效库  ·  0:03.00 · 22.05 kHz  ·  木门"},
        FactsCase{"nothingKnown", SoundFacts{}, "拟音与动作  ·  音效库  ·  木门"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Listing, WholeTextScopeIsChosenInTheMenuAndRemembered)
{
    useLibrary(jumps());
    BramvaultSearchField *field = views().search;
    EXPECT_EQ(field->scope(), SoundFilter::SearchScope::namesAndTags);
    const QList<QAction *> entries = field->scopeMenu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0)->text(), "名称与标签");
    EXPECT_EQ(entries.at(1)->text(), "全部文本");
    EXPECT_TRUE(entries.at(0)->isChecked());

    type("近景");
    EXPECT_EQ(filteredIds(), QStringList());
    entries.at(1)->trigger();
    EXPECT_EQ(filteredIds(), QStringList({"alarm"}));
    EXPECT_TRUE(entries.at(1)->isChecked());

    // The next start searches the whole text again.
    launch();
    EXPECT_EQ(views().search->scope(), SoundFilter::SearchScope::allText);
    EXPECT_TRUE(views().search->scopeMenu()->actions().at(1)->isChecked());
    type("近景");
    EXPECT_EQ(filteredIds(), QStringList({"alarm"}));
    views().search->scopeMenu()->actions().at(0)->trigger();
    EXPECT_EQ(filteredIds(), QStringList());
}

TEST_F(Listing, SourceMenuFiltersByFirstLevelFolder)
{
    QList<Sound> sounds = jumps();
    sounds.append(scanned("far", "Far", 2.0, "雨声/远景"));
    useLibrary(sounds);
    QStringList titles;
    for (int i = 0; i < views().sources->count(); ++i)
        titles.append(views().sources->itemText(i));
    EXPECT_EQ(titles, QStringList({"全部来源", "Dunmere", "Foley Lab", "下载", "音效库", "音效库 / Action", "音效库 / UI",
                                   "音效库 / 雨声"}));

    browser().chooseSource("音效库 / 雨声");
    EXPECT_EQ(filteredIds(), QStringList({"alarm", "far"}));
    type("far");
    EXPECT_EQ(filteredIds(), QStringList({"far"}));
    type("");
    browser().chooseSource("音效库");
    EXPECT_EQ(filteredIds(), QStringList({"j10", "j2a", "j2b", "alarm", "j1", "far"}));
    // The stored sources are the scan folder's name still.
    for (const Sound &sound : browser().visibleSounds())
        EXPECT_EQ(sound.source, "音效库");

    // The choice survives a change of the library while its folder is still there.
    browser().chooseSource("音效库 / 雨声");
    controller->libraryItemsReplaced(true);
    EXPECT_EQ(views().sources->currentText(), "音效库 / 雨声");
    EXPECT_EQ(filteredIds(), QStringList({"alarm", "far"}));
}

// Widths on both sides of every breakpoint, and the window's extremes.
const int everyLayoutWidth[] = {1160,
                                LayoutBreakpoints::fileColumnsFrom,
                                LayoutBreakpoints::fileColumnsFrom - 1,
                                LayoutBreakpoints::compactBelow,
                                LayoutBreakpoints::compactBelow - 1,
                                LayoutBreakpoints::narrowBelow,
                                LayoutBreakpoints::narrowBelow - 1,
                                398};

// Pixels of exactly `color` in a picture: drawn text and symbols have solid cores of their colour.
int pixelsOf(const QImage &picture, const QColor &color, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            count += pixel.alpha() == 255 && pixel.rgb() == color.rgb();
        }
    }
    return count;
}

// Whatever the window's width, a sorted list shows its order in a title that is on screen: the
// sorted column's own, or the name column's while the sorted one is hidden.
TEST_F(Listing, SortedOrderStaysVisibleAtEveryWidth)
{
    useLibrary(jumps());
    auto *titles = qobject_cast<BrowserHeader *>(header());
    ASSERT_TRUE(titles);
    const QColor accent = Palette::accent.resolve(themeFor(titles));
    const auto marksShown = [&] {
        QList<int> marked;
        for (int column = 0; column < ResultsModel::columnCount_; ++column) {
            if (!header()->isSectionHidden(column) && !titles->orderMark(column).isEmpty())
                marked.append(column);
        }
        return marked;
    };
    for (const int column : {ResultsModel::name, ResultsModel::category, ResultsModel::source, ResultsModel::duration,
                             ResultsModel::location}) {
        const QString title = header()->model()->headerData(column, Qt::Horizontal).toString();
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // Each click is made where every column shows; the first sorts up, the second down.
            resizeTo(1160);
            clickTitle(column);
            ASSERT_EQ(header()->sortIndicatorOrder(), order);
            const QString arrow = order == Qt::AscendingOrder ? "▲" : "▼";
            for (const int width : everyLayoutWidth) {
                SCOPED_TRACE(title.toStdString() + " " + arrow.toStdString() + " at " + std::to_string(width));
                resizeTo(width);
                const QList<int> marked = marksShown();
                ASSERT_EQ(marked.size(), 1);
                const int shownOn = marked.constFirst();
                const QString mark = titles->orderMark(shownOn);
                EXPECT_TRUE(mark.endsWith(arrow)) << mark.toStdString();
                if (shownOn != column) {
                    EXPECT_EQ(shownOn, int(ResultsModel::name));
                    EXPECT_EQ(mark, "按" + title + " " + arrow);
                }
                // And it is drawn, in the accent colour, inside that title.
                const QImage picture = header()->viewport()->grab().toImage();
                const QRect area(header()->sectionViewportPosition(shownOn), 0, header()->sectionSize(shownOn),
                                 header()->height());
                EXPECT_GT(pixelsOf(picture, accent, area), 0);
            }
        }
        // The third click returns to library order: nothing is marked at any width.
        resizeTo(1160);
        clickTitle(column);
        ASSERT_FALSE(controller->search().sort().key());
        for (const int width : everyLayoutWidth) {
            resizeTo(width);
            EXPECT_TRUE(marksShown().isEmpty()) << width;
            const QImage picture = header()->viewport()->grab().toImage();
            EXPECT_EQ(pixelsOf(picture, accent, picture.rect()), 0) << width;
        }
    }
}

// A long folder name in the source menu is cut in the middle with "…", whole in the tool tip
// and in the open list.
TEST_F(Listing, SourceMenuCutsLongNamesInTheMiddleAndOpensWideEnough)
{
    QList<Sound> sounds = jumps();
    sounds.append(scanned("long", "Long", 2.0, "chromium-browser-notification-sounds/卡片"));
    useLibrary(sounds);
    auto *sources = qobject_cast<PopUpButton *>(views().sources);
    ASSERT_TRUE(sources);
    const QString full = "音效库 / chromium-browser-notification-sounds";
    for (const int width : {1160, LayoutBreakpoints::narrowBelow - 1}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        browser().chooseSource(full);
        ASSERT_EQ(sources->currentText(), full);
        const QString shown = sources->shownText();
        EXPECT_NE(shown, full);
        EXPECT_TRUE(shown.contains("…")) << shown.toStdString();
        // Its start and its end stay.
        EXPECT_TRUE(shown.startsWith("音")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("s")) << shown.toStdString();
        EXPECT_LE(sources->fontMetrics().horizontalAdvance(shown), sources->textRoom());
        EXPECT_EQ(sources->toolTip(), full);

        // A name that fits is shown whole, with no tool tip.
        browser().chooseSource("下载");
        EXPECT_EQ(sources->shownText(), "下载");
        EXPECT_TRUE(sources->toolTip().isEmpty());
    }

    // The open list shows every entry whole, whether the style opens it as a pop-up over the
    // button (which Qt widens itself) or as a list below it (which Qt leaves at the button's width).
    for (const QString &styleName : {QString(), QStringLiteral("Windows")}) {
        SCOPED_TRACE(styleName.toStdString());
        std::unique_ptr<QStyle> style(styleName.isEmpty() ? nullptr : QStyleFactory::create(styleName));
        if (style)
            sources->setStyle(style.get());
        QAbstractItemView *list = sources->view();
        sources->showPopup();
        ASSERT_TRUE(list->isVisible());
        // Every entry's text fits in what the list shows.
        for (int row = 0; row < sources->count(); ++row) {
            const QString entry = sources->itemText(row);
            EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(entry)) << entry.toStdString();
        }
        EXPECT_GE(list->window()->width(), sources->width());
        sources->hidePopup();
        sources->setStyle(nullptr);
    }
}

// The search field shows which scope it searches: in its placeholder and on its menu button.
TEST_F(Listing, FieldShowsItsScope)
{
    BramvaultSearchField *field = views().search;
    const QColor accent = Palette::accent.resolve(themeFor(field));
    const auto glass = [&field] { return field->scopeButton()->icon().pixmap(QSize(30, 30)).toImage(); };
    const struct {
        SoundFilter::SearchScope scope;
        QString placeholder;
        QString symbol;
        QString toolTip;
        bool marked;
    } scopes[] = {
        {SoundFilter::SearchScope::namesAndTags, "搜索名称与标签，如「脚步」或 Whoosh", "magnifyingglass", "搜索范围：名称与标签", false},
        {SoundFilter::SearchScope::allText, "搜索全部文本，如「脚步」或 Whoosh", "text.magnifyingglass", "搜索范围：全部文本", true},
    };
    QList<QImage> pictures;
    for (const auto &expected : scopes) {
        SCOPED_TRACE(expected.symbol.toStdString());
        // Chosen in the menu, and restored at the next start.
        for (const bool restored : {false, true}) {
            if (restored) {
                launch();
                field = views().search;
            } else {
                field->scopeMenu()->actions().at(int(expected.scope))->trigger();
            }
            ASSERT_EQ(field->scope(), expected.scope);
            EXPECT_EQ(field->placeholderText(), expected.placeholder);
            EXPECT_EQ(field->scopeSymbol(), expected.symbol);
            EXPECT_EQ(field->scopeButton()->toolTip(), expected.toolTip);
            // The wider scope is marked in the accent colour; the default glass is quiet.
            const QImage picture = glass();
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(pixelsOf(picture, accent, picture.rect()) > 0, expected.marked);
            pictures.append(picture);
        }
    }
    EXPECT_NE(pictures.first(), pictures.last());
}

} // namespace
