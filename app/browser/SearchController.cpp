#include "SearchController.h"

#include "AudioLibrary.h"
#include "BramvaultSearchField.h"
#include "BrowserTable.h"
#include "BrowserViews.h"
#include "ResultsController.h"
#include "ResultsModel.h"
#include "SectionsModel.h"
#include "SortController.h"
#include "UserDefaults.h"
#include "SoundFilter.h"
#include "TruncatingLabel.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>

SearchController::SearchController(AudioLibrary &library, const BrowserViews &views, ResultsModel *results,
                                   SectionsModel *sections, ResultsController *resultsController,
                                   QHash<QString, QString> terms, QObject *parent)
    : QObject(parent), m_library(library), m_views(views), m_results(results), m_sections(sections),
      m_resultsController(resultsController), m_sort(new SortController(views, this)), m_terms(std::move(terms))
{
    connect(m_sort, &SortController::orderChanged, this, &SearchController::orderChanged);
    m_views.search->setScope(storedScope());
    connect(m_views.search, &BramvaultSearchField::scopeChosen, this, &SearchController::scopeChosen);
}

namespace {
const QString scopeKey = QStringLiteral("searchScope");
const QString allTextValue = QStringLiteral("allText");

// What a source menu entry filters by, beside its title.
constexpr int sourceRole = Qt::UserRole;
constexpr int folderRole = Qt::UserRole + 1;
} // namespace

SoundFilter::SearchScope SearchController::storedScope()
{
    return UserDefaults::open().value(scopeKey).toString() == allTextValue ? SoundFilter::SearchScope::allText
                                                                      : SoundFilter::SearchScope::namesAndTags;
}

void SearchController::scopeChosen(SoundFilter::SearchScope scope)
{
    UserDefaults::open().setValue(scopeKey, scope == SoundFilter::SearchScope::allText ? allTextValue
                                                                                 : QStringLiteral("namesAndTags"));
    m_views.search->setScope(scope);
    refresh();
}

void SearchController::orderChanged()
{
    // Where the selected row stands in the view before, so it stands there after.
    BrowserTable *table = m_views.results;
    const int before = table->selectedRow();
    const int offset = before >= 0 ? table->rowViewportPosition(before) : -1;
    refresh();
    const int row = table->selectedRow();
    if (row < 0)
        return;
    if (offset >= 0 && offset < table->viewport()->height())
        table->verticalScrollBar()->setValue(table->rowHeight(0) * row - offset);
    else
        table->scrollTo(m_results->index(row, 0), QAbstractItemView::PositionAtCenter);
}

QSet<QString> SearchController::scanFolderNames() const
{
    QSet<QString> names;
    for (QString folder : m_library.state().settings.folders) {
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        names.insert(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
    }
    return names;
}

QString SearchController::currentSection() const
{
    const QList<SectionsModel::Section> &sections = m_sections->sections();
    const int row = m_views.sidebar->selectedRow();
    return row >= 0 && row < sections.size() ? sections.at(row).name : sections.at(0).name;
}

void SearchController::refresh()
{
    SoundFilter::Input input;
    input.section = currentSection();
    const QComboBox *sources = m_views.sources;
    if (sources->currentIndex() > 0) {
        const QVariant source = sources->currentData(sourceRole);
        input.source = source.isValid() ? source.toString() : sources->currentText();
        const QVariant folder = sources->currentData(folderRole);
        if (folder.isValid())
            input.folder = folder.toString();
    }
    input.query = m_views.search->text();
    input.scope = m_views.search->scope();

    const QList<Sound> &items = m_library.state().items;
    m_resultsController->showRows(items, m_sort->arrange(items, m_search.rows(items, m_terms, input, m_results->favorites())));

    m_views.listTitle->setText(input.section);
    m_views.count->setText(SoundFilter::countText(m_results->rowCount()));
    showEmptyStateTitle();
}

void SearchController::showEmptyStateTitle()
{
    const qsizetype words = SoundFilter::queryWords(m_views.search->text()).size();
    const qsizetype libraryItems = m_library.state().items.size();
    if (const auto title = SoundFilter::emptyStateTitle(libraryItems, m_results->rowCount(), words))
        m_views.title->setText(*title);
}

void SearchController::updateSources()
{
    QComboBox *sources = m_views.sources;
    const QString remembered = sources->count() > 0 ? sources->currentText() : QString();
    const bool hadSelection = sources->count() > 0 && sources->currentIndex() >= 0;
    sources->clear();
    sources->addItem(SoundFilter::allSources);
    for (const SoundFilter::SourceEntry &entry : SoundFilter::sourceEntries(m_library.state().items, scanFolderNames())) {
        sources->addItem(entry.title, entry.source);
        if (entry.folder)
            sources->setItemData(sources->count() - 1, *entry.folder, folderRole);
    }
    const int found = hadSelection ? sources->findText(remembered, Qt::MatchExactly) : -1;
    sources->setCurrentIndex(found >= 0 ? found : 0);
}

void SearchController::updateLibraryCounts()
{
    m_totals = SoundFilter::totals(m_library.state().items);
    // All sounds, the favourites, then each category.
    QList<qint64> counts{m_library.state().items.size(), m_results->favorites().size()};
    const QList<SectionsModel::Section> &sections = m_sections->sections();
    for (qsizetype row = 2; row < sections.size(); ++row)
        counts.append(m_totals.value(sections.at(row).name, 0));
    m_sections->setCounts(counts);
}

void SearchController::libraryItemsUnchanged()
{
    const QList<Sound> &items = m_library.state().items;
    m_search.adopt(items);
    m_sort->adopt(items);
    m_results->adoptItems(items);
}

void SearchController::updateFavoriteCount()
{
    // Only the favourites' count moves; the rows past the list keep theirs.
    m_sections->setCounts({m_sections->sections().at(0).count, m_results->favorites().size()});
}

void SearchController::favoritesChanged()
{
    updateFavoriteCount();
    if (m_views.sidebar->selectedRow() == 1)
        refresh();
}

void SearchController::sectionChanged()
{
    m_syncingSection = true;
    m_views.sidebar->selectRow(std::max(0, m_views.sectionPicker->currentIndex()));
    m_syncingSection = false;
    refresh();
}

void SearchController::sectionSelected()
{
    if (m_syncingSection)
        return;
    m_views.sectionPicker->setCurrentIndex(std::max(0, m_views.sidebar->selectedRow()));
    refresh();
}

void SearchController::sourceChanged()
{
    refresh();
}

void SearchController::textEdited()
{
    refresh();
}
