/*
 * Turns clicks into calls on the library and copies the library's state back into the controls.
 * The handlers don't redraw the page after an action: showStatus() and refreshFolders() have to
 * run again once the library has changed. A folder choice takes one of two routes, the desktop's
 * chooser through PortalFolderChooser or a QFileDialog, and both end in addFolders(). The two
 * QPointers to those choosers keep a second click from opening another one. The folder menu
 * carries each full path as item data, and an entry without such data is the placeholder.
 */
#include "PanelScanPage.h"

#include "Appearance.h"
#include "AudioLibrary.h"
#include "ElidedLabel.h"
#include "PanelLayout.h"
#include "PortalFolderChooser.h"
#include "PanelText.h"
#include "Palette.h"
#include "ReportText.h"
#include "ScanHistoryView.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

PanelScanPage::PanelScanPage(AudioLibrary &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    m_scanButton = new QPushButton(QStringLiteral("立即扫描"));
    m_chooseButton = new QPushButton(QStringLiteral("选择文件夹并扫描…"));
    m_folders = new QComboBox;
    m_remove = new QPushButton(QStringLiteral("移除扫描目录"));
    m_watch = new QCheckBox(QStringLiteral("监测下载目录"));
    m_status = new ElidedLabel;
    m_historyView = new ScanHistoryView(library);

    connect(m_scanButton, &QPushButton::clicked, this, &PanelScanPage::scanNow);
    connect(m_chooseButton, &QPushButton::clicked, this, &PanelScanPage::chooseFolders);

    auto *scope = PanelLayout::wrapping(QStringLiteral("扫描已选目录；没有选目录时扫描「下载」。"));

    m_folders->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_folders->setMinimumContentsLength(12);
    m_folders->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated comes only from the user's choice, so refilling the menu in listFolders() does not
    // call folderChanged().
    connect(m_folders, &QComboBox::activated, this, &PanelScanPage::folderChanged);
    connect(m_remove, &QPushButton::clicked, this, &PanelScanPage::removeFolder);

    // clicked, unlike toggled, is not emitted by setChecked(), so showStatus() can copy the
    // setting into the box without sending it back to the library.
    connect(m_watch, &QCheckBox::clicked, this, &PanelScanPage::toggleWatch);
    auto *watchHint = PanelLayout::wrapping(
        QStringLiteral("应用打开时监测下载目录及其子目录。启用和重开应用时会先补扫一次。"));

    m_status->setFont(PanelLayout::systemFont(13, QFont::DemiBold));

    m_secondaryLabels << scope << watchHint;

    auto *column = PanelLayout::column({
        PanelLayout::row({m_scanButton, m_chooseButton}),
        scope,
        PanelLayout::row({m_folders, m_remove}, {m_folders}),
        m_watch,
        watchHint,
        m_status,
        m_historyView,
    });
    // Index 6 is the history view, the last of seven items counted from 0. An item added above it
    // shifts this number, and another item would then take the spare height.
    column->setStretch(6, 1);
    PanelLayout::pin(column, this, 14);

    showStatus();
    refreshFolders();
    applyColors();
}

void PanelScanPage::applyColors()
{
    const QColor secondary = Palette::secondary.resolve(themeFor(this));
    for (QLabel *label : std::as_const(m_secondaryLabels))
        PanelLayout::setTextColor(label, secondary);
}

void PanelScanPage::showStatus()
{
    // Has to come before showStatusLine(), which reads the box and would otherwise word the status
    // with the old setting.
    m_watch->setChecked(m_library.state().settings.watchDownloads);
    showStatusLine();
    m_scanButton->setEnabled(!m_library.busy());
}

void PanelScanPage::showStatusLine()
{
    m_status->setText(PanelText::statusLine(m_library.watching(), m_watch->isChecked(), m_library.status()));
    m_status->setToolTip(m_library.downloads());
    m_status->update();
}

// Defined here because the header only declares ElidedLabel; turning it into a QLabel pointer
// needs the full class.
QLabel *PanelScanPage::status() const
{
    return m_status;
}

QFileDialog *PanelScanPage::folderChooser() const
{
    return m_chooser;
}

// The pointer empties itself when the request is destroyed. After a choice or a cancel that
// happens through deleteLater(), so this stays true until the event loop has run.
bool PanelScanPage::askingDesktopChooser() const
{
    return !m_portalChooser.isNull();
}

void PanelScanPage::refreshFolders()
{
    listFolders();
    const bool any = !m_library.state().settings.folders.isEmpty();
    m_folders->setEnabled(any);
    m_remove->setEnabled(any);
}

// Refills the menu only when the paths differ from those it holds, so a refresh with nothing new
// leaves the menu untouched.
void PanelScanPage::listFolders()
{
    const QStringList &paths = m_library.state().settings.folders;
    QStringList listed;
    for (int i = 0; i < m_folders->count(); ++i) {
        const QVariant path = m_folders->itemData(i);
        // The placeholder has no path data and is skipped, so a menu showing only the placeholder
        // reads back as an empty list.
        if (path.typeId() == QMetaType::QString)
            listed << path.toString();
    }
    // The count matters on the first call: with no folders both lists are empty and equal, but the
    // placeholder still has to be added.
    if (listed == paths && m_folders->count() > 0)
        return;

    // Read before clear(), which drops the selection along with the items.
    const QVariant selected = m_folders->currentData();
    const QString remembered = selected.typeId() == QMetaType::QString ? selected.toString() : QString();
    m_folders->clear();
    if (paths.isEmpty()) {
        m_folders->addItem(QStringLiteral("还未添加扫描目录"));
        return;
    }
    for (const QString &path : paths) {
        m_folders->addItem(ReportText::abbreviateHome(path), path);
        m_folders->setItemData(m_folders->count() - 1, path, Qt::ToolTipRole);
    }
    // With A, B and C listed and B chosen, removing A finds B at index 0 and keeps it. Removing B
    // gives -1, and the first folder is selected instead.
    const int kept = remembered.isEmpty() ? -1 : paths.indexOf(remembered);
    m_folders->setCurrentIndex(kept >= 0 ? kept : 0);
}

void PanelScanPage::scanNow()
{
    m_library.scanNow();
}

void PanelScanPage::chooseFolders()
{
    if (m_chooser) {
        m_chooser->raise();
        m_chooser->activateWindow();
        return;
    }
    // The desktop's chooser is already up; it is modal to this window on the desktop's side.
    if (m_portalChooser)
        return;
    // Once the portal has reported itself unavailable, this page goes straight to Qt's dialog for
    // the rest of its life.
    if (m_portalMissing || !m_portalBus.isConnected()) {
        openFolderDialog();
        return;
    }
    // The desktop's own chooser first, through the portal; Qt's when there is none.
    auto *request = new PortalFolderChooser(m_portalBus, this);
    // Stored, and the signals connected, before open(), because open() can emit unavailable()
    // before it returns.
    m_portalChooser = request;
    // The request is the sender of this signal, so it is released with deleteLater() and not
    // destroyed in the middle of its own emit. The list is empty when no chosen URI was a local
    // path.
    connect(request, &PortalFolderChooser::chosen, this, [this, request](const QStringList &paths) {
        request->deleteLater();
        if (!paths.isEmpty())
            m_library.addFolders(paths);
    });
    connect(request, &PortalFolderChooser::cancelled, request, &QObject::deleteLater);
    connect(request, &PortalFolderChooser::unavailable, this, [this, request] {
        request->deleteLater();
        // Cleared by hand because deleteLater() has not run yet; askingDesktopChooser() would
        // otherwise still be true while Qt's dialog is up.
        m_portalChooser = nullptr;
        m_portalMissing = true;
        openFolderDialog();
    });
    request->open(this, QStringLiteral("选择音频文件夹"), QStringLiteral("扫描"), m_library.downloads());
}

void PanelScanPage::openFolderDialog()
{
    if (m_chooser)
        return;
    auto *chooser = new QFileDialog(this, QStringLiteral("选择音频文件夹"), m_library.downloads());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own widgets: the platform's dialog through Qt picks one folder only.
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setLabelText(QFileDialog::Accept, QStringLiteral("扫描"));
    // Directory mode leaves the dialog's views on single selection, so this has to follow
    // setFileMode() to let several folders be picked.
    for (auto *view : chooser->findChildren<QAbstractItemView *>()) {
        if (qobject_cast<QListView *>(view) || qobject_cast<QTreeView *>(view))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // Only a confirmed choice emits filesSelected; a cancelled chooser changes nothing. The
    // connection ends with this window, so a late answer never reaches a destroyed one.
    connect(chooser, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        if (!paths.isEmpty())
            m_library.addFolders(paths);
    });
    // finished follows both accepting and rejecting, so the next click opens a new dialog even if
    // the old one is not deleted yet.
    connect(chooser, &QDialog::finished, this, [this] { m_chooser = nullptr; });
    m_chooser = chooser;
    // open() returns at once and makes the dialog modal to this window; the answer arrives through
    // the connections above.
    chooser->open();
}

void PanelScanPage::toggleWatch()
{
    m_library.setWatchDownloads(m_watch->isChecked());
}

void PanelScanPage::folderChanged()
{
    // Only a real folder carries a string, so the placeholder cannot be offered for removal.
    m_remove->setEnabled(m_folders->currentData().typeId() == QMetaType::QString);
}

void PanelScanPage::removeFolder()
{
    const QVariant path = m_folders->currentData();
    if (path.typeId() == QMetaType::QString)
        m_library.removeFolder(path.toString());
}
