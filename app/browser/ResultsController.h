#pragma once

#include "Sound.h"

#include <QList>
#include <QObject>

class BrowserState;
class BrowserTable;
class ResultsModel;

// The result list: shows a new list keeping the selected sound when it is still listed, and
// writes the list's selection into the browser state. It owns the results table; what the
// selection shows (inspector, preview, buttons) follows the state, not this.
class ResultsController : public QObject {
    Q_OBJECT

public:
    ResultsController(BrowserTable *table, ResultsModel *model, BrowserState &state, QObject *parent = nullptr);

    // Makes the items at `rows` (positions in `items`) the list; the selected sound stays
    // selected while it is listed.
    void showRows(const QList<Sound> &items, QList<int> rows);
    // The table's selection changed (by the user or by the program).
    void selectionChanged();

    // Where the selected row stands in the view (-1: none), and putting it there again after
    // the list changed order; a row that stood out of view is centred.
    int selectedOffset() const;
    void placeSelected(int offset);

signals:
    // The user chose another sound in the list (the list's own refills, and a row that only
    // moved, are not choices).
    void soundChosen();

private:
    BrowserTable *m_table;
    ResultsModel *m_model;
    BrowserState &m_state;
    // Selection changes are ours while a new list is put in place.
    bool m_refreshing = false;
};
