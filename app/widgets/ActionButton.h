#pragma once

#include <QPushButton>

// A push button with a tinted symbol before its title, drawn in the palette of its theme.
// The primary button, and a checkable one while it is on, sits on the `selection` colour with
// accent text and symbol.
class ActionButton : public QPushButton {
    Q_OBJECT

public:
    ActionButton(const QString &title, const QString &symbol, bool primary, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    bool primary() const { return m_primary; }
    bool imageOnly() const { return m_imageOnly; }

    // Title, symbol, tooltip and accessible name in one step: `label` names the button even
    // when only the symbol shows.
    void setLabel(const QString &label, const QString &symbol, bool imageOnly = false);
    QString label() const { return m_label; }
    // A smaller button (22 high, 11-point title) for a row of labels rather than of buttons.
    void setSmall(bool small);
    bool small() const { return m_small; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QString m_label;
    QString m_symbol;
    bool m_primary;
    bool m_imageOnly = false;
    bool m_small = false;
    bool m_restyling = false;
};
