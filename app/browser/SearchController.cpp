/*
 * Turns the user's choice of section, source, words and scope into the rows the result list shows.
 * The handlers of the widgets' signals write the choice into the browser state; the state's change
 * signal then runs a follow method, which brings the widgets in line and lists anew through
 * refresh(). Because refresh() reads the whole filter back from the state, it does not matter
 * which widget a choice came from. Library changes come in from outside: updateSources() refills
 * the menu but leaves the listing to its caller, and libraryItemsUnchanged() serves a new list
 * with equal items.
 */
#include "SearchController.h"

#include "AudioLibrary.h"
#include "BramvaultSearchField.h"
#include "BrowserTable.h"
#include "ResultsController.h"
#include "ResultsModel.h"
#include "SectionsModel.h"
#include "SortController.h"
#include "SoundFilter.h"
#include "UserDefaults.h"

#include <QComboBox>
#include <QLabel>

namespace {
const QString scopeKey = QStringLiteral("searchScope");
const QString allTextValue = QStringLiteral("allText");

// What a source menu entry filters by, beside its title.
constexpr int sourceRole = Qt::UserRole;
constexpr int folderRole = Qt::UserRole + 1;
} // namespace

SearchController::SearchController(AudioLibrary &library, const Views &views, BrowserState &state,
                                   ResultsModel *results, SectionsModel *sections,
                                   ResultsController *resultsController, SortController *sort,
                                   QHash<QString, QString> terms, QObject *parent)
    : QObject(parent), m_library(library), m_views(views), m_state(state), m_results(results), m_sections(sections),
      m_resultsController(resultsController), m_sort(sort), m_terms(std::move(terms))
{
    // A start from the snapshot brings the index's tables for the library's list.
    m_search.offerTables(m_library.items(), m_library.takeSearchTables());
    // Set before the signals are connected, so nothing the field emits meanwhile can arrive as a
    // user's choice.
    m_views.search->setScope(m_state.scope());
    // QLineEdit emits textEdited for the user's edits only, so the setText() in followQuery() does
    // not come back here.
    connect(m_views.search, &QLineEdit::textEdited, this, &SearchController::textEdited);
    connect(m_views.search, &BramvaultSearchField::scopeChosen, this, &SearchController::scopeChosen);
    // QComboBox emits activated only when the user picks an entry, so setCurrentIndex() in the
    // follow methods and in updateSources() stays silent.
    connect(m_views.sources, &QComboBox::activated, this, &SearchController::sourceChanged);
    connect(m_views.sectionPicker, &QComboBox::activated, this, &SearchController::sectionChanged);
    // Unlike activated, selectionChanged also fires when followSection() selects a row from code.
    connect(m_views.sidebar->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SearchController::sectionSelected);

    connect(&m_state, &BrowserState::sectionChanged, this, &SearchController::followSection);
    connect(&m_state, &BrowserState::sourceChanged, this, &SearchController::followSource);
    connect(&m_state, &BrowserState::queryChanged, this, &SearchController::followQuery);
    connect(&m_state, &BrowserState::scopeChanged, this, &SearchController::followScope);
    connect(m_sort, &SortController::orderChanged, this, &SearchController::orderChanged);
}

SoundFilter::SearchScope SearchController::storedScope()
{
    // A missing or unknown stored value reads as namesAndTags, so just the one text has to match.
    return UserDefaults::open().value(scopeKey).toString() == allTextValue ? SoundFilter::SearchScope::allText
                                                                      : SoundFilter::SearchScope::namesAndTags;
}

void SearchController::scopeChosen(SoundFilter::SearchScope scope)
{
    m_state.setScope(scope);
}

void SearchController::followScope(SoundFilter::SearchScope scope)
{
    // Stored here and not in scopeChosen(), so a scope set on the state by another way is
    // remembered too.
    UserDefaults::open().setValue(scopeKey, scope == SoundFilter::SearchScope::allText ? allTextValue
                                                                                 : QStringLiteral("namesAndTags"));
    m_views.search->setScope(scope);
    refresh();
}

// Runs when the key changes and again when a worker's order is ready: the first refresh() may
// still list in library order, the second puts the rows in the chosen one.
void SearchController::orderChanged()
{
    // Where the selected row stands in the view before, so it stands there after.
    const int offset = m_resultsController->selectedOffset();
    refresh();
    m_resultsController->placeSelected(offset);
}

QSet<QString> SearchController::scanFolderNames() const
{
    QSet<QString> names;
    // The folder is taken by value, so trimming it leaves the settings as they are.
    // "/Audio/Packs//" loses both end slashes and gives "Packs"; the size test keeps a lone "/"
    // whole.
    for (QString folder : m_library.settings().folders) {
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole name. Folders with the
        // same last component share one entry in the set.
        names.insert(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
    }
    return names;
}

int SearchController::sectionRow(const QString &section) const
{
    const QList<SectionsModel::Section> &sections = m_sections->sections();
    for (int row = 0; row < sections.size(); ++row) {
        if (sections.at(row).name == section)
            return row;
    }
    return 0;
}

QString SearchController::sectionAt(int row) const
{
    const QList<SectionsModel::Section> &sections = m_sections->sections();
    // A row outside the list, such as -1, falls back to the first section, so the model must hold
    // at least one.
    return row >= 0 && row < sections.size() ? sections.at(row).name : sections.at(0).name;
}

void SearchController::refresh()
{
    const SoundFilter::Input input = m_state.filter();
    const QList<Sound> &items = m_library.items();
    // The search gives the positions that pass the filter and the sort controller reorders them.
    // Both must get the same list the rows are shown from, since a position means nothing in
    // another one.
    m_resultsController->showRows(items, m_sort->arrange(items, m_search.rows(items, m_terms, input, m_results->favorites())));

    m_views.listTitle->setText(input.section);
    // The count is read after showRows(), so it tells of the new rows and not the old.
    m_views.count->setText(SoundFilter::countText(m_results->rowCount()));
    emit listed({items.size(), m_results->rowCount(), SoundFilter::queryWords(input.query).size()});
}

BrowserState::SourceChoice SearchController::sourceAt(int index) const
{
    const QComboBox *sources = m_views.sources;
    // Entry 0 stands for every source, and findText() gives -1 for a missing title; both become
    // the empty choice.
    if (index <= 0 || index >= sources->count())
        return {};
    BrowserState::SourceChoice choice;
    choice.title = sources->itemText(index);
    const QVariant source = sources->itemData(index, sourceRole);
    choice.source = source.isValid() ? source.toString() : choice.title;
    // The folder is set only for an entry that carries one, which tells a first-level folder from
    // its whole source.
    const QVariant folder = sources->itemData(index, folderRole);
    if (folder.isValid())
        choice.folder = folder.toString();
    return choice;
}

void SearchController::updateSources()
{
    QComboBox *sources = m_views.sources;
    // Clearing loses the menu's current entry, so the choice is found again from the state below.
    sources->clear();
    sources->addItem(SoundFilter::allSources);
    for (const SoundFilter::SourceEntry &entry : SoundFilter::sourceEntries(m_library.items(), scanFolderNames())) {
        sources->addItem(entry.title, entry.source);
        // Entries without a folder get no data under this role, and sourceAt() relies on the
        // invalid QVariant that results.
        if (entry.folder)
            sources->setItemData(sources->count() - 1, *entry.folder, folderRole);
    }
    // The chosen entry survives by its title; a source that is gone leaves every source.
    const BrowserState::SourceChoice &chosen = m_state.source();
    const int found = chosen.source ? sources->findText(chosen.title, Qt::MatchExactly) : -1;
    sources->setCurrentIndex(std::max(found, 0));
    // setSource() may signal followSource() before it returns. The flag must be up around the
    // call, or the list would be made here and again by the caller.
    m_fillingSources = true;
    // The choice is read back from the refilled menu, so its source and folder are the new
    // entry's. With `found` at -1 it becomes every source.
    m_state.setSource(sourceAt(found));
    m_fillingSources = false;
}

void SearchController::updateLibraryCounts()
{
    m_totals = SoundFilter::totals(m_library.items());
    // All sounds, the favourites, then each category.
    QList<qint64> counts{m_library.items().size(), m_results->favorites().size()};
    const QList<SectionsModel::Section> &sections = m_sections->sections();
    // The two counts above fill rows 0 and 1, so the categories start at row 2. A category without
    // sounds counts 0, which keeps later counts on their own rows.
    for (qsizetype row = 2; row < sections.size(); ++row)
        counts.append(m_totals.value(sections.at(row).name, 0));
    m_sections->setCounts(counts);
}

void SearchController::libraryItemsUnchanged()
{
    const QList<Sound> &items = m_library.items();
    // Equal items keep their positions, so the rows shown stay right and no refresh() is needed.
    // All holders of the list move together; one left behind would keep the old list alive.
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
    // Row 1 is the favourites. In another section a changed favourite moves only the count, so the
    // list is left alone.
    if (sectionRow(m_state.section()) == 1)
        refresh();
}

void SearchController::sectionChanged()
{
    // An empty pop-up has the current index -1, which is raised to the first row.
    m_state.setSection(sectionAt(std::max(0, m_views.sectionPicker->currentIndex())));
}

void SearchController::sectionSelected()
{
    m_state.setSection(sectionAt(m_views.sidebar->selectedRow()));
}

void SearchController::followSection(const QString &section)
{
    // The sidebar and its pop-up show the section; their own change notices then find the
    // state already holding it.
    const int row = sectionRow(section);
    if (m_views.sidebar->selectedRow() != row)
        m_views.sidebar->selectRow(row);
    if (m_views.sectionPicker->currentIndex() != row)
        m_views.sectionPicker->setCurrentIndex(row);
    refresh();
}

void SearchController::sourceChanged()
{
    m_state.setSource(sourceAt(m_views.sources->currentIndex()));
}

void SearchController::chooseSource(const QString &title)
{
    const int index = m_views.sources->findText(title);
    // The menu shows the choice even when the state already holds it.
    m_views.sources->setCurrentIndex(std::max(index, 0));
    // With no such title `index` is -1, which sourceAt() turns into every source, in line with the
    // entry 0 shown above.
    m_state.setSource(sourceAt(index));
}

void SearchController::followSource(const BrowserState::SourceChoice &source)
{
    // Both a choice without a source and a title no longer in the menu show entry 0.
    const int index = source.source ? std::max(0, m_views.sources->findText(source.title, Qt::MatchExactly)) : 0;
    if (m_views.sources->currentIndex() != index)
        m_views.sources->setCurrentIndex(index);
    if (!m_fillingSources)
        refresh();
}

void SearchController::textEdited()
{
    m_state.setQuery(m_views.search->text());
}

// The text is compared first because setText() moves the cursor to the end, which would disturb
// someone typing in the middle of a word.
void SearchController::followQuery(const QString &query)
{
    // Typing set the state from the field; a query set outright is written into the field.
    if (m_views.search->text() != query)
        m_views.search->setText(query);
    refresh();
}
