/*
 * Creates the browser window's widgets, arranges them, and adapts the arrangement to the window's
 * width. The constructor makes the controls under a temporary owner, so they exist before there is
 * a window; build() creates the window, moves the controls into its layouts and deletes that
 * owner. After that, updateWindowLayout() switches between the wide, narrow and compact forms and
 * ends by measuring the columns. fitColumns() also runs when the results viewport changes size or
 * a column is dragged, and gives the name column the width the others leave.
 */
#include "BrowserLayout.h"

#include "ActionButton.h"
#include "BramvaultSearchField.h"
#include "LayoutBreakpoints.h"
#include "BrowserHeader.h"
#include "BrowserTable.h"
#include "Fonts.h"
#include "PopUpButton.h"
#include "Resources.h"
#include "ResultsModel.h"
#include "SectionsModel.h"
#include "SidebarView.h"
#include "Surface.h"
#include "TruncatingLabel.h"
#include "WaveView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QScreen>

namespace {
// Plain text format keeps a text such as "<b>" from being read as markup.
QLabel *makeLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

TruncatingLabel *makeTruncating(const QString &text, const QFont &font, Qt::TextElideMode mode, QWidget *parent)
{
    auto *label = new TruncatingLabel(mode, parent);
    label->setText(text);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The layout is made without a parent; it gets its owner when the caller adds it to another
// layout.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

// Vertical stacks stretch every arranged view to their own width.
QVBoxLayout *stack(int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

void BrowserLayout::createControls()
{
    // Holds the controls until build() moves them into the window. A control that is never placed
    // in a layout is deleted together with this owner.
    m_controlsOwner = new QWidget;
    QWidget *owner = m_controlsOwner;

    m_views.search = new BramvaultSearchField(owner);
    m_views.search->setAccessibleName(QStringLiteral("搜索音效"));
    // Ignored makes the layout disregard the field's preferred width, so it can shrink in a small
    // window and otherwise takes the stretch it is given in the search row.
    m_views.search->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_views.search->setFixedHeight(34);

    m_views.sources = new PopUpButton(owner);
    m_views.sources->setAccessibleName(QStringLiteral("按来源筛选"));
    m_views.sources->setFixedSize(m_sourceWidth, 34);
    m_views.sources->setFont(Fonts::system(13));

    m_views.sectionPicker = new PopUpButton(owner);
    m_views.sectionPicker->addItems(m_sectionsModel->names());
    m_views.sectionPicker->setAccessibleName(QStringLiteral("音效分类"));
    m_views.sectionPicker->setFont(Fonts::system(13, QFont::DemiBold));
    m_views.sectionPicker->setFixedHeight(28);
    // Hidden explicitly, so showing the window does not show it; updateWindowLayout() swaps it
    // with the list title when the layout turns compact.
    m_views.sectionPicker->hide();

    m_views.sidebar = new BrowserTable(owner);
    m_views.sidebar->setModel(m_sectionsModel);
    m_views.sidebar->setAccessibleName(QStringLiteral("音效分类"));
    // The model has to be set first, because the header has no sections to size without one. The
    // 180 is just a starting width: the single column is stretched to the table below.
    setUpTable(m_views.sidebar, {{QStringLiteral("section"), QStringLiteral("分类"), 180}}, false);
    m_views.sidebar->verticalHeader()->setDefaultSectionSize(35);
    m_views.sidebar->horizontalHeader()->setStretchLastSection(true);

    m_views.results = new BrowserTable(owner);
    m_views.results->setModel(m_resultsModel);
    m_views.results->setAccessibleName(QStringLiteral("音效列表"));
    // m_views.results must already be assigned here, since setUpTable() compares its table with it
    // to decide how identifiers map to columns. The name width is provisional and is replaced by
    // fitColumns().
    setUpTable(m_views.results,
               {{QStringLiteral("star"), QStringLiteral("收藏"), 43},
                {QStringLiteral("name"), QStringLiteral("音效名称"), 465},
                {QStringLiteral("category"), QStringLiteral("类型"), 131},
                {QStringLiteral("source"), QStringLiteral("来源"), 139},
                {QStringLiteral("duration"), QStringLiteral("时长"), 74},
                {QStringLiteral("location"), QStringLiteral("位置"), 140}},
               true);
    m_views.results->verticalHeader()->setDefaultSectionSize(36);
    m_views.results->setDragEnabled(true);
    // Rows can be dragged out but nothing can be dropped on the list, and the default action is a
    // copy rather than a move.
    m_views.results->setDragDropMode(QAbstractItemView::DragOnly);
    m_views.results->setDefaultDropAction(Qt::CopyAction);
    // The columns are measured against the viewport once it has its new size: a window resize
    // reaches the viewport only after the window's layout has run, and a scroll bar that comes
    // or goes changes the viewport without any window resize.
    connect(m_views.results, &BrowserTable::viewportResized, this, &BrowserLayout::fitColumns);
    connect(m_views.results->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Keep the user's resizing within each column's limits; the name column takes the rest.
        // A column being hidden passes through width 0; its width comes back when it is shown.
        const QString identifier = ResultsModel::identifier(column);
        // Skipping the name column also ends the cycle with fitColumns(), whose own resizing of
        // that column comes back through this signal.
        if (identifier == QStringLiteral("name") || size == 0)
            return;
        const int minimum = identifier == QStringLiteral("star") ? 38 : 74;
        const int maximum = identifier == QStringLiteral("star") ? 49 : QWIDGETSIZE_MAX;
        // Dragging the star column to 60 gives 49 here; resizeSection() then emits the signal
        // again with 49, and that second pass has nothing to bound and refits the name column.
        // Other columns have a lower limit of 74 and practically no upper one.
        const int bounded = std::clamp(size, minimum, maximum);
        if (bounded != size)
            m_views.results->horizontalHeader()->resizeSection(column, bounded);
        else
            fitColumns();
    });

    m_views.listTitle = makeLabel(QStringLiteral("全部音效"), Fonts::system(13, QFont::DemiBold), owner);
    m_views.count = makeLabel(QString(), Fonts::monospacedDigits(12, QFont::Medium), owner);
    m_views.count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_views.title = makeTruncating(QStringLiteral("选择一条音效试听"), Fonts::system(17, QFont::DemiBold), Qt::ElideMiddle, owner);
    m_views.metadata = makeTruncating(QString(), Fonts::system(12), Qt::ElideRight, owner);
    m_views.hint = makeTruncating(QStringLiteral("可以从列表拖动原文件，也可在文件管理器中显示。"), Fonts::system(11),
                            Qt::ElideMiddle, owner);
    m_views.time = makeLabel(QStringLiteral("0:00.00"), Fonts::monospacedDigits(12, QFont::Medium), owner);
    m_views.time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the labels made here; buildSidebar() and buildInspector() append their captions, so a
    // copy of the list taken before build() would lack those.
    m_views.secondaryLabels = {m_views.count, m_views.metadata, m_views.hint, m_views.time};

    m_views.wave = new WaveView(owner);
    m_views.wave->setFixedHeight(66);
    m_views.wave->setAccessibleName(QStringLiteral("音频波形"));

    m_views.playButton = new ActionButton(QStringLiteral("试听"), QStringLiteral("play.fill"), true, owner);
    m_views.loopButton = new ActionButton(QStringLiteral("循环"), QStringLiteral("repeat"), false, owner);
    m_views.autoPlayButton = new ActionButton(QStringLiteral("自动播放"), QStringLiteral("play.square.stack"), false, owner);
    m_views.levelMatchButton = new ActionButton(QStringLiteral("音量匹配"), QStringLiteral("speaker.wave.2"), false, owner);
    m_views.outputButton = new ActionButton(QStringLiteral("输出设备"), QStringLiteral("headphones"), false, owner);
    m_views.outputButton->setLabel(QStringLiteral("输出设备"), QStringLiteral("headphones"), true);
    m_views.outputButton->setSmall(true);
    m_views.favoriteButton = new ActionButton(QStringLiteral("收藏"), QStringLiteral("star"), false, owner);
    m_views.revealButton = new ActionButton(QStringLiteral("在文件管理器中显示"), QStringLiteral("folder"), false, owner);
    m_views.copyButton = new ActionButton(QStringLiteral("复制路径"), QStringLiteral("doc.on.doc"), false, owner);
    m_views.managementButton = new ActionButton(QStringLiteral("音频管理"), QStringLiteral("tray.full"), false, owner);
}

// The header flag decides two things: whether the table gets visible column titles, and whether it
// may be left without a selected row. Call it after setModel(), because it sizes sections that
// exist only with a model.
void BrowserLayout::setUpTable(BrowserTable *table, const QList<std::tuple<QString, QString, int>> &columns, bool header)
{
    if (header) {
        auto *browserHeader = new BrowserHeader(table);
        // Replaces the table's header, so it has to come before the loop below; widths set on the
        // previous header would be lost with it.
        table->setHorizontalHeader(browserHeader);
        // Equal to the star column's lower limit in the sectionResized handler, so that column can
        // really be dragged down to 38.
        browserHeader->setMinimumSectionSize(38);
        browserHeader->setFixedHeight(28);
        browserHeader->setStretchLastSection(false);
        // The name column is never hidden, so it shows the order of a hidden column.
        browserHeader->setOrderCarrier(ResultsModel::columnOf(QStringLiteral("name")));
    } else {
        table->horizontalHeader()->hide();
    }
    for (const auto &[identifier, title, width] : columns) {
        Q_UNUSED(title) // the model names its columns
        const int column = table == m_views.results ? ResultsModel::columnOf(identifier) : 0;
        table->horizontalHeader()->resizeSection(column, width);
        // The name column takes whatever the others leave, so only the others are dragged.
        table->horizontalHeader()->setSectionResizeMode(
            column, identifier == QStringLiteral("name") ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    // The results list may have no selection, while the section list keeps one.
    table->setAllowsEmptySelection(header);
}

// Returns a label without a parent, which the caller has to place in a layout or give a parent. If
// the image cannot be loaded, the label stays empty but keeps its fixed size, so the arrangement
// around it does not shift.
QLabel *BrowserLayout::logo(int size) const
{
    auto *image = new QLabel;
    image->setFixedSize(size, size);
    QPixmap brand(resourceDirectory() + QStringLiteral("/BrandMark.png"));
    if (!brand.isNull()) {
        // Scale for the sharpest screen the window may land on.
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        // For a size of 42 at ratio 2 the image is scaled to fit 84 by 84 pixels; setting the
        // ratio on the pixmap makes it draw at 42 again, with the full detail.
        QPixmap scaled = brand.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        image->setPixmap(scaled);
        image->setAlignment(Qt::AlignCenter);
    }
    return image;
}

// The models are used at once by createControls() and are not owned by the views that show them.
BrowserLayout::BrowserLayout(ResultsModel *results, SectionsModel *sections, QObject *parent)
    : QObject(parent), m_resultsModel(results), m_sectionsModel(sections)
{
    createControls();
}

// Before build() the controls belong to m_controlsOwner; afterwards they belong to the window and
// the owner is null. Deleting both covers either state, and a window that is already gone reads as
// null through its guarded pointer.
BrowserLayout::~BrowserLayout()
{
    delete m_views.window.data();
    delete m_controlsOwner;
}

void BrowserLayout::build()
{
    if (built())
        return;
    m_views.window = new QWidget;
    m_views.window->setWindowTitle(QStringLiteral("Quorl"));
    m_views.window->setObjectName(QStringLiteral("browserWindow"));
    const QString icon = resourceDirectory() + QStringLiteral("/quorl.png");
    if (QFile::exists(icon))
        m_views.window->setWindowIcon(QIcon(icon));
    m_views.window->setMinimumSize(398, 538);
    m_views.window->resize(1160, 780);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centres the window in the area free of panels: in an area of 1920 by 1040 at the origin,
        // 1160 by 780 lands at 380, 130. Without a screen the position is left to the system.
        QRect frame(QPoint(0, 0), m_views.window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_views.window->move(frame.topLeft());
    }

    m_views.content = new Surface(Palette::canvas, 0, false, false, m_views.window);
    auto *windowLayout = new QVBoxLayout(m_views.window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    // The content may be squeezed down to the window's minimum size.
    windowLayout->setSizeConstraint(QLayout::SetNoConstraint);
    windowLayout->addWidget(m_views.content);

    auto *contentLayout = new QHBoxLayout(m_views.content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    // The order matters: both parts use m_views.content as a parent, so it has to exist by now.
    contentLayout->addWidget(buildSidebar());
    contentLayout->addWidget(buildMainArea(), 1);

    // The layouts have given the controls new parents in the window, so this deletes just the
    // empty holder. Doing it before the two build steps would delete the controls themselves.
    delete m_controlsOwner;
    m_controlsOwner = nullptr;
}

QWidget *BrowserLayout::buildSidebar()
{
    m_views.sidebarView = new SidebarView(m_views.content);
    m_views.sidebarView->setFixedWidth(224);

    auto *content = stack(9);
    content->setContentsMargins(14, 21, 14, 21);
    m_views.sidebarView->setLayout(content);

    auto *brand = row(9);
    brand->addWidget(logo(42));
    auto *names = stack(3);
    // Equal stretches above and below keep the two lines centred beside the logo.
    names->addStretch(1);
    QLabel *appName = makeLabel(QStringLiteral("Quorl"), Fonts::system(16, QFont::DemiBold), m_views.sidebarView);
    appName->setMinimumWidth(92);
    names->addWidget(appName);
    QLabel *subtitle = makeLabel(QStringLiteral("本机素材库"), Fonts::system(11, QFont::Medium), m_views.sidebarView);
    names->addWidget(subtitle);
    names->addStretch(1);
    brand->addLayout(names);
    brand->addStretch(1);
    content->addLayout(brand);
    content->addSpacing(23);

    QLabel *caption = makeLabel(QStringLiteral("音效分类"), Fonts::system(11, QFont::DemiBold), m_views.sidebarView);
    content->addWidget(caption);
    m_views.sidebar->setParent(m_views.sidebarView);
    // Ignoring the table's preferred height keeps a long section list from pushing the window
    // taller; the stretch of 1 gives it the free height, and it scrolls beyond that.
    m_views.sidebar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    content->addWidget(m_views.sidebar, 1);
    QLabel *shortcuts = makeLabel(QStringLiteral("Ctrl+F  搜索     空格  试听"), Fonts::system(11, QFont::Medium), m_views.sidebarView);
    content->addWidget(shortcuts);
    m_views.secondaryLabels << subtitle << caption << shortcuts;
    return m_views.sidebarView;
}

QWidget *BrowserLayout::buildMainArea()
{
    auto *main = new Surface(Palette::canvas, 0, false, false, m_views.content);
    auto *layout = stack(12);
    layout->setContentsMargins(23, 17, 23, 17);
    main->setLayout(layout);

    auto *header = row(9);
    m_views.logoInHeader = logo(37);
    m_views.logoInHeader->setParent(main);
    // Shown by updateWindowLayout() in the compact form, where the sidebar with the other logo is
    // hidden.
    m_views.logoInHeader->hide();
    header->addWidget(m_views.logoInHeader);
    QLabel *heading = makeLabel(QStringLiteral("音效库"), Fonts::system(29, QFont::DemiBold), main);
    // The CJK fallback's line spacing would make the row taller than the title needs.
    heading->setFixedHeight(37);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(m_views.managementButton);
    layout->addLayout(header);

    auto *searchRow = row(9);
    searchRow->addWidget(m_views.search, 1);
    searchRow->addWidget(m_views.sources);
    layout->addLayout(searchRow);
    layout->addSpacing(17);

    auto *listHeader = row(8);
    // The title and the picker share this place: updateWindowLayout() shows one and hides the
    // other.
    listHeader->addWidget(m_views.listTitle);
    listHeader->addWidget(m_views.sectionPicker);
    listHeader->addStretch(1);
    listHeader->addWidget(m_views.count);
    layout->addLayout(listHeader);

    auto *resultsPanel = new Surface(Palette::paper, 12, true, false, main);
    m_views.resultsPanel = resultsPanel;
    // A starting value; fitResultsPanelHeight() lowers it, down to 60, when the window is too
    // short.
    resultsPanel->setMinimumHeight(125);
    auto *resultsLayout = new QVBoxLayout(resultsPanel);
    resultsLayout->setContentsMargins(6, 5, 6, 5);
    resultsLayout->addWidget(m_views.results);
    // As in the sidebar, the number of rows must not drive the panel's height. The panel's stretch
    // takes the spare height and the inspector below keeps its own.
    m_views.results->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    layout->addWidget(resultsPanel, 1);

    layout->addWidget(buildInspector());
    return main;
}

// Builds the preview panel without a parent; the main area's layout takes it over as soon as it is
// returned. The controls move into it when their rows are added.
QWidget *BrowserLayout::buildInspector()
{
    auto *panel = new Surface(Palette::paper, 15, true, true);
    auto *content = stack(7);
    content->setContentsMargins(17, 15, 17, 15);
    panel->setLayout(content);

    auto *caption = row(8);
    QLabel *captionLabel = makeLabel(QStringLiteral("试听"), Fonts::system(11, QFont::DemiBold), panel);
    m_views.secondaryLabels << captionLabel;
    caption->addWidget(captionLabel);
    caption->addSpacing(4);
    caption->addWidget(m_views.autoPlayButton);
    caption->addWidget(m_views.levelMatchButton);
    caption->addWidget(m_views.outputButton);
    caption->addStretch(1);
    caption->addWidget(m_views.time);
    content->addLayout(caption);
    content->addWidget(m_views.title);
    content->addSpacing(3);
    content->addWidget(m_views.metadata);
    content->addWidget(m_views.wave);
    content->addSpacing(9);

    auto *buttons = row(7);
    buttons->addWidget(m_views.playButton);
    buttons->addWidget(m_views.loopButton);
    buttons->addWidget(m_views.favoriteButton);
    buttons->addWidget(m_views.revealButton);
    buttons->addWidget(m_views.copyButton);
    buttons->addStretch(1);
    content->addLayout(buttons);
    content->addWidget(m_views.hint);
    // A fixed vertical policy holds the panel at its preferred height, so extra window height goes
    // to the results list.
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return panel;
}

// Safe to call on each resize: the visibility changes run only when a width limit is crossed,
// while the heights and columns are fitted each time.
void BrowserLayout::updateWindowLayout()
{
    if (!m_views.window)
        return;
    const int w = m_views.window->width();

    const bool compact = LayoutBreakpoints::compact(w);
    // The sidebar, header logo, list title and section picker change together, so one stored flag
    // stands for the state of all four.
    if (compact != m_compact) {
        m_compact = compact;
        // Hiding the sidebar moves focus on by itself; ask before that happens.
        const bool sidebarFocused = m_views.window->focusWidget() == m_views.sidebar;
        m_views.sidebarView->setVisible(!compact);
        m_views.logoInHeader->setVisible(compact);
        m_views.listTitle->setVisible(!compact);
        m_views.sectionPicker->setVisible(compact);
        if (compact && sidebarFocused)
            m_views.search->setFocus(Qt::OtherFocusReason);
    }

    // The file columns come and go with the room for them, in the wide layout only.
    const bool fileColumns = LayoutBreakpoints::showsFileColumns(w);
    // The duration column's state speaks for both file columns, which are hidden and shown as a
    // pair. If there is room and the column is hidden, the two sides differ and both are shown.
    if (fileColumns != !m_views.results->isColumnHidden(ResultsModel::duration)) {
        m_views.results->setColumnHidden(ResultsModel::duration, !fileColumns);
        m_views.results->setColumnHidden(ResultsModel::location, !fileColumns);
    }

    const bool narrow = LayoutBreakpoints::narrow(w);
    if (narrow != m_narrow) {
        m_narrow = narrow;
        m_sourceWidth = narrow ? 113 : 144;
        m_views.sources->setFixedWidth(m_sourceWidth);
        m_views.results->setColumnHidden(ResultsModel::category, narrow);
        m_views.results->setColumnHidden(ResultsModel::source, narrow);
        // Read before the row height and the model's detail setting change, so the same row can be
        // selected again if the selection is lost on the way.
        const int selectedRow = m_views.results->selectedRow();
        // The taller rows make room for the detail line that name cells show under the name in the
        // narrow layout.
        m_views.results->verticalHeader()->setDefaultSectionSize(narrow ? 47 : 36);
        m_resultsModel->setShowsDetail(narrow);
        restoreResultsSelection(selectedRow);
        // Emitted after columns, row heights and selection are in place, so listeners see the
        // finished table.
        emit narrowChanged(narrow);
    }
    // Comes before the layout is activated, so the new minimum height already counts in that pass.
    fitResultsPanelHeight();
    // Layout follows the new visibility before the columns are measured.
    if (m_views.content->layout())
        m_views.content->layout()->activate();
    fitColumns();
}

void BrowserLayout::fitResultsPanelHeight()
{
    // The list keeps at least 125 pixels, except in a window too short for that and the full
    // inspector: then the list gives way, so the inspector is never drawn over.
    QLayout *layout = m_views.resultsPanel->parentWidget()->layout();
    // The layout's minimum includes the panel's present one, so subtracting that leaves what
    // everything else needs.
    const int others = layout->totalMinimumSize().height() - m_views.resultsPanel->minimumHeight();
    // If the rest needs 500, a window 780 high leaves 280 and the minimum is capped at 125, one
    // 600 high gives 100, and one 538 high leaves 38, which is raised to 60.
    const int minimum = std::clamp(m_views.window->height() - others, 60, 125);
    if (m_views.resultsPanel->minimumHeight() != minimum)
        m_views.resultsPanel->setMinimumHeight(minimum);
}

void BrowserLayout::restoreResultsSelection(int row)
{
    // A row of -1 or one past the end leaves the selection alone, and a row that is still selected
    // is not selected again.
    if (row >= 0 && row < m_resultsModel->rowCount() && m_views.results->selectedRow() != row)
        m_views.results->selectRow(row);
}

// Gives the name column the viewport's width minus the other visible columns and the spacing.
void BrowserLayout::fitColumns()
{
    if (!m_views.results)
        return;
    const int contentWidth = m_views.results->viewport()->width();
    const int name = ResultsModel::columnOf(QStringLiteral("name"));
    // Before the table has been laid out there is no width to share.
    if (contentWidth <= 0 || name < 0)
        return;
    QHeaderView *header = m_views.results->horizontalHeader();
    int used = 0;
    int n = 0;
    for (int column = 0; column < ResultsModel::columnCount_; ++column) {
        if (column == name || m_views.results->isColumnHidden(column))
            continue;
        used += header->sectionSize(column);
        ++n;
    }
    // Counting the name column too, n + 1 columns each take one spacing. With all six shown at
    // their starting widths, the others use 43 + 131 + 139 + 74 + 140 = 527, so a viewport of 1000
    // leaves 473 less six spacings. Below 160 the name stops shrinking and the columns together
    // become wider than the viewport.
    const int width = std::max(160, contentWidth - used - intercellSpacing * (n + 1));
    if (header->sectionSize(name) != width)
        header->resizeSection(name, width);
}
