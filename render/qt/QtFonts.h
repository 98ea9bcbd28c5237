#pragma once
// The platform's fonts and colours in Qt terms. The forms name Windows fonts ("宋体",
// "MS Sans Serif"); they map to the CJK fonts installed on Linux: Song and Ming faces to the
// serif CJK family, the others to the sans family, Traditional glyphs under code page 950 or
// the Big5 character set. Qt scales these pixel sizes itself on high-DPI screens.
#include "platform/graphics/Graphics.h"

#include <QColor>
#include <QFont>
#include <string>

/// The Qt font of a platform font.
QFont ToQFont(const TFont& font);
/// The installed family a platform font name stands for.
QString MappedFontFamily(const std::string& name, int charset);
/// The RGB colour; clNone gives a transparent colour.
QColor ToQColor(TColor color);
QString ToQString(const std::string& text);
std::string FromQString(const QString& text);
/// Makes MeasureText measure with the real fonts (needs a QGuiApplication).
void InstallQtTextMeasure();
/// Forgets the fonts made so far; before the QGuiApplication goes, since fonts need it.
void ClearQtFontCache();
