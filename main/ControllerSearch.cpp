/*
 * Turns the chosen section, source and search text into the filtered result list. Handlers for the
 * search field, source list, section picker and sidebar all lead to refresh, which filters,
 * restores the selection by id and passes the outcome to inspect. Two flags, m_refreshing and
 * m_syncingSection, mute the table selection handler while code here moves a selection itself.
 */
#include "Controller.h"

#include "AudioLibrary.h"
#include "BramvaultSearchField.h"
#include "BrowserTable.h"
#include "ResultsModel.h"
#include "SectionsModel.h"
#include "SoundFilter.h"
#include "TruncatingLabel.h"

#include <QComboBox>
#include <QLabel>

void Controller::refresh()
{
    SoundFilter::Input input;
    const int sectionRow = m_sidebar->selectedRow();
    // Without a valid sidebar row the first section is used, so m_sections must not be empty.
    input.section = sectionRow >= 0 && sectionRow < m_sections.size() ? m_sections.at(sectionRow) : m_sections.at(0);
    // Index 0 is the entry for all sources, so input.source then keeps its default.
    if (m_sources->currentIndex() > 0)
        input.source = m_sources->currentText();
    input.query = m_search->text();

    const std::optional<QString> keep = m_selected ? std::optional<QString>(m_selected->id) : std::nullopt;
    const QList<Sound> &items = m_library->state().items;

    // While this is set, selection changes caused by the reload are ignored. Otherwise a briefly
    // empty selection would reach inspect and stop a sound that is still in the list.
    m_refreshing = true;
    // Filtering runs inside reload, so the model controls when m_filtered is replaced.
    m_resultsModel->reload([&] { m_filtered = SoundFilter::filter(items, input, m_favorites, m_terms); });
    int row = -1;
    if (keep) {
        for (qsizetype i = 0; i < m_filtered.size(); ++i) {
            if (m_filtered.at(i).id == *keep) {
                row = int(i);
                break;
            }
        }
    }
    if (row >= 0) {
        m_results->selectRow(row);
        // The flag is cleared first, then inspect is called once, directly, with the final
        // outcome.
        m_refreshing = false;
        inspect(m_filtered.at(row));
    } else {
        m_results->selectionModel()->clearSelection();
        m_refreshing = false;
        inspect(std::nullopt);
    }

    m_listTitle->setText(input.section);
    m_count->setText(SoundFilter::countText(m_filtered.size()));
    showEmptyStateTitle();
}

void Controller::showEmptyStateTitle()
{
    const qsizetype words = SoundFilter::queryWords(m_search->text()).size();
    const qsizetype libraryItems = m_library->state().items.size();
    // Runs after inspect because it replaces the title set there; with no empty-state text, that
    // title stays.
    if (const auto title = SoundFilter::emptyStateTitle(libraryItems, m_filtered.size(), words))
        m_title->setText(*title);
}

void Controller::updateSources()
{
    // The choice is remembered by text, since positions can shift when the list is rebuilt. A
    // source that has vanished falls back to index 0.
    const QString remembered = m_sources->count() > 0 ? m_sources->currentText() : QString();
    const bool hadSelection = m_sources->count() > 0 && m_sources->currentIndex() >= 0;
    m_sources->clear();
    m_sources->addItem(SoundFilter::allSources);
    m_sources->addItems(SoundFilter::sources(m_library->state().items));
    const int found = hadSelection ? m_sources->findText(remembered, Qt::MatchExactly) : -1;
    m_sources->setCurrentIndex(found >= 0 ? found : 0);
}

void Controller::updateLibraryCounts()
{
    m_totals = SoundFilter::totals(m_library->state().items);
}

void Controller::sectionChanged()
{
    // Keeps selectRow from triggering a second refresh through tableViewSelectionDidChange.
    m_syncingSection = true;
    m_sidebar->selectRow(std::max(0, m_sectionPicker->currentIndex()));
    m_syncingSection = false;
    refresh();
}

void Controller::sourceChanged()
{
    refresh();
}

void Controller::controlTextDidChange()
{
    refresh();
}

void Controller::tableViewSelectionDidChange(BrowserTable *table)
{
    if (table == m_sidebar) {
        if (m_syncingSection)
            return;
        // With no row selected, the picker shows the first section, the same fallback refresh
        // uses.
        m_sectionPicker->setCurrentIndex(std::max(0, m_sidebar->selectedRow()));
        refresh();
        return;
    }
    if (table == m_results) {
        if (m_refreshing)
            return;
        const int row = m_results->selectedRow();
        if (row >= 0 && row < m_filtered.size())
            inspect(m_filtered.at(row));
        else
            inspect(std::nullopt);
    }
}
