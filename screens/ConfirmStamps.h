#pragma once
// The approval stamps a document screen shows over its first page: "CONFIRM" (approved),
// "NOGOOD" (code "U") and "INVALID" (void), and their "_ENG" forms for the English interface.
// They are drawn into the bitmap by the module itself, so a screen never depends on a file.
#include "platform/graphics/Bitmaps.h"

#include <string>

inline constexpr int StampWidth = 49;
inline constexpr int StampHeight = 48;

/// Paints the named stamp into `bitmap` (49 x 48, transparent background); false, with the
/// bitmap untouched, for an unknown name.
bool LoadStampBitmap(const std::string& name, TBitmap& bitmap);
