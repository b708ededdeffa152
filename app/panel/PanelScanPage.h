#pragma once

#include <QDBusConnection>
#include <QList>
#include <QPointer>
#include <QWidget>

class AudioLibrary;
class ElidedLabel;
class PortalFolderChooser;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class ScanHistoryView;

// The management window's scan page: scanning on demand, the scan folders and the folder
// chooser, the Downloads watch, the status line and the scan history. Every control mirrors the
// library and every action calls into it. Main thread only.
class PanelScanPage : public QWidget {
    Q_OBJECT

public:
    explicit PanelScanPage(AudioLibrary &library, QWidget *parent = nullptr);

    // The status line, the watch switch and whether a scan can start.
    void showStatus();
    // The status line alone (a pass's progress).
    void showStatusLine();
    // The scan folders' menu, keeping the chosen folder while it is still listed.
    void refreshFolders();
    // Colours the hints for the look in force.
    void applyColors();

    ScanHistoryView *historyView() const { return m_historyView; }
    QCheckBox *watch() const { return m_watch; }
    QPushButton *scanButton() const { return m_scanButton; }
    QPushButton *chooseButton() const { return m_chooseButton; }
    QComboBox *folders() const { return m_folders; }
    QPushButton *removeButton() const { return m_remove; }
    QLabel *status() const;

    // Qt's folder chooser while it is open, if any.
    QFileDialog *folderChooser() const;
    // The bus on which the desktop's folder chooser is asked for first (the session bus unless
    // a test gives its own; an unconnected one means Qt's chooser straight away).
    void setPortalBus(const QDBusConnection &bus) { m_portalBus = bus; }
    // True while the desktop's chooser is asked or open.
    bool askingDesktopChooser() const;

    // Actions of the controls, as a user would take them.
    void scanNow();
    void chooseFolders();
    void removeFolder();

private:
    void listFolders();
    void toggleWatch();
    void folderChanged();
    void openFolderDialog();

    AudioLibrary &m_library;
    QPushButton *m_scanButton = nullptr;
    QPushButton *m_chooseButton = nullptr;
    QComboBox *m_folders = nullptr;
    QPushButton *m_remove = nullptr;
    QCheckBox *m_watch = nullptr;
    ElidedLabel *m_status = nullptr;
    ScanHistoryView *m_historyView = nullptr;
    QList<QLabel *> m_secondaryLabels;

    QPointer<QFileDialog> m_chooser;
    QDBusConnection m_portalBus = QDBusConnection::sessionBus();
    QPointer<PortalFolderChooser> m_portalChooser;
    bool m_portalMissing = false;
};
