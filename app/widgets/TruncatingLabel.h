#pragma once

#include <QLabel>

// A one-line label that shortens its text with "…" (in the middle or at the end) when it is
// narrower than its text, and may be squeezed below its text's width. text() stays whole.
class TruncatingLabel : public QLabel {
    Q_OBJECT

public:
    explicit TruncatingLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget *parent = nullptr);

    Qt::TextElideMode elideMode() const { return m_mode; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode;
};
