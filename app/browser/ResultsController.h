#pragma once

#include "Sound.h"

#include <QList>
#include <QObject>
#include <optional>

class PlaybackController;
class ResultsModel;
struct BrowserViews;

// The result list and the inspector: shows a new list keeping the selected sound when it is
// still listed, follows the list's selection, and fills the inspector (title, metadata, path,
// action buttons) for the selected sound. The preview of that sound is the playback's.
class ResultsController : public QObject {
    Q_OBJECT

public:
    ResultsController(const BrowserViews &views, ResultsModel *model, PlaybackController *playback,
                      QObject *parent = nullptr);

    // Makes the items at `rows` (positions in `items`) the list; the selected sound stays
    // selected while it is listed.
    void showRows(const QList<Sound> &items, QList<int> rows);
    // The list's selection changed (by the user or by the program).
    void selectionChanged();
    // Shows a sound (or none) in the inspector.
    void inspect(const std::optional<Sound> &sound);
    // The favourite button's label and the compact labels of the narrow layout.
    void updateActionLabels();
    // The narrow layout shows the action buttons without their titles.
    void setNarrow(bool narrow);

    const std::optional<Sound> &selected() const { return m_selected; }

private:
    const BrowserViews &m_views;
    ResultsModel *m_model;
    PlaybackController *m_playback;
    std::optional<Sound> m_selected;
    bool m_narrow = false;
    // The inspector shows that nothing is selected.
    bool m_showsNone = false;
    // Selection changes are ours while a new list is put in place.
    bool m_refreshing = false;
};
