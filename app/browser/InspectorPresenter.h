#pragma once

#include "InspectorText.h"

#include <QObject>
#include <optional>

class BrowserState;
class TruncatingLabel;

// Makes the inspector's texts, and is the only one to write them: the title, the metadata line
// and the hint line, from the selected sound (followed in the browser state), the state of the
// list, and the notes the preview and the buttons send (a failed preview, a missing output
// device, a clip that could not be exported, a copied path). A note holds until another sound
// is selected. A label is written only when its text changes, so a selected sound the library
// updated rewrites only what the update changed.
class InspectorPresenter : public QObject {
    Q_OBJECT

public:
    struct Views {
        TruncatingLabel *title = nullptr;
        TruncatingLabel *metadata = nullptr;
        TruncatingLabel *hint = nullptr;
    };

    InspectorPresenter(const Views &views, const BrowserState &state, QObject *parent = nullptr);

    // The list now shown: an empty library or a fruitless query has a title of its own.
    void listShown(const InspectorText::ListState &list);
    // What an action had to say.
    void note(const InspectorText::Note &note);

    // The texts as shown.
    const InspectorText::Texts &texts() const { return m_shown; }

private:
    void selectionChanged(const QList<Sound> &sounds);
    void show();

    Views m_views;
    InspectorText::Input m_input;
    InspectorText::Texts m_shown;
};
