#pragma once

#include "InterfaceTheme.h"
#include "Palette.h"

#include <QWidget>

// A plain panel: a rounded shape filled with a palette colour, optionally outlined and raised
// on a soft shadow. Its properties are fixed at construction.
class Surface : public QWidget {
    Q_OBJECT

public:
    Surface(PaletteColor fill, qreal radius, bool outlined, bool raised, QWidget *parent = nullptr);

    PaletteColor fill() const { return m_fill; }
    qreal radius() const { return m_radius; }
    bool outlined() const { return m_outlined; }
    bool raised() const { return m_raised; }

signals:
    // The look this surface is drawn in changed; it has asked for its own redraw.
    void paletteMayHaveChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void appearanceMayHaveChanged();

    PaletteColor m_fill;
    qreal m_radius;
    bool m_outlined;
    bool m_raised;
    InterfaceTheme m_theme;
};
