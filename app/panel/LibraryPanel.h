#pragma once

#include "Date.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QWidget>

class AudioLibrary;
class ManagementBackground;
class PanelRulesPage;
class PanelScanPage;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class ScanHistoryView;

// The library management window: the page switcher over the scan page (PanelScanPage, with the
// scan history in ScanHistoryView) and the rules page (PanelRulesPage). It keeps no library state
// of its own and follows the library's signals itself: status changes redraw the status line,
// the folders and the watch switch; history changes the report menu and text; a pass's progress
// only the status line, so a report being read is never rebuilt or scrolled under the reader.
// Closing the window only hides it. Main thread only.
class LibraryPanel : public QWidget {
    Q_OBJECT

public:
    // One page of the window: its identifier ("scan", "rules") and its label.
    struct Tab {
        QString identifier;
        QString label;
    };

    // Builds the window and both pages. The window is a top-level window even when `parent` is
    // given.
    explicit LibraryPanel(AudioLibrary &library, QWidget *parent = nullptr);
    ~LibraryPanel() override;

    // Shows the window, brings it to the front and activates it.
    void showWindow();
    // Mirrors the whole library into every control: for a state stored without notices.
    void refresh();

    // The pages in order, and the one shown.
    QList<Tab> tabItems() const;
    int displayedTab() const;
    // Shows page `index` and sets the page switcher to it.
    void display(int index);

    // The window's content: what a screenshot of the window captures.
    ManagementBackground *content() const { return m_content; }
    PanelScanPage *scanPage() const { return m_scanPage; }
    PanelRulesPage *rulesPage() const { return m_rulesPage; }

    // Controls, for the scripted checks and the tests.
    QStackedWidget *tabs() const { return m_tabs; }
    QComboBox *section() const { return m_section; }
    QCheckBox *watch() const;
    QPushButton *scanButton() const;
    QPushButton *chooseButton() const;
    QComboBox *folders() const;
    QPushButton *removeButton() const;
    QComboBox *history() const;
    QLabel *status() const;
    QPlainTextEdit *report() const;
    QPlainTextEdit *ruleEditor() const;
    QLabel *ruleMessage() const;
    QPushButton *saveButton() const;
    QPushButton *saveAndScanButton() const;
    QPushButton *loadExampleButton() const;
    const QList<Date> &displayedReports() const;
    // True while the rule message shows an error (drawn in red).
    bool ruleMessageIsError() const;
    // Qt's folder chooser while it is open, if any.
    QFileDialog *folderChooser() const;
    // The bus on which the desktop's folder chooser is asked for first (see PanelScanPage).
    void setPortalBus(const QDBusConnection &bus);
    // True while the desktop's chooser is asked or open.
    bool askingDesktopChooser() const;

    // Actions, as a user would take them; public so the checks can drive the window.
    void scanNow();
    void chooseFolders();
    void removeFolder();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The library's notices.
    void statusChanged();
    void historyChanged();
    void scanProgressed();
    void sectionChanged();
    void applyColors();

    AudioLibrary &m_library;
    QStackedWidget *m_tabs = nullptr;
    QComboBox *m_section = nullptr;
    PanelScanPage *m_scanPage = nullptr;
    PanelRulesPage *m_rulesPage = nullptr;
    ManagementBackground *m_content = nullptr;
    QList<Tab> m_tabItems;
    bool m_applyingColors = false;
};
