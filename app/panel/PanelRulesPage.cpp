#include "PanelRulesPage.h"

#include "Appearance.h"
#include "AudioLibrary.h"
#include "FixedPitchFace.h"
#include "PanelLayout.h"
#include "PanelText.h"
#include "Palette.h"
#include "ScanRule.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Error text in the rule message line; strong enough to read at a small size on either background.
constexpr PaletteColor errorRed{0xFFC4281C, 0xFFFF6F66};

} // namespace

PanelRulesPage::PanelRulesPage(AudioLibrary &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    m_ruleEditor = new QPlainTextEdit;
    m_ruleMessage = PanelLayout::wrapping(QString());
    m_saveButton = new QPushButton(QStringLiteral("保存规则"));
    m_saveAndScan = new QPushButton(QStringLiteral("保存并重扫"));

    auto *hint = PanelLayout::wrapping(QStringLiteral(
        "按顺序使用第一条命中的规则。同一字段的多个值满足一个即可，不同字段需同时满足。没有匹配的音频会按文件名初分，无法判断的进入「待试听」。"));
    auto *categories = PanelLayout::wrapping(PanelText::categoryLine(m_library.categories()));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The face is the first that draws the rules' characters at one width (FixedPitchFace); with
    // none here, the system's fixed font as it resolves (an alias such as "monospace" does not
    // resolve inside a family list). Han text takes the Simplified Chinese shapes of the CJK
    // monospaced face.
    QString face = FixedPitchFace::choose(12);
    if (face.isEmpty())
        face = QFontInfo(mono).family();
    mono.setFamilies({face, QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    mono.setPixelSize(12);
    mono.setWeight(QFont::Normal);
    m_ruleEditor->setFont(mono);
    m_ruleEditor->document()->setDocumentMargin(9);
    m_ruleEditor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_ruleEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ruleEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_ruleEditor->setMinimumHeight(145);
    m_ruleEditor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_ruleEditor->setTabChangesFocus(false);
    m_ruleEditor->setPlainText(m_library.rulesJSON());

    m_ruleMessage->setText(QStringLiteral("规则保存在本机。选「保存并重扫」可应用到扫描范围内的旧条目。"));

    m_loadExample = new QPushButton(QStringLiteral("载入示例"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { applyRules(false); });
    connect(m_saveAndScan, &QPushButton::clicked, this, [this] { applyRules(true); });
    connect(m_loadExample, &QPushButton::clicked, this, &PanelRulesPage::loadExample);

    m_secondaryLabels << hint << categories << m_ruleMessage;

    auto *column = PanelLayout::column({
        hint,
        categories,
        m_ruleEditor,
        m_ruleMessage,
        PanelLayout::row({m_saveButton, m_saveAndScan, m_loadExample}),
    });
    column->setStretch(2, 1);
    PanelLayout::pin(column, this, 14);
    applyColors();
}

void PanelRulesPage::setIdle(bool idle)
{
    m_saveButton->setEnabled(idle);
    m_saveAndScan->setEnabled(idle);
}

void PanelRulesPage::setRuleMessage(const QString &text, bool error)
{
    m_ruleMessage->setText(text);
    m_ruleMessageIsError = error;
    applyColors();
}

void PanelRulesPage::applyColors()
{
    const InterfaceTheme theme = themeFor(this);
    const QColor secondary = Palette::secondary.resolve(theme);
    for (QLabel *label : std::as_const(m_secondaryLabels)) {
        const bool error = label == m_ruleMessage && m_ruleMessageIsError;
        PanelLayout::setTextColor(label, error ? errorRed.resolve(theme) : secondary);
    }
}

// Replaces the editor's whole text as one edit, so that the user can still undo it.
static void replaceText(QPlainTextEdit *editor, const QString &text)
{
    QTextCursor cursor(editor->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    editor->moveCursor(QTextCursor::Start);
}

void PanelRulesPage::loadExample()
{
    replaceText(m_ruleEditor, ScanRule::exampleJSON);
    setRuleMessage(QStringLiteral("示例已载入编辑区。点击保存后才会使用。"), false);
}

void PanelRulesPage::applyRules(bool rescan)
{
    // The answer comes once the rules are written; the window may be gone by then.
    const QString text = m_ruleEditor->toPlainText();
    m_library.saveRules(text, [self = QPointer<PanelRulesPage>(this), text, rescan](const std::optional<QString> &failure) {
        if (!self)
            return;
        if (failure) {
            // The user's text stays in the editor so it can be corrected.
            self->setRuleMessage(*failure, true);
            return;
        }
        // The stored form replaces the text that was saved, but never what was typed during the write.
        if (self->m_ruleEditor->toPlainText() == text)
            replaceText(self->m_ruleEditor, self->m_library.rulesJSON());
        self->setRuleMessage(rescan ? QStringLiteral("已保存，正在重扫。") : QStringLiteral("已保存。下次扫描时应用。"), false);
        if (rescan)
            self->m_library.scanNow();
    });
}
