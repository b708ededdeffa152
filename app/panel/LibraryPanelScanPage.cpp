/*
 * Builds the scan page and carries its actions to the library: scanning, adding and removing
 * folders, and switching the download watch. A folder item carries its full path as item data and
 * the placeholder carries none, which is how the methods here tell them apart. Choosing folders
 * asks the desktop's portal first and falls back to Qt's dialog; both hand a non-empty choice to
 * addFolders. The answers come through signals, so chooseFolders() returns before the user has
 * chosen.
 */
#include "LibraryPanel.h"

#include "AudioLibrary.h"
#include "ElidedLabel.h"
#include "PanelLayout.h"
#include "PortalFolderChooser.h"
#include "ReportText.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

QWidget *LibraryPanel::scanView()
{
    m_chooseButton = new QPushButton(QStringLiteral("选择文件夹并扫描…"));
    connect(m_scanButton, &QPushButton::clicked, this, &LibraryPanel::scanNow);
    connect(m_chooseButton, &QPushButton::clicked, this, &LibraryPanel::chooseFolders);

    auto *scope = PanelLayout::wrapping(QStringLiteral("扫描已选目录；没有选目录时扫描「下载」。"));

    m_folders->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_folders->setMinimumContentsLength(12);
    // The width follows the minimum length of 12 characters and not the longest path, so a deep
    // folder cannot force the window wider.
    m_folders->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(m_folders, &QComboBox::activated, this, &LibraryPanel::folderChanged);
    connect(m_remove, &QPushButton::clicked, this, &LibraryPanel::removeFolder);

    // clicked, unlike toggled, is not emitted by setChecked, so setting the box from code does not
    // write the setting back to the library.
    connect(m_watch, &QCheckBox::clicked, this, &LibraryPanel::toggleWatch);
    auto *watchHint = PanelLayout::wrapping(
        QStringLiteral("应用打开时监测下载目录及其子目录。启用和重开应用时会先补扫一次。"));

    m_status->setFont(PanelLayout::systemFont(13, QFont::DemiBold));

    auto *historyLabel = new QLabel(QStringLiteral("扫描记录"));
    historyLabel->setFont(PanelLayout::systemFont(12, QFont::DemiBold));
    m_history->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_history->setMinimumContentsLength(12);
    m_history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(m_history, &QComboBox::activated, this, &LibraryPanel::historyChanged);

    m_report->setReadOnly(true);
    // Keyboard selection is added by hand, so the text can be selected and copied without a mouse
    // while it stays read-only.
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_report->setFont(PanelLayout::systemFont(12));
    m_report->document()->setDocumentMargin(9);
    m_report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_report->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_report->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_report->setMinimumHeight(105);
    m_report->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_secondaryLabels << scope << watchHint;

    auto *page = new QWidget;
    auto *column = PanelLayout::column({
        PanelLayout::row({m_scanButton, m_chooseButton}),
        scope,
        PanelLayout::row({m_folders, m_remove}, {m_folders}),
        m_watch,
        watchHint,
        m_status,
        PanelLayout::row({historyLabel, m_history}, {m_history}),
        m_report,
    });
    // Counting from 0, item 7 is the report, which takes the spare height. Adding or removing a
    // widget above it in the list moves this index.
    column->setStretch(7, 1);
    PanelLayout::pin(column, page, 14);
    return page;
}

void LibraryPanel::refreshFolders()
{
    const QStringList &paths = m_library.state().settings.folders;
    QStringList listed;
    // The placeholder has no string data and is skipped, so a menu showing only the placeholder
    // counts as an empty list.
    for (int i = 0; i < m_folders->count(); ++i) {
        const QVariant path = m_folders->itemData(i);
        if (path.typeId() == QMetaType::QString)
            listed << path.toString();
    }
    // An unchanged list is left alone, which keeps the user's selection. The count test lets the
    // first call through when there are no folders, so that the placeholder gets added.
    if (listed == paths && m_folders->count() > 0)
        return;

    // Read before clear(), which drops the items together with their data.
    const QVariant selected = m_folders->currentData();
    const QString remembered = selected.typeId() == QMetaType::QString ? selected.toString() : QString();
    m_folders->clear();
    if (paths.isEmpty()) {
        m_folders->addItem(QStringLiteral("还未添加扫描目录"));
        return;
    }
    for (const QString &path : paths) {
        // The visible text is shortened, so the full path goes along as data for comparing and
        // removing, and as the tooltip.
        m_folders->addItem(ReportText::abbreviateHome(path), path);
        m_folders->setItemData(m_folders->count() - 1, path, Qt::ToolTipRole);
    }
    // The selection follows the path, not the position: with /b selected in /a, /b, removing /a
    // leaves /b at index 0, still selected. If /b itself goes, indexOf gives -1 and the first
    // folder is taken.
    const int kept = remembered.isEmpty() ? -1 : paths.indexOf(remembered);
    m_folders->setCurrentIndex(kept >= 0 ? kept : 0);
}

QFileDialog *LibraryPanel::folderChooser() const
{
    return m_chooser;
}

void LibraryPanel::scanNow()
{
    m_library.scanNow();
}

void LibraryPanel::chooseFolders()
{
    // One chooser at a time: a second request brings the open dialog to the front.
    if (m_chooser) {
        m_chooser->raise();
        m_chooser->activateWindow();
        return;
    }
    // The desktop's chooser is already up; it is modal to this window on the desktop's side.
    if (m_portalChooser)
        return;
    // Once the portal has proved unavailable, or when the bus is not connected, Qt's dialog opens
    // without asking the portal again.
    if (m_portalMissing || !m_portalBus.isConnected()) {
        openFolderDialog();
        return;
    }
    // The desktop's own chooser first, through the portal; Qt's when there is none.
    auto *request = new PortalFolderChooser(m_portalBus, this);
    m_portalChooser = request;
    connect(request, &PortalFolderChooser::chosen, this, [this, request](const QStringList &paths) {
        // The request is still emitting this signal, so it must not be deleted directly;
        // deleteLater waits for the event loop.
        request->deleteLater();
        if (!paths.isEmpty())
            m_library.addFolders(paths);
    });
    connect(request, &PortalFolderChooser::cancelled, request, &QObject::deleteLater);
    connect(request, &PortalFolderChooser::unavailable, this, [this, request] {
        request->deleteLater();
        // Cleared at once, since the deletion comes only later and askingDesktopChooser() would
        // otherwise stay true while Qt's dialog is open.
        m_portalChooser = nullptr;
        m_portalMissing = true;
        openFolderDialog();
    });
    // Opened only after the signals are connected, so an answer that comes during the call is not
    // lost.
    request->open(this, QStringLiteral("选择音频文件夹"), QStringLiteral("扫描"), m_library.downloads());
}

bool LibraryPanel::askingDesktopChooser() const
{
    return !m_portalChooser.isNull();
}

void LibraryPanel::openFolderDialog()
{
    if (m_chooser)
        return;
    auto *chooser = new QFileDialog(this, QStringLiteral("选择音频文件夹"), m_library.downloads());
    // The dialog deletes itself on closing, and the finished handler below clears m_chooser, so
    // the next request makes a new one.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own widgets: the platform's dialog through Qt picks one folder only.
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setLabelText(QFileDialog::Accept, QStringLiteral("扫描"));
    // Directory mode lets the user pick a single folder; extended selection in the dialog's list
    // and tree allows several. These views can be found only because the dialog uses Qt's own
    // widgets.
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
    connect(chooser, &QDialog::finished, this, [this] { m_chooser = nullptr; });
    m_chooser = chooser;
    // Unlike exec(), open() returns at once and blocks only the parent window, so the library's
    // signals are still served.
    chooser->open();
}

void LibraryPanel::toggleWatch()
{
    m_library.setWatchDownloads(m_watch->isChecked());
}

void LibraryPanel::folderChanged()
{
    // Remove is enabled only for an item with a path, so it is off on the placeholder.
    m_remove->setEnabled(m_folders->currentData().typeId() == QMetaType::QString);
}

void LibraryPanel::removeFolder()
{
    // The path comes from the item data, as the visible text may be shortened; on the placeholder
    // or an empty menu nothing is removed.
    const QVariant path = m_folders->currentData();
    if (path.typeId() == QMetaType::QString)
        m_library.removeFolder(path.toString());
}
