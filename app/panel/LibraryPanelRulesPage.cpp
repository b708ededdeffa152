#include "LibraryPanel.h"

#include "AudioLibrary.h"
#include "FixedPitchFace.h"
#include "PanelLayout.h"
#include "PanelText.h"
#include "ScanRule.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

QWidget *LibraryPanel::ruleView()
{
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
    connect(m_saveButton, &QPushButton::clicked, this, &LibraryPanel::saveRules);
    connect(m_saveAndScan, &QPushButton::clicked, this, &LibraryPanel::saveRulesAndScan);
    connect(m_loadExample, &QPushButton::clicked, this, &LibraryPanel::loadExample);

    m_secondaryLabels << hint << categories << m_ruleMessage;

    auto *page = new QWidget;
    auto *column = PanelLayout::column({
        hint,
        categories,
        m_ruleEditor,
        m_ruleMessage,
        PanelLayout::row({m_saveButton, m_saveAndScan, m_loadExample}),
    });
    column->setStretch(2, 1);
    PanelLayout::pin(column, page, 14);
    return page;
}

// Replaces the editor's whole text as one edit, so that the user can still undo it.
static void replaceText(QPlainTextEdit *editor, const QString &text)
{
    QTextCursor cursor(editor->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    editor->moveCursor(QTextCursor::Start);
}

void LibraryPanel::loadExample()
{
    replaceText(m_ruleEditor, ScanRule::exampleJSON);
    setRuleMessage(QStringLiteral("示例已载入编辑区。点击保存后才会使用。"), false);
}

void LibraryPanel::saveRules()
{
    applyRules(false);
}

void LibraryPanel::saveRulesAndScan()
{
    applyRules(true);
}

void LibraryPanel::applyRules(bool rescan)
{
    // The answer comes once the rules are written; the window may be gone by then.
    const QString text = m_ruleEditor->toPlainText();
    m_library.saveRules(text, [self = QPointer<LibraryPanel>(this), text, rescan](const std::optional<QString> &failure) {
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
