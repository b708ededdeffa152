/*
 * Builds the management window and keeps it in step with the library: a combo box switches a stack
 * of two pages, and the pages hold the controls and do the work. The library's three signals come
 * in here and go on to the page parts they concern, while a user's actions are passed straight to
 * the scan page. The constructor makes both pages before it connects anything, then colours them
 * and fills them once through refresh(). Palette and appearance changes both end in applyColors().
 */
#include "LibraryPanel.h"

#include "Appearance.h"
#include "AudioLibrary.h"
#include "ManagementBackground.h"
#include "PanelLayout.h"
#include "PanelRulesPage.h"
#include "PanelScanPage.h"
#include "ScanHistoryView.h"

#include <QComboBox>
#include <QEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

LibraryPanel::LibraryPanel(AudioLibrary &library, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_library(library)
{
    m_tabs = new QStackedWidget;
    m_section = new QComboBox;
    m_scanPage = new PanelScanPage(library);
    m_rulesPage = new PanelRulesPage(library);

    setWindowTitle(QStringLiteral("音频管理"));
    resize(715, 585);
    setMinimumSize(530, 440);
    if (const QScreen *screen = this->screen()) {
        // Centres the window on the part of the screen that desktop bars leave free. With 1920 by
        // 1080 free from the origin, the centre is (959, 539) and the 715 by 585 window lands at
        // (602, 247).
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // The order here must match the addWidget calls below: display() and sectionChanged() use one
    // index for both the combo box and the stack.
    m_tabItems = {{QStringLiteral("scan"), QStringLiteral("扫描与监测")},
                  {QStringLiteral("rules"), QStringLiteral("分类规则")}};
    m_tabs->addWidget(m_scanPage);
    m_tabs->addWidget(m_rulesPage);
    m_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    for (const Tab &tab : std::as_const(m_tabItems))
        m_section->addItem(tab.label);
    m_section->setAccessibleName(QStringLiteral("音频管理页面"));
    m_section->setFixedWidth(158);
    m_section->setMinimumHeight(30);
    // QComboBox emits activated only for a user's choice, so setCurrentIndex in display() does not
    // come back through sectionChanged().
    connect(m_section, &QComboBox::activated, this, &LibraryPanel::sectionChanged);

    m_content = new ManagementBackground;
    // The empty widget takes the rest of the row, which keeps the switcher at the leading edge.
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *content = PanelLayout::column({PanelLayout::row({m_section, spacer}, {spacer}), m_tabs});
    // Item 1 is the page stack: it takes the spare height, and the switcher's row keeps its own.
    content->setStretch(1, 1);
    PanelLayout::pin(content, m_content, 16);

    auto *frame = new QVBoxLayout(this);
    // No margin here, so the background reaches the window's edges; the margin of 16 lies inside
    // m_content.
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_content);

    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, &LibraryPanel::applyColors);
    applyColors();

    // The window follows the library on its own, each notice redrawing only what it concerns.
    connect(&library, &AudioLibrary::statusChanged, this, &LibraryPanel::statusChanged);
    connect(&library, &AudioLibrary::historyChanged, this, &LibraryPanel::historyChanged);
    connect(&library, &AudioLibrary::scanProgressed, this, &LibraryPanel::scanProgressed);
    // The signals tell only of later changes, so the present state is read once here.
    refresh();
}

LibraryPanel::~LibraryPanel() = default;

void LibraryPanel::showWindow()
{
    show();
    raise();
    activateWindow();
}

void LibraryPanel::refresh()
{
    statusChanged();
    historyChanged();
}

void LibraryPanel::statusChanged()
{
    m_scanPage->showStatus();
    // Both save buttons are off while the library is busy.
    m_rulesPage->setIdle(!m_library.busy());
    m_scanPage->refreshFolders();
    // The warning shows above the report; nothing else here touches the report.
    m_scanPage->historyView()->followWarning();
}

void LibraryPanel::historyChanged()
{
    m_scanPage->historyView()->refresh();
}

void LibraryPanel::scanProgressed()
{
    m_scanPage->showStatusLine();
}

QList<LibraryPanel::Tab> LibraryPanel::tabItems() const
{
    return m_tabItems;
}

int LibraryPanel::displayedTab() const
{
    return m_tabs->currentIndex();
}

void LibraryPanel::display(int index)
{
    // With two pages only 0 and 1 pass; another index leaves both the stack and the switcher as
    // they were.
    if (index < 0 || index >= m_tabs->count())
        return;
    m_tabs->setCurrentIndex(index);
    m_section->setCurrentIndex(index);
}

void LibraryPanel::sectionChanged()
{
    // A combo box with nothing selected gives -1, which must not reach the stack.
    const int index = m_section->currentIndex();
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

// These ask the page on each call, so the window keeps no pointer of its own to a page's control.
QCheckBox *LibraryPanel::watch() const { return m_scanPage->watch(); }
QPushButton *LibraryPanel::scanButton() const { return m_scanPage->scanButton(); }
QPushButton *LibraryPanel::chooseButton() const { return m_scanPage->chooseButton(); }
QComboBox *LibraryPanel::folders() const { return m_scanPage->folders(); }
QPushButton *LibraryPanel::removeButton() const { return m_scanPage->removeButton(); }
QComboBox *LibraryPanel::history() const { return m_scanPage->historyView()->history(); }
QLabel *LibraryPanel::status() const { return m_scanPage->status(); }
QPlainTextEdit *LibraryPanel::report() const { return m_scanPage->historyView()->report(); }
QPlainTextEdit *LibraryPanel::ruleEditor() const { return m_rulesPage->ruleEditor(); }
QLabel *LibraryPanel::ruleMessage() const { return m_rulesPage->ruleMessage(); }
QPushButton *LibraryPanel::saveButton() const { return m_rulesPage->saveButton(); }
QPushButton *LibraryPanel::saveAndScanButton() const { return m_rulesPage->saveAndScanButton(); }
QPushButton *LibraryPanel::loadExampleButton() const { return m_rulesPage->loadExampleButton(); }
const QList<Date> &LibraryPanel::displayedReports() const { return m_scanPage->historyView()->displayedReports(); }
bool LibraryPanel::ruleMessageIsError() const { return m_rulesPage->ruleMessageIsError(); }
QFileDialog *LibraryPanel::folderChooser() const { return m_scanPage->folderChooser(); }
void LibraryPanel::setPortalBus(const QDBusConnection &bus) { m_scanPage->setPortalBus(bus); }
bool LibraryPanel::askingDesktopChooser() const { return m_scanPage->askingDesktopChooser(); }

void LibraryPanel::scanNow()
{
    m_scanPage->scanNow();
}

void LibraryPanel::chooseFolders()
{
    m_scanPage->chooseFolders();
}

void LibraryPanel::removeFolder()
{
    m_scanPage->removeFolder();
}

void LibraryPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void LibraryPanel::applyColors()
{
    // Setting the labels' palettes must not come back here through their change events.
    if (m_applyingColors)
        return;
    // setPalette delivers its change events before it returns, so a nested call finds the flag
    // still set and stops there.
    m_applyingColors = true;
    m_scanPage->applyColors();
    m_rulesPage->applyColors();
    m_applyingColors = false;
}
