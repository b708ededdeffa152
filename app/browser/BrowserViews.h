#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class ActionButton;
class BramvaultSearchField;
class BrowserTable;
class QComboBox;
class QLabel;
class Surface;
class TruncatingLabel;
class WaveView;

// The browser window's views, made and laid out by BrowserLayout, which owns them. The parts
// of the browser reach the views they drive through this; none of them keeps views of its own.
struct BrowserViews {
    QPointer<QWidget> window;   // exists once the window is built
    Surface *content = nullptr;
    BramvaultSearchField *search = nullptr;
    QComboBox *sources = nullptr;
    QComboBox *sectionPicker = nullptr;
    BrowserTable *sidebar = nullptr;
    BrowserTable *results = nullptr;
    QWidget *sidebarView = nullptr;
    QWidget *resultsPanel = nullptr;
    QLabel *logoInHeader = nullptr;
    ActionButton *managementButton = nullptr;
    QLabel *listTitle = nullptr;
    QLabel *count = nullptr;
    TruncatingLabel *title = nullptr;
    TruncatingLabel *metadata = nullptr;
    TruncatingLabel *hint = nullptr;
    QLabel *time = nullptr;
    WaveView *wave = nullptr;
    ActionButton *playButton = nullptr;
    // Toggles of the preview: looping (beside the play button), auto-play and level matching.
    ActionButton *loopButton = nullptr;
    ActionButton *autoPlayButton = nullptr;
    ActionButton *levelMatchButton = nullptr;
    // The output device previews go to: a menu behind a symbol.
    ActionButton *outputButton = nullptr;
    ActionButton *favoriteButton = nullptr;
    ActionButton *revealButton = nullptr;
    ActionButton *copyButton = nullptr;
    // Labels drawn in the secondary text colour.
    QList<QLabel *> secondaryLabels;
};
