/*
 * Carries out the platform canvas's drawing calls on the QPainter it was built with, turning the
 * canvas's pen, brush and font into Qt pens, colours and fonts at each call. A canvas built
 * without a painter draws nothing: each call returns early, though LineTo still moves the pen
 * position and Pixels answers clBlack. Bitmaps become ARGB images pixel by pixel before they are
 * drawn, so ToQImage is the common step of Draw, CopyRect and BitBlt.
 */
#include "render/qt/QtCanvas.h"

#include "render/qt/QtFonts.h"

#include <QFontMetrics>

const TClassInfo& TQtCanvas::StaticClass() {
    return DescribeClass<TQtCanvas>([](TClassBuilder<TQtCanvas>&) {});
}

// Right and bottom are exclusive, so the width is simply Right - Left: Left 2 and Right 5 give
// width 3, covering pixels 2 to 4.
QRect ToQRect(const TRect& rect) {
    return QRect(rect.Left, rect.Top, rect.Width(), rect.Height());
}

QImage ToQImage(const TBitmap& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    bool transparent = bitmap.Transparent();
    TColor key = transparent ? ColorToRGB(bitmap.TransparentColor()) : clNone;
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            TColor pixel = bitmap.Pixel(x, y);
            // Only pixels equal to the key become fully see-through; every other pixel is opaque,
            // so a bitmap that is not transparent gives a wholly opaque image.
            line[x] = transparent && pixel == key
                          ? qRgba(0, 0, 0, 0)
                          : qRgb(GetRValue(pixel), GetGValue(pixel), GetBValue(pixel));
        }
    }
    return image;
}

// Only the painter's pen is set here, so callers test painter_ first; styles without a case, such
// as psSolid, keep QPen's solid line, and a width of 0 is raised to 1.
void TQtCanvas::ApplyPen() {
    if (Pen()->Style() == psClear) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(Pen()->Color()));
    pen.setWidth(std::max(1, Pen()->Width()));
    switch (Pen()->Style()) {
    case psDash:
        pen.setStyle(Qt::DashLine);
        break;
    case psDot:
        pen.setStyle(Qt::DotLine);
        break;
    case psDashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case psDashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        break;
    }
    painter_->setPen(pen);
}

void TQtCanvas::FillRect(const TRect& rect) {
    if (painter_ && BrushVisible())
        painter_->fillRect(ToQRect(rect), ToQColor(Brush()->Color()));
}

// The frame takes the brush colour, not the pen, even when the brush style is clear; four
// one-pixel fills keep it inside the rectangle.
void TQtCanvas::FrameRect(const TRect& rect) {
    if (!painter_ || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    QColor color = ToQColor(Brush()->Color());
    painter_->fillRect(QRect(rect.Left, rect.Top, rect.Width(), 1), color);
    painter_->fillRect(QRect(rect.Left, rect.Bottom - 1, rect.Width(), 1), color);
    painter_->fillRect(QRect(rect.Left, rect.Top, 1, rect.Height()), color);
    painter_->fillRect(QRect(rect.Right - 1, rect.Top, 1, rect.Height()), color);
}

void TQtCanvas::Rectangle(const TRect& rect) {
    if (!painter_)
        return;
    FillRect(rect);
    if (Pen()->Style() == psClear)
        return;
    ApplyPen();
    // Without this the outline would also fill with whatever brush the painter last held.
    painter_->setBrush(Qt::NoBrush);
    // Qt outlines a QRect out to x + width, so one is taken off each side: a rectangle from 0 to
    // 10 is outlined from pixel 0 to pixel 9, inside its bounds.
    painter_->drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
}

void TQtCanvas::LineTo(int x, int y) {
    if (painter_) {
        ApplyPen();
        // The end point is not drawn: stop one pixel short along the line.
        int dx = x - penPos_.X;
        int dy = y - penPos_.Y;
        // From (0,0) to (5,0): dx is 5, so endX is 4 and pixels 0 to 4 are drawn; a zero-length
        // line draws nothing but still moves the pen.
        int endX = x - (dx > 0) + (dx < 0);
        int endY = y - (dy > 0) + (dy < 0);
        if (dx != 0 || dy != 0)
            painter_->drawLine(penPos_.X, penPos_.Y, endX, endY);
    }
    penPos_ = {x, y};
}

// y is the top of the text, so the baseline lies at y plus the ascent; the background box is as
// wide as the text's advance and as tall as the font, and the pen moves to the text's end.
void TQtCanvas::TextOut(int x, int y, const std::string& text) {
    if (!painter_)
        return;
    QFont font = ToQFont(*Font());
    QFontMetrics metrics(font);
    QString qtext = ToQString(text);
    if (BrushVisible())
        painter_->fillRect(QRect(x, y, metrics.horizontalAdvance(qtext), metrics.height()),
                           ToQColor(Brush()->Color()));
    painter_->setFont(font);
    painter_->setPen(ToQColor(Font()->Color()));
    painter_->drawText(x, y + metrics.ascent(), qtext);
    penPos_ = {x + metrics.horizontalAdvance(qtext), y};
}

void TQtCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
    if (!painter_)
        return;
    painter_->save();
    painter_->setClipRect(ToQRect(rect), Qt::IntersectClip);
    FillRect(rect);
    // The rectangle is already filled, so the brush is cleared for TextOut to keep it from
    // painting a second background, and then restored; restore also drops the clip.
    TBrushStyle style = Brush()->Style();
    Brush()->SetStyle(bsClear);
    TextOut(x, y, text);
    Brush()->SetStyle(style);
    painter_->restore();
}

void TQtCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    if (painter_ && !bitmap.Empty())
        painter_->drawImage(x, y, ToQImage(bitmap));
}

void TQtCanvas::CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) {
    if (painter_ && !source.Empty())
        painter_->drawImage(ToQRect(dest), ToQImage(source), ToQRect(sourceRect));
}

void TQtCanvas::BitBlt(int x, int y, const TBitmap& source, unsigned rop) {
    if (!painter_ || source.Empty())
        return;
    QImage image = ToQImage(source);
    if (rop == ROP_DSPDxax) {
        // The brush where the source is white; what is there where it is black.
        QColor brush = ToQColor(Brush()->Color());
        QImage stencil(image.size(), QImage::Format_ARGB32);
        for (int row = 0; row < image.height(); ++row)
            for (int column = 0; column < image.width(); ++column)
                stencil.setPixel(column, row,
                                 qGray(image.pixel(column, row)) > 127 ? brush.rgb()
                                                                       : qRgba(0, 0, 0, 0));
        painter_->drawImage(x, y, stencil);
        return;
    }
    // save and restore keep the composition mode from staying for later drawing; any other rop
    // draws the image normally over what is there.
    painter_->save();
    if (rop == SRCAND)
        painter_->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    else if (rop == SRCPAINT)
        painter_->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter_->drawImage(x, y, image);
    painter_->restore();
}

// The dotted black pen is used whatever the canvas pen is, and save and restore leave the
// painter's pen unchanged.
void TQtCanvas::DrawFocusRect(const TRect& rect) {
    if (!painter_)
        return;
    painter_->save();
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
    painter_->restore();
}

TColor TQtCanvas::Pixels(int x, int y) const {
    // Only an image can be read back; a window's pixels are not kept.
    auto* image = painter_ ? dynamic_cast<QImage*>(painter_->device()) : nullptr;
    if (!image || !image->valid(x, y))
        return clBlack;
    // A point outside the image has already answered clBlack; the alpha of a pixel is dropped.
    QRgb pixel = image->pixel(x, y);
    return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

// The painter's pen is left at this colour afterwards.
void TQtCanvas::SetPixel(int x, int y, TColor color) {
    if (!painter_)
        return;
    painter_->setPen(ToQColor(color));
    painter_->drawPoint(x, y);
}
