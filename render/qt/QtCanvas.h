#pragma once
// The platform's canvas over a QPainter: the grids and every control that paints itself draw
// through it on screen.
#include "platform/graphics/Bitmaps.h"
#include "platform/graphics/Graphics.h"

#include <QImage>
#include <QPainter>

class TQtCanvas : public TCanvas {
    DECLARE_CLASS(TQtCanvas, TCanvas)
    explicit TQtCanvas(QPainter& painter) : painter_(&painter) {}
    TQtCanvas() = default;

    void FillRect(const TRect& rect) override;
    void FrameRect(const TRect& rect) override;
    void Rectangle(const TRect& rect) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    void TextRect(const TRect& rect, int x, int y, const std::string& text) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) override;
    void BitBlt(int x, int y, const TBitmap& source, unsigned rop) override;
    void DrawFocusRect(const TRect& rect) override;
    TColor Pixels(int x, int y) const override;
    void SetPixel(int x, int y, TColor color) override;

private:
    QPainter* painter_ = nullptr;

    void ApplyPen();
    bool BrushVisible() const { return Brush()->Style() != bsClear; }
};

/// The bitmap as an image; a transparent bitmap's transparent colour becomes see-through.
QImage ToQImage(const TBitmap& bitmap);
/// A rectangle of the platform (right and bottom exclusive) as Qt's.
QRect ToQRect(const TRect& rect);
