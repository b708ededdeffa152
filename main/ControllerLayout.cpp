/*
 * Builds the browser's widgets in two steps and then fits them to the window. createControls makes
 * the controls, models and connections under a temporary parent; buildWindow later places them in
 * nested layouts, which gives them new parents, and deletes the temporary one. After that
 * updateWindowLayout runs for each window resize: it switches between the wide, compact and narrow
 * arrangements, sets the results panel's minimum height and ends in fitColumns, which hands the
 * name column the width left over.
 */
#include "Controller.h"

#include "ActionButton.h"
#include "Appearance.h"
#include "BramvaultSearchField.h"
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
#include <QScrollBar>

namespace {
QLabel *makeLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // Plain text shows a name with angle brackets as written instead of reading it as markup.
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

// The layout has no parent yet: the caller must add it to another layout, which then owns it and
// gives its widgets their parent.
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

// applyLabelColors puts the handle's colour in place of %1. The line buttons get no height, so
// only the handle shows.
const char *const scrollBarStyle =
    "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px 2px 1px; }"
    "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 28px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";
} // namespace

// Called by the constructor, before there is a window. m_sections must be filled by then.
void Controller::createControls()
{
    // It has no parent itself, so the destructor deletes it, with the controls, when no window was
    // ever built.
    m_controlsOwner = new QWidget;
    QWidget *owner = m_controlsOwner;

    m_search = new BramvaultSearchField(owner);
    m_search->setPlaceholderText(QStringLiteral("搜索音效，如「脚步」或 Whoosh"));
    m_search->setAccessibleName(QStringLiteral("搜索音效"));
    // Ignored lets the field become narrower than its size hint; its stretch in the search row
    // then gives it the width left beside the source filter.
    m_search->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_search->setFixedHeight(34);
    // textEdited follows the user's typing only; setText from code does not emit it and so starts
    // no search.
    connect(m_search, &QLineEdit::textEdited, this, &Controller::controlTextDidChange);
    connect(m_search, &BramvaultSearchField::beganEditing, this, &Controller::controlTextDidBeginEditing);

    m_sources = new PopUpButton(owner);
    m_sources->setAccessibleName(QStringLiteral("按来源筛选"));
    m_sources->setFixedSize(m_sourceWidth, 34);
    m_sources->setFont(Fonts::system(13));
    // activated comes from a choice by the user, not from filling the box or setting its index in
    // code.
    connect(m_sources, &QComboBox::activated, this, &Controller::sourceChanged);

    m_sectionPicker = new PopUpButton(owner);
    // Same list and order as the sidebar's rows, so item n of the picker and row n of the sidebar
    // are the same section.
    m_sectionPicker->addItems(m_sections);
    m_sectionPicker->setAccessibleName(QStringLiteral("音效分类"));
    m_sectionPicker->setFont(Fonts::system(13, QFont::DemiBold));
    m_sectionPicker->setFixedHeight(28);
    m_sectionPicker->hide();
    connect(m_sectionPicker, &QComboBox::activated, this, &Controller::sectionChanged);

    m_sectionsModel = new SectionsModel(m_sections, this);
    // m_sidebar is still null at this point; the lambda reads it when it is called, by which time
    // it is set.
    m_sectionsModel->countText = [this](int row) { return cell(m_sidebar, row, 0).count; };
    m_sidebar = new BrowserTable(owner);
    m_sidebar->setModel(m_sectionsModel);
    m_sidebar->setAccessibleName(QStringLiteral("音效分类"));
    m_sidebar->cellProvider = [this](int row, int column) { return cell(m_sidebar, row, column); };
    setUpTable(m_sidebar, {{QStringLiteral("section"), QStringLiteral("分类"), 180}}, false);
    m_sidebar->verticalHeader()->setDefaultSectionSize(35);
    m_sidebar->horizontalHeader()->setStretchLastSection(true);
    // The table gets its selection model from setModel, so this connection has to come after it.
    connect(m_sidebar->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(m_sidebar); });

    m_resultsModel = new ResultsModel(m_filtered, m_favorites, this);
    m_resultsModel->dragItem = [this](int row) { return pasteboardWriterForRow(m_results, row); };
    m_results = new BrowserTable(owner);
    m_results->setModel(m_resultsModel);
    m_results->setAccessibleName(QStringLiteral("音效列表"));
    m_results->cellProvider = [this](int row, int column) { return cell(m_results, row, column); };
    setUpTable(m_results,
               {{QStringLiteral("star"), QStringLiteral("收藏"), 43},
                {QStringLiteral("name"), QStringLiteral("音效名称"), 465},
                {QStringLiteral("category"), QStringLiteral("类型"), 131},
                {QStringLiteral("source"), QStringLiteral("来源"), 139}},
               true);
    m_results->verticalHeader()->setDefaultSectionSize(36);
    m_results->setDragEnabled(true);
    // Rows can be dragged out, but nothing can be dropped on the list. The default action is a
    // copy, so a drop elsewhere is not offered as a move of the library's file.
    m_results->setDragDropMode(QAbstractItemView::DragOnly);
    m_results->setDefaultDropAction(Qt::CopyAction);
    connect(m_results->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(m_results); });
    connect(m_results, &QAbstractItemView::doubleClicked, this, &Controller::playSelection);
    // The columns are measured against the viewport once it has its new size: a window resize
    // reaches the viewport only after the window's layout has run, and a scroll bar that comes
    // or goes changes the viewport without any window resize.
    connect(m_results, &BrowserTable::viewportResized, this, &Controller::fitColumns);
    connect(m_results->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Keep the user's resizing within each column's limits; the name column takes the rest.
        // A column being hidden passes through width 0; its width comes back when it is shown.
        const QString identifier = ResultsModel::identifier(column);
        // fitColumns resizes the name column itself, and that signal must not lead back into it.
        if (identifier == QStringLiteral("name") || size == 0)
            return;
        const int minimum = identifier == QStringLiteral("star") ? 38 : 74;
        const int maximum = identifier == QStringLiteral("star") ? 49 : QWIDGETSIZE_MAX;
        // Correcting a width emits this signal again, and the second call does the fitting.
        // Dragging the star column to 60 gives 49, so the section is resized to 49; the handler
        // runs again with 49, finds nothing to correct and calls fitColumns.
        const int bounded = std::clamp(size, minimum, maximum);
        if (bounded != size)
            m_results->horizontalHeader()->resizeSection(column, bounded);
        else
            fitColumns();
    });

    m_listTitle = makeLabel(QStringLiteral("全部音效"), Fonts::system(13, QFont::DemiBold), owner);
    m_count = makeLabel(QString(), Fonts::monospacedDigits(12, QFont::Medium), owner);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_title = makeTruncating(QStringLiteral("选择一条音效试听"), Fonts::system(17, QFont::DemiBold), Qt::ElideMiddle, owner);
    m_metadata = makeTruncating(QString(), Fonts::system(12), Qt::ElideRight, owner);
    m_hint = makeTruncating(QStringLiteral("可以从列表拖动原文件，也可在 Finder 中定位。"), Fonts::system(11),
                            Qt::ElideMiddle, owner);
    m_time = makeLabel(QStringLiteral("0:00.00"), Fonts::monospacedDigits(12, QFont::Medium), owner);
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // applyLabelColors recolours the labels in this list. buildSidebar and buildInspector append
    // theirs, so this assignment has to come before them.
    m_secondaryLabels = {m_count, m_metadata, m_hint, m_time};

    m_wave = new WaveView(owner);
    m_wave->setFixedHeight(66);
    m_wave->setAccessibleName(QStringLiteral("音频波形"));
    m_wave->seek = [this](double fraction) { seek(fraction); };

    m_playButton = new ActionButton(QStringLiteral("试听"), QStringLiteral("play.fill"), true, owner);
    connect(m_playButton, &QPushButton::clicked, this, &Controller::playSelection);
    m_favoriteButton = new ActionButton(QStringLiteral("收藏"), QStringLiteral("star"), false, owner);
    connect(m_favoriteButton, &QPushButton::clicked, this, &Controller::toggleFavorite);
    m_revealButton = new ActionButton(QStringLiteral("在 Finder 中定位"), QStringLiteral("folder"), false, owner);
    connect(m_revealButton, &QPushButton::clicked, this, &Controller::reveal);
    m_copyButton = new ActionButton(QStringLiteral("复制路径"), QStringLiteral("doc.on.doc"), false, owner);
    connect(m_copyButton, &QPushButton::clicked, this, &Controller::copyPath);
    m_managementButton = new ActionButton(QStringLiteral("音频管理"), QStringLiteral("tray.full"), false, owner);
    connect(m_managementButton, &QPushButton::clicked, this, &Controller::openLibraryPanel);
}

// The table needs its model first, as there are no columns to size without one. `header` tells the
// results table from the sidebar, and so also decides whether the selection may be empty.
void Controller::setUpTable(BrowserTable *table, const QList<std::tuple<QString, QString, int>> &columns, bool header)
{
    if (header) {
        auto *browserHeader = new BrowserHeader(table);
        // This replaces the header the table was created with, so the widths and modes below, and
        // the connections createControls makes to the header, have to come afterwards.
        table->setHorizontalHeader(browserHeader);
        browserHeader->setMinimumSectionSize(38);
        browserHeader->setFixedHeight(28);
        browserHeader->setStretchLastSection(false);
    } else {
        table->horizontalHeader()->hide();
    }
    for (const auto &[identifier, title, width] : columns) {
        Q_UNUSED(title) // the model names its columns
        const int column = table == m_results ? ResultsModel::columnOf(identifier) : 0;
        table->horizontalHeader()->resizeSection(column, width);
        // The name column takes whatever the others leave, so only the others are dragged.
        table->horizontalHeader()->setSectionResizeMode(
            column, identifier == QStringLiteral("name") ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    // The results may have no row selected. The sidebar keeps one, since its row stands for the
    // section being shown.
    table->setAllowsEmptySelection(header);
}

// The label is returned without a parent, so the caller has to place it in a widget or layout. If
// the image cannot be loaded, an empty label of the same size keeps the space.
QLabel *Controller::logo(int size) const
{
    auto *image = new QLabel;
    image->setFixedSize(size, size);
    QPixmap brand(resourceDirectory() + QStringLiteral("/BrandMark.png"));
    if (!brand.isNull()) {
        // Scale for the sharpest screen the window may land on.
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        // The image is scaled in device pixels and then marked with the ratio: size 42 at ratio 2
        // gives at most 84 by 84 pixels, drawn as 42 by 42. Without the mark it would be drawn
        // twice as large and cut off by the fixed size.
        QPixmap scaled = brand.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        image->setPixmap(scaled);
        image->setAlignment(Qt::AlignCenter);
    }
    return image;
}

// Runs once, at launch, and needs the controls from createControls.
void Controller::buildWindow()
{
    m_window = new QWidget;
    m_window->setWindowTitle(QStringLiteral("Quorl"));
    m_window->setObjectName(QStringLiteral("browserWindow"));
    const QString icon = resourceDirectory() + QStringLiteral("/quorl.png");
    if (QFile::exists(icon))
        m_window->setWindowIcon(QIcon(icon));
    m_window->setMinimumSize(398, 538);
    m_window->resize(1160, 780);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centres the window in the part of the screen that panels leave free. In a free area of
        // 1920 by 1080 starting at 0, 0, a window of 1160 by 780 goes to 380, 150. With no screen
        // the position is left to the platform.
        QRect frame(QPoint(0, 0), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }

    m_content = new Surface(Palette::canvas, 0, false, false, m_window);
    m_content->appearanceDidChange = [this] { scheduleAppearanceUpdate(); };
    auto *windowLayout = new QVBoxLayout(m_window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    // The content may be squeezed down to the window's minimum size.
    windowLayout->setSizeConstraint(QLayout::SetNoConstraint);
    windowLayout->addWidget(m_content);

    auto *contentLayout = new QHBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(buildSidebar());
    // The stretch gives all extra width to the main area; the sidebar stays at its fixed 224.
    contentLayout->addWidget(buildMainArea(), 1);

    // Runs after both builders, so the labels they appended are coloured as well.
    applyLabelColors();
    // By now the layouts have given every control another parent. A control added in
    // createControls but placed in no layout would be deleted here, leaving its member dangling.
    delete m_controlsOwner;
    m_controlsOwner = nullptr;
}

QWidget *Controller::buildSidebar()
{
    m_sidebarView = new SidebarView(m_content);
    m_sidebarView->setFixedWidth(224);

    auto *content = stack(9);
    content->setContentsMargins(14, 21, 14, 21);
    m_sidebarView->setLayout(content);

    auto *brand = row(9);
    // The logo gets its parent when this row joins the sidebar's layout below.
    brand->addWidget(logo(42));
    auto *names = stack(3);
    names->addStretch(1);
    QLabel *appName = makeLabel(QStringLiteral("Quorl"), Fonts::system(16, QFont::DemiBold), m_sidebarView);
    appName->setMinimumWidth(92);
    names->addWidget(appName);
    QLabel *subtitle = makeLabel(QStringLiteral("本机素材库"), Fonts::system(11, QFont::Medium), m_sidebarView);
    names->addWidget(subtitle);
    names->addStretch(1);
    brand->addLayout(names);
    brand->addStretch(1);
    content->addLayout(brand);
    content->addSpacing(23);

    QLabel *caption = makeLabel(QStringLiteral("音效分类"), Fonts::system(11, QFont::DemiBold), m_sidebarView);
    content->addWidget(caption);
    m_sidebar->setParent(m_sidebarView);
    // The list's own height hint is ignored, so a long section list scrolls instead of making the
    // window taller; the stretch gives it the height the other items leave.
    m_sidebar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    content->addWidget(m_sidebar, 1);
    QLabel *shortcuts = makeLabel(QStringLiteral("⌘F  搜索     空格  试听"), Fonts::system(11, QFont::Medium), m_sidebarView);
    content->addWidget(shortcuts);
    // appName is not in the list and keeps the ordinary text colour.
    m_secondaryLabels << subtitle << caption << shortcuts;
    return m_sidebarView;
}

QWidget *Controller::buildMainArea()
{
    auto *main = new Surface(Palette::canvas, 0, false, false, m_content);
    auto *layout = stack(12);
    layout->setContentsMargins(23, 17, 23, 17);
    main->setLayout(layout);

    auto *header = row(9);
    m_logoInHeader = logo(37);
    m_logoInHeader->setParent(main);
    // The explicit hide() keeps the logo hidden when the window is shown; a child that was merely
    // never shown would appear with it. updateWindowLayout shows it while the sidebar, with its
    // own logo, is away.
    m_logoInHeader->hide();
    header->addWidget(m_logoInHeader);
    QLabel *heading = makeLabel(QStringLiteral("音效库"), Fonts::system(29, QFont::DemiBold), main);
    // The CJK fallback's line spacing would make the row taller than the title needs.
    heading->setFixedHeight(37);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(m_managementButton);
    layout->addLayout(header);

    auto *searchRow = row(9);
    searchRow->addWidget(m_search, 1);
    updateSources();
    searchRow->addWidget(m_sources);
    layout->addLayout(searchRow);
    layout->addSpacing(17);

    auto *listHeader = row(8);
    listHeader->addWidget(m_listTitle);
    // The title and the picker share this place: updateWindowLayout shows the title beside the
    // sidebar and the picker when the sidebar is hidden.
    listHeader->addWidget(m_sectionPicker);
    listHeader->addStretch(1);
    listHeader->addWidget(m_count);
    layout->addLayout(listHeader);

    auto *resultsPanel = new Surface(Palette::paper, 12, true, false, main);
    m_resultsPanel = resultsPanel;
    // A starting value; fitResultsPanelHeight adjusts it between 60 and 125.
    resultsPanel->setMinimumHeight(125);
    auto *resultsLayout = new QVBoxLayout(resultsPanel);
    resultsLayout->setContentsMargins(6, 5, 6, 5);
    resultsLayout->addWidget(m_results);
    m_results->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The results panel is the stretching item, so it takes the height gained when the window
    // grows.
    layout->addWidget(resultsPanel, 1);

    layout->addWidget(buildInspector());
    return main;
}

QWidget *Controller::buildInspector()
{
    // Created without a parent; buildMainArea's layout adopts it.
    auto *panel = new Surface(Palette::paper, 15, true, true);
    auto *content = stack(7);
    content->setContentsMargins(17, 15, 17, 15);
    panel->setLayout(content);

    auto *caption = row(8);
    m_captionLabel = makeLabel(QStringLiteral("试听"), Fonts::system(11, QFont::DemiBold), panel);
    m_secondaryLabels << m_captionLabel;
    caption->addWidget(m_captionLabel);
    caption->addStretch(1);
    caption->addWidget(m_time);
    content->addLayout(caption);
    content->addWidget(m_title);
    content->addSpacing(3);
    content->addWidget(m_metadata);
    content->addWidget(m_wave);
    content->addSpacing(9);

    auto *buttons = row(7);
    buttons->addWidget(m_playButton);
    buttons->addWidget(m_favoriteButton);
    buttons->addWidget(m_revealButton);
    buttons->addWidget(m_copyButton);
    buttons->addStretch(1);
    content->addLayout(buttons);
    content->addWidget(m_hint);
    // Fixed height keeps the inspector at its size hint, leaving spare height to the list.
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return panel;
}

void Controller::applyLabelColors()
{
    const InterfaceTheme theme = themeFor(m_window ? m_window.data() : nullptr);
    for (QLabel *label : std::as_const(m_secondaryLabels)) {
        // Changes one role in a copy of the label's palette, so its other colours stay as they
        // are.
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, Palette::secondary.resolve(theme));
        label->setPalette(colors);
    }
    const QString bar = QString::fromLatin1(scrollBarStyle).arg(
        (theme == InterfaceTheme::dark ? QColor(0x4A, 0x50, 0x62) : QColor(0xC6, 0xCB, 0xD8)).name());
    m_results->verticalScrollBar()->setStyleSheet(bar);
    // The seven markers are filled in one pass, in the order of the arguments; %2 and %3 occur in
    // more than one rule.
    const QString popUp = QStringLiteral(
        "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 0px 8px 0px 10px; }"
        "QComboBox:focus { border: 1px solid %4; }"
        "QComboBox::drop-down { border: none; width: 24px; }"
        "QComboBox QAbstractItemView { background: %5; color: %2; border: 1px solid %3; padding: 4px;"
        " selection-background-color: %6; selection-color: %7; outline: none; }")
        .arg((theme == InterfaceTheme::dark ? QColor(0x2C, 0x30, 0x3E) : QColor(Qt::white)).name(),
             Appearance::labelColor(theme).name(), Palette::border.resolve(theme).name(),
             Palette::accent.resolve(theme).name(), Palette::paper.resolve(theme).name(),
             Palette::selectedFill.resolve(theme).name(), Palette::selectedTitle.resolve(theme).name());
    m_sources->setStyleSheet(popUp);
    m_sectionPicker->setStyleSheet(popUp);
    m_sidebar->verticalScrollBar()->setStyleSheet(bar);
}

void Controller::updateWindowLayout()
{
    if (!m_window)
        return;
    const int w = m_window->width();

    // The limit itself counts as wide: 795 shows the sidebar, 794 does not. The work is done only
    // when the state flips, so most steps of a resize skip it.
    const bool compact = w < 795;
    if (compact != m_compact) {
        m_compact = compact;
        // Hiding the sidebar moves focus on by itself; ask before that happens.
        const bool sidebarFocused = m_window->focusWidget() == m_sidebar;
        m_sidebarView->setVisible(!compact);
        m_logoInHeader->setVisible(compact);
        m_listTitle->setVisible(!compact);
        m_sectionPicker->setVisible(compact);
        // The search field is visible in every arrangement, so it can take the focus from the
        // hidden list.
        if (compact && sidebarFocused)
            m_search->setFocus(Qt::OtherFocusReason);
    }

    // Narrow implies compact, as 575 is below 795: a width of 1160 is neither, 700 is compact
    // only, and 500 is both.
    const bool narrow = w < 575;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        m_sourceWidth = narrow ? 113 : 144;
        m_sources->setFixedWidth(m_sourceWidth);
        m_results->setColumnHidden(ResultsModel::category, narrow);
        m_results->setColumnHidden(ResultsModel::source, narrow);
        // Remembered before the rows are redrawn at their new height, and selected again
        // afterwards if it was lost. The taller rows have room for the detail line that stands in
        // for the hidden columns.
        const int selectedRow = m_results->selectedRow();
        m_results->verticalHeader()->setDefaultSectionSize(narrow ? 47 : 36);
        m_resultsModel->redraw();
        restoreResultsSelection(selectedRow);
        updateActionLabels();
    }
    // Runs on every call, because the height can change while the width stays within one
    // arrangement.
    fitResultsPanelHeight();
    // Layout follows the new visibility before the columns are measured.
    if (m_content->layout())
        m_content->layout()->activate();
    fitColumns();
}

void Controller::fitResultsPanelHeight()
{
    // The list keeps at least 125 pixels, except in a window too short for that and the full
    // inspector: then the list gives way, so the inspector is never drawn over.
    QLayout *layout = m_resultsPanel->parentWidget()->layout();
    // Subtracting the panel's present minimum leaves what everything else needs, so earlier
    // adjustments do not add up. If the others need 600, a window 780 high leaves 180 and the
    // minimum is 125; one of 700 gives 100; one of 640 leaves 40, which is raised to 60.
    const int others = layout->totalMinimumSize().height() - m_resultsPanel->minimumHeight();
    const int minimum = std::clamp(m_window->height() - others, 60, 125);
    if (m_resultsPanel->minimumHeight() != minimum)
        m_resultsPanel->setMinimumHeight(minimum);
}

void Controller::restoreResultsSelection(int row)
{
    // A negative row or one past the filtered list is ignored, and a row already selected is not
    // selected again.
    if (row >= 0 && row < m_filtered.size() && m_results->selectedRow() != row)
        m_results->selectRow(row);
}

void Controller::fitColumns()
{
    if (!m_results)
        return;
    const int contentWidth = m_results->viewport()->width();
    const int name = ResultsModel::columnOf(QStringLiteral("name"));
    // A viewport without width has not been laid out yet; viewportResized calls this again once it
    // has a size.
    if (contentWidth <= 0 || name < 0)
        return;
    QHeaderView *header = m_results->horizontalHeader();
    int used = 0;
    int n = 0;
    for (int column = 0; column < ResultsModel::columnCount_; ++column) {
        // Hidden columns take no space. In the narrow layout only the star column is counted.
        if (column == name || m_results->isColumnHidden(column))
            continue;
        used += header->sectionSize(column);
        ++n;
    }
    // With a viewport of 878 and columns of 43, 131 and 139, the name column gets 878 - 313 = 565.
    // With a viewport of 460 only 147 would remain, so it gets 160 and the columns together are
    // wider than the viewport.
    const int width = std::max(160, contentWidth - used - intercellSpacing * (n + 1));
    if (header->sectionSize(name) != width)
        header->resizeSection(name, width);
}
