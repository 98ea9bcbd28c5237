/*
 * Turns the platform's fonts, colours and strings into Qt ones and installs a text measurer that
 * uses the real fonts. ToQFont looks the font up in a process-wide cache keyed on every field it
 * reads; on a miss it maps the name to an installed family, converts the height to pixels and sets
 * the style flags. The cache lives in a function-local static and must be cleared before the
 * QGuiApplication is destroyed.
 */
#include "render/qt/QtFonts.h"

#include "platform/rtl/CodePage.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <array>

namespace {

// A case-sensitive substring test against each part in turn.
bool ContainsAny(const std::string& name, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

bool WantsTraditional(int charset) {
    return charset == CHINESEBIG5_CHARSET ||
           (charset == DEFAULT_CHARSET && SystemCodePage() == 950);
}

/// The first of the families that is installed; the first one when none is (fontconfig then
/// substitutes).
QString FirstInstalled(std::initializer_list<const char*> families) {
    QStringList installed = QFontDatabase::families();
    for (const char* family : families)
        if (installed.contains(QString::fromUtf8(family)))
            return QString::fromUtf8(family);
    // The installed list is read on every call, which is one reason results are cached.
    return QString::fromUtf8(*families.begin());
}

// The key holds name, height, charset, style bits and pitch, so fonts equal in all five share one
// QFont.
QString CacheKey(const TFont& font) {
    return QString::fromStdString(font.Name()) + '|' + QString::number(font.Height()) + '|' +
           QString::number(font.Charset()) + '|' + QString::number(font.Style().Bits()) + '|' +
           QString::number(static_cast<int>(font.Pitch()));
}

} // namespace

QString MappedFontFamily(const std::string& name, int charset) {
    bool traditional = WantsTraditional(charset);
    // Monospace names are tested first, so a name that matches both lists gets a monospace family;
    // any name matching neither list gets a sans family.
    if (ContainsAny(name, {"Courier", "Fixedsys", "Mono", "Console"}))
        return traditional ? FirstInstalled({"Noto Sans Mono CJK TC", "Noto Sans Mono CJK SC"})
                           : FirstInstalled({"Noto Sans Mono CJK SC", "DejaVu Sans Mono"});
    // Song (宋), Ming (明), Fangsong (仿宋) and Kai (楷) are serif faces.
    if (ContainsAny(name, {"宋", "明", "楷", "仿", "Song", "Ming", "Kai", "Times"}))
        return traditional ? FirstInstalled({"Noto Serif CJK TC", "Noto Serif CJK SC"})
                           : FirstInstalled({"Noto Serif CJK SC", "Noto Serif CJK TC"});
    return traditional ? FirstInstalled({"Noto Sans CJK TC", "Noto Sans CJK SC"})
                       : FirstInstalled({"Noto Sans CJK SC", "Noto Sans CJK TC", "DejaVu Sans"});
}

namespace {

/// Fonts made so far: forms use few fonts, and painting asks for them all the time.
QHash<QString, QFont>& FontCache() {
    static QHash<QString, QFont> cache;
    return cache;
}

} // namespace

void ClearQtFontCache() {
    FontCache().clear();
}

QFont ToQFont(const TFont& font) {
    QHash<QString, QFont>& cache = FontCache();
    QString key = CacheKey(font);
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QFont result(MappedFontFamily(font.Name(), font.Charset()));
    // A negative height is the character height; a positive one the cell height, of which
    // the character takes about four fifths.
    int height = font.Height();
    // -12 gives 12 pixels and 15 gives 15*4/5 = 12; a height of 0 or 1 gives 1 pixel, because
    // integer division yields 0.
    int pixels = height < 0 ? -height : std::max(1, height * 4 / 5);
    result.setPixelSize(std::max(1, pixels));
    TFontStyles style = font.Style();
    result.setBold(style.Contains(fsBold));
    result.setItalic(style.Contains(fsItalic));
    result.setUnderline(style.Contains(fsUnderline));
    result.setStrikeOut(style.Contains(fsStrikeOut));
    // Only fpFixed forces a fixed pitch; other pitches keep the family's own.
    if (font.Pitch() == fpFixed)
        result.setFixedPitch(true);
    cache.insert(key, result);
    return result;
}

QColor ToQColor(TColor color) {
    if (color == clNone)
        return QColor(Qt::transparent);
    TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text) {
    return text.toStdString();
}

void InstallQtTextMeasure() {
    SetTextMeasure([](const TFont& font, std::string_view text) {
        // The width is the horizontal advance and the height the font's line height; the font
        // comes through the same cache as painting.
        QFontMetrics metrics(ToQFont(font));
        QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return TSize{metrics.horizontalAdvance(qtext), metrics.height()};
    });
}
