#pragma once
// A canvas that paints nothing and writes down every operation as a line of text, with
// the tool colours that took effect, so a test can check what a control painted:
//
//     FillRect(0,0,80,20) brush=$00ECFFFB
//     TextOut(2,3,"Tahoma") font=clBlack[fsBold]
#include "platform/graphics/Graphics.h"

#include <string>
#include <vector>

class TRecordingCanvas : public TCanvas {
    DECLARE_CLASS(TRecordingCanvas, TCanvas)
    TRecordingCanvas() = default;

    const std::vector<std::string>& Operations() const { return operations_; }
    void Clear() { operations_.clear(); }
    /// Whether some operation starts with the prefix.
    bool Contains(const std::string& prefix) const;

    void FillRect(const TRect& rect) override;
    void FrameRect(const TRect& rect) override;
    void Rectangle(const TRect& rect) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    void TextRect(const TRect& rect, int x, int y, const std::string& text) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) override;
    void BitBlt(int x, int y, const TBitmap& source, unsigned rop) override;
    void DrawFocusRect(const TRect& rect) override;
    TColor Pixels(int x, int y) const override { return clWhite; }
    void SetPixel(int x, int y, TColor color) override;

private:
    std::vector<std::string> operations_;

    void Record(std::string operation) { operations_.push_back(std::move(operation)); }
    std::string BrushText() const;
    std::string PenText() const;
    std::string FontText() const;
};
