#include "LibraryPanel.h"

#include "Appearance.h"
#include "AudioLibrary.h"
#include "ElidedLabel.h"
#include "ManagementBackground.h"
#include "PanelLayout.h"
#include "PanelText.h"
#include "Palette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Error text in the rule message line; strong enough to read at a small size on either background.
constexpr PaletteColor errorRed{0xFFC4281C, 0xFFFF6F66};

} // namespace

LibraryPanel::LibraryPanel(AudioLibrary &library, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_library(library)
{
    m_watch = new QCheckBox(QStringLiteral("监测下载目录"));
    m_scanButton = new QPushButton(QStringLiteral("立即扫描"));
    m_folders = new QComboBox;
    m_remove = new QPushButton(QStringLiteral("移除扫描目录"));
    m_history = new QComboBox;
    m_status = new ElidedLabel;
    m_report = new QPlainTextEdit;
    m_ruleEditor = new QPlainTextEdit;
    m_ruleMessage = PanelLayout::wrapping(QString());
    m_saveButton = new QPushButton(QStringLiteral("保存规则"));
    m_saveAndScan = new QPushButton(QStringLiteral("保存并重扫"));
    m_tabs = new QStackedWidget;
    m_section = new QComboBox;

    setWindowTitle(QStringLiteral("音频管理"));
    resize(715, 585);
    setMinimumSize(530, 440);
    if (const QScreen *screen = this->screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    m_tabItems = {{QStringLiteral("scan"), QStringLiteral("扫描与监测")},
                  {QStringLiteral("rules"), QStringLiteral("分类规则")}};
    m_tabs->addWidget(scanView());
    m_tabs->addWidget(ruleView());
    m_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    for (const Tab &tab : std::as_const(m_tabItems))
        m_section->addItem(tab.label);
    m_section->setAccessibleName(QStringLiteral("音频管理页面"));
    m_section->setFixedWidth(158);
    m_section->setMinimumHeight(30);
    connect(m_section, &QComboBox::activated, this, &LibraryPanel::sectionChanged);

    m_content = new ManagementBackground;
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *content = PanelLayout::column({PanelLayout::row({m_section, spacer}, {spacer}), m_tabs});
    content->setStretch(1, 1);
    PanelLayout::pin(content, m_content, 16);

    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_content);

    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, &LibraryPanel::applyColors);
    applyColors();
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
    const AudioSettings &settings = m_library.state().settings;
    m_watch->setChecked(settings.watchDownloads);

    m_status->setText(PanelText::statusLine(m_library.watching(), m_watch->isChecked(), m_library.status()));
    m_status->setToolTip(m_library.downloads());
    m_status->update();

    const bool idle = !m_library.busy();
    m_scanButton->setEnabled(idle);
    m_saveButton->setEnabled(idle);
    m_saveAndScan->setEnabled(idle);

    refreshFolders();
    m_folders->setEnabled(!settings.folders.isEmpty());
    m_remove->setEnabled(!settings.folders.isEmpty());

    refreshHistory();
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
    if (index < 0 || index >= m_tabs->count())
        return;
    m_tabs->setCurrentIndex(index);
    m_section->setCurrentIndex(index);
}

void LibraryPanel::sectionChanged()
{
    const int index = m_section->currentIndex();
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

QLabel *LibraryPanel::status() const
{
    return m_status;
}

void LibraryPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void LibraryPanel::setRuleMessage(const QString &text, bool error)
{
    m_ruleMessage->setText(text);
    m_ruleMessageIsError = error;
    applyColors();
}

void LibraryPanel::applyColors()
{
    // Setting the labels' palettes must not come back here through their change events.
    if (m_applyingColors)
        return;
    m_applyingColors = true;
    const InterfaceTheme theme = themeFor(this);
    const QColor secondary = Palette::secondary.resolve(theme);
    for (QLabel *label : std::as_const(m_secondaryLabels)) {
        const QColor color = label == m_ruleMessage && m_ruleMessageIsError ? errorRed.resolve(theme) : secondary;
        if (label->palette().color(QPalette::WindowText) != color) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, color);
            label->setPalette(palette);
        }
    }
    m_applyingColors = false;
}
