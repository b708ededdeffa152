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

// The browser window's views, made and laid out by BrowserLayout, which owns them: the layout's
// own record of what it made. The Controller hands each part of the browser only the views that
// part drives (see the parts' Views); no part sees this whole record. BrowserWindow and the tests
// look at the views through it.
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
