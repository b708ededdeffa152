#pragma once

#include "Date.h"

#include <QDBusConnection>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AudioLibrary;
class ElidedLabel;
class ManagementBackground;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class PortalFolderChooser;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The library management window: scan folders, the Downloads watch, scans on demand, the
// classification rules and the scan history. It keeps no library state of its own; every
// control mirrors the shared AudioLibrary and every action calls into it. The browser's
// library-change handler calls refresh(); the window never subscribes to the library itself.
// Closing the window only hides it. Main thread only.
//
// Implemented across LibraryPanel.cpp (window, page switcher, refresh),
// LibraryPanelScanPage.cpp (scan page and its actions), LibraryPanelRulesPage.cpp (rule
// editor) and LibraryPanelHistoryPage.cpp (history menu and report text).
class LibraryPanel : public QWidget {
    Q_OBJECT

public:
    // One page of the window: its identifier ("scan", "rules") and its label.
    struct Tab {
        QString identifier;
        QString label;
    };

    // Builds the window and both pages, then refreshes. The window is a top-level window even
    // when `parent` is given.
    explicit LibraryPanel(AudioLibrary &library, QWidget *parent = nullptr);
    ~LibraryPanel() override;

    // Shows the window, brings it to the front and activates it.
    void showWindow();
    // Mirrors the library into every control.
    void refresh();

    // The pages in order, and the one shown.
    QList<Tab> tabItems() const;
    int displayedTab() const;
    // Shows page `index` and sets the page switcher to it.
    void display(int index);

    // The window's content: what a screenshot of the window captures.
    ManagementBackground *content() const { return m_content; }

    // Controls, for the scripted checks and the tests.
    QStackedWidget *tabs() const { return m_tabs; }
    QComboBox *section() const { return m_section; }
    QCheckBox *watch() const { return m_watch; }
    QPushButton *scanButton() const { return m_scanButton; }
    QPushButton *chooseButton() const { return m_chooseButton; }
    QComboBox *folders() const { return m_folders; }
    QPushButton *removeButton() const { return m_remove; }
    QComboBox *history() const { return m_history; }
    QLabel *status() const;
    QPlainTextEdit *report() const { return m_report; }
    QPlainTextEdit *ruleEditor() const { return m_ruleEditor; }
    QLabel *ruleMessage() const { return m_ruleMessage; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *saveAndScanButton() const { return m_saveAndScan; }
    QPushButton *loadExampleButton() const { return m_loadExample; }
    const QList<Date> &displayedReports() const { return m_displayedReports; }
    // True while the rule message shows an error (drawn in red).
    bool ruleMessageIsError() const { return m_ruleMessageIsError; }
    // Qt's folder chooser while it is open, if any.
    QFileDialog *folderChooser() const;
    // The bus on which the desktop's folder chooser is asked for first (the session bus unless
    // a test gives its own; an unconnected one means Qt's chooser straight away).
    void setPortalBus(const QDBusConnection &bus) { m_portalBus = bus; }
    // True while the desktop's chooser is asked or open.
    bool askingDesktopChooser() const;

    // Actions of the controls; public so the checks can drive the window as a user would.
    void sectionChanged();
    void scanNow();
    void chooseFolders();
    void toggleWatch();
    void folderChanged();
    void removeFolder();
    void historyChanged();
    void loadExample();
    void saveRules();
    void saveRulesAndScan();
    void applyRules(bool rescan);
    void renderReport();

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *scanView();
    QWidget *ruleView();
    void refreshFolders();
    void refreshHistory();
    void setRuleMessage(const QString &text, bool error);
    void openFolderDialog();
    void applyColors();

    AudioLibrary &m_library;
    QCheckBox *m_watch = nullptr;
    QPushButton *m_scanButton = nullptr;
    QPushButton *m_chooseButton = nullptr;
    QComboBox *m_folders = nullptr;
    QPushButton *m_remove = nullptr;
    QComboBox *m_history = nullptr;
    ElidedLabel *m_status = nullptr;
    QPlainTextEdit *m_report = nullptr;
    QPlainTextEdit *m_ruleEditor = nullptr;
    QLabel *m_ruleMessage = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_saveAndScan = nullptr;
    QPushButton *m_loadExample = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QComboBox *m_section = nullptr;
    QList<Date> m_displayedReports;

    ManagementBackground *m_content = nullptr;
    QList<Tab> m_tabItems;
    QPointer<QFileDialog> m_chooser;
    QDBusConnection m_portalBus = QDBusConnection::sessionBus();
    QPointer<PortalFolderChooser> m_portalChooser;
    bool m_portalMissing = false;
    QList<QLabel *> m_secondaryLabels;
    bool m_ruleMessageIsError = false;
    bool m_applyingColors = false;
};
