#pragma once
// TGSpeedButton: a speed button whose glyph is taken by number from the glyph library, a
// shared library beside the module. Form files keep only the number, never the image.
//
// The library file is libCvResD5.so, looked for in the folder of the module that holds this
// code, then in the client root, then by the system's own search. A missing library, or a
// number it has no glyph for, leaves the button without a glyph and its number as caption.
#include "platform/widgets/Buttons.h"

#include <string>

inline constexpr const char* GlyphLibraryName = "libCvResD5.so";

/// The highest glyph number the library holds; 0 when the library cannot be loaded.
int GetMaxBmpID();
/// Loads glyph `index` into the bitmap; false when the library or the glyph is missing.
bool LoadBmp(TBitmap* bitmap, int index);

class TGSpeedButton : public TSpeedButton {
    DECLARE_CLASS(TGSpeedButton, TSpeedButton)
    explicit TGSpeedButton(TComponent* owner) : TSpeedButton(owner) {}

    int GlyphIndex() const { return glyphIndex_; }
    /// Loads the glyph of that number; the button shows the number while it has no glyph.
    void SetGlyphIndex(int index);
    int HintIndex() const { return hintIndex_; }
    void SetHintIndex(int index) { hintIndex_ = index; }

private:
    int glyphIndex_ = 0;
    int hintIndex_ = 0;

    void LoadGlyph();
};
