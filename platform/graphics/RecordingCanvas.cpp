/*
 * Implements every TCanvas painting call by appending one text line that holds the call, its
 * arguments and the tool state in effect at that moment. Nothing is ever painted, and Pixels
 * always reports white whatever SetPixel recorded. Tests read the lines through Operations or
 * match them by prefix with Contains, and Clear resets them between checks.
 */
#include "platform/graphics/RecordingCanvas.h"

#include "platform/graphics/Bitmaps.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string RectText(const TRect& rect) {
    return std::to_string(rect.Left) + "," + std::to_string(rect.Top) + "," +
           std::to_string(rect.Right) + "," + std::to_string(rect.Bottom);
}

std::string PointText(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}

std::string SizeText(const TBitmap& bitmap) {
    return std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height());
}

} // namespace

const TClassInfo& TRecordingCanvas::StaticClass() {
    return DescribeClass<TRecordingCanvas>([](TClassBuilder<TRecordingCanvas>&) {});
}

// rfind with position 0 only matches at the start of a line. An empty prefix matches whenever
// anything has been recorded.
bool TRecordingCanvas::Contains(const std::string& prefix) const {
    for (const std::string& operation : operations_)
        if (operation.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::string TRecordingCanvas::BrushText() const {
    // A clear brush is written without its colour. Every other style writes only the colour, so a
    // hatched brush reads the same as a solid one.
    if (Brush()->Style() == bsClear)
        return "brush=clear";
    return "brush=" + ColorToString(Brush()->Color());
}

std::string TRecordingCanvas::PenText() const {
    std::string text = "pen=" + ColorToString(Pen()->Color());
    // The width is appended only when it is not 1, so a red pen of width 2 records "pen=clRed/2".
    // The pen style is never written.
    if (Pen()->Width() != 1)
        text += "/" + std::to_string(Pen()->Width());
    return text;
}

std::string TRecordingCanvas::FontText() const {
    std::string text = "font=" + ColorToString(Font()->Color());
    // TypeInfoOf(fsBold) picks the TFontStyle enum info, so a bold black font records
    // "font=clBlack[fsBold]".
    if (!Font()->Style().Empty())
        text += SetToString(TypeInfoOf(fsBold), Font()->Style().Bits());
    return text;
}

void TRecordingCanvas::FillRect(const TRect& rect) {
    Record("FillRect(" + RectText(rect) + ") " + BrushText());
}

void TRecordingCanvas::FrameRect(const TRect& rect) {
    Record("FrameRect(" + RectText(rect) + ") " + BrushText());
}

void TRecordingCanvas::Rectangle(const TRect& rect) {
    Record("Rectangle(" + RectText(rect) + ") " + PenText() + " " + BrushText());
}

void TRecordingCanvas::MoveTo(int x, int y) {
    TCanvas::MoveTo(x, y);
    Record("MoveTo(" + PointText(x, y) + ")");
}

void TRecordingCanvas::LineTo(int x, int y) {
    // The pen position moves here too, so that a following LineTo continues from this point just
    // as it does on a real canvas.
    penPos_ = {x, y};
    Record("LineTo(" + PointText(x, y) + ") " + PenText());
}

void TRecordingCanvas::TextOut(int x, int y, const std::string& text) {
    Record("TextOut(" + PointText(x, y) + ",\"" + text + "\") " + FontText());
}

void TRecordingCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
    Record("TextRect(" + RectText(rect) + "," + PointText(x, y) + ",\"" + text + "\") " +
           FontText() + " " + BrushText());
}

void TRecordingCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    std::string text = "Draw(" + PointText(x, y) + "," + SizeText(bitmap) + ")";
    // The transparent colour is written only for a transparent bitmap.
    if (bitmap.Transparent())
        text += " transparent=" + ColorToString(bitmap.TransparentColor());
    Record(text);
}

void TRecordingCanvas::CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) {
    Record("CopyRect(" + RectText(dest) + "," + SizeText(source) + "," + RectText(sourceRect) +
           ")");
}

void TRecordingCanvas::BitBlt(int x, int y, const TBitmap& source, unsigned rop) {
    // The raster code is written as 8 hex digits, so SRCCOPY records "$00CC0020". The brush is
    // included because codes such as ROP_DSPDxax mix it in.
    Record("BitBlt(" + PointText(x, y) + "," + SizeText(source) + ",$" + IntToHex(rop, 8) + ") " +
           BrushText());
}

void TRecordingCanvas::DrawFocusRect(const TRect& rect) {
    Record("DrawFocusRect(" + RectText(rect) + ")");
}

void TRecordingCanvas::SetPixel(int x, int y, TColor color) {
    Record("SetPixel(" + PointText(x, y) + "," + ColorToString(color) + ")");
}
