#pragma once
// The module's own check-box bitmaps, "UNCHECKED", "CHECKED" and "GRAYED" (19 x 14 pixels,
// the box in the middle), which the data grid's check-box cells and the glyph check box
// paint. They live in the module itself, so a check box never depends on a file.
#include "platform/graphics/Bitmaps.h"

#include <string>

inline constexpr int CheckBitmapWidth = 19;
inline constexpr int CheckBitmapHeight = 14;

/// Paints the named bitmap ("CHECKED", "UNCHECKED", "GRAYED") into `bitmap`, transparent;
/// false (bitmap untouched) for an unknown name.
bool LoadCheckBitmap(const std::string& name, TBitmap& bitmap);
