#pragma once

#include "BrowserViews.h"

#include <QObject>
#include <QStringList>
#include <tuple>

class QLabel;
class ResultsModel;
class SectionsModel;

// Makes the browser window and its views, owns them, and arranges them for the window's width:
// the sidebar gives way to a section pop-up in the compact layout, the category and source
// columns to a detail line in the narrow one; the duration and location columns show in the wide
// layout once it has room for them; the name column takes the width the others leave.
class BrowserLayout : public QObject {
    Q_OBJECT

public:
    // Makes the controls over the two models; the window comes with build().
    BrowserLayout(ResultsModel *results, SectionsModel *sections, QObject *parent = nullptr);
    ~BrowserLayout() override;

    const BrowserViews &views() const { return m_views; }

    // Builds the window around the controls (once).
    void build();
    bool built() const { return !m_views.window.isNull(); }

    // Follows the window's width; then the columns are refitted.
    void updateWindowLayout();
    // The name column takes what the other visible columns leave of the viewport.
    void fitColumns();

    bool compact() const { return m_compact; }
    bool narrow() const { return m_narrow; }
    int sourceWidth() const { return m_sourceWidth; }
    // The results table has no spacing between its columns.
    static constexpr int intercellSpacing = 0;

signals:
    // The narrow layout came or went.
    void narrowChanged(bool narrow);

private:
    void createControls();
    void setUpTable(BrowserTable *table, const QList<std::tuple<QString, QString, int>> &columns, bool header);
    QLabel *logo(int size) const;
    QWidget *buildSidebar();
    QWidget *buildMainArea();
    QWidget *buildInspector();
    void fitResultsPanelHeight();
    void restoreResultsSelection(int row);

    ResultsModel *m_resultsModel;
    SectionsModel *m_sectionsModel;
    BrowserViews m_views;
    QWidget *m_controlsOwner = nullptr;   // holds the controls until the window takes them
    bool m_compact = false;
    bool m_narrow = false;
    int m_sourceWidth = 144;
};
