#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Choosing a monospaced face by what it draws. Qt's own flag (QFontInfo::fixedPitch,
// QFontDatabase::isFixedPitch) comes from fontconfig's spacing property, which some monospaced
// faces do not carry: Noto Sans Mono, what "monospace" resolves to on a GNOME desktop, is reported
// proportional although every glyph has one advance. Measuring the rendering is what counts.
namespace FixedPitchFace {

// The characters measured: ASCII letters, digits and punctuation, the text of the rule editor.
extern const QString sample;

// Whether every character of `sample` advances by the same width in `font` as it renders.
bool rendersEqualAdvances(const QFont &font);

// The families tried, in order: the system's fixed font and "monospace" as they resolve, then
// every family the font database lists as fixed pitch or names "Mono".
QStringList candidates();

// The first candidate that is installed itself (not stood in for by another face) and renders
// equal advances at `pixelSize`; empty when no face here does.
QString choose(int pixelSize);

} // namespace FixedPitchFace
