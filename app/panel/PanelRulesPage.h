#pragma once

#include <QList>
#include <QWidget>

class AudioLibrary;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The management window's rules page: the classification rules as JSON text, their editor and
// the message that says what the last save did (in red when it failed). Main thread only.
class PanelRulesPage : public QWidget {
    Q_OBJECT

public:
    explicit PanelRulesPage(AudioLibrary &library, QWidget *parent = nullptr);

    // Saving is offered only while no scan runs.
    void setIdle(bool idle);
    // Colours the hints and the message for the look in force.
    void applyColors();

    QPlainTextEdit *ruleEditor() const { return m_ruleEditor; }
    QLabel *ruleMessage() const { return m_ruleMessage; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *saveAndScanButton() const { return m_saveAndScan; }
    QPushButton *loadExampleButton() const { return m_loadExample; }
    // True while the rule message shows an error (drawn in red).
    bool ruleMessageIsError() const { return m_ruleMessageIsError; }

private:
    void loadExample();
    // Stores the editor's rules; with `rescan`, a scan follows a successful save.
    void applyRules(bool rescan);
    void setRuleMessage(const QString &text, bool error);

    AudioLibrary &m_library;
    QPlainTextEdit *m_ruleEditor = nullptr;
    QLabel *m_ruleMessage = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_saveAndScan = nullptr;
    QPushButton *m_loadExample = nullptr;
    QList<QLabel *> m_secondaryLabels;
    bool m_ruleMessageIsError = false;
};
