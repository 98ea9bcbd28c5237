#include "screens/ConfirmStamps.h"

#include <cmath>
#include <cstdlib>

namespace {

/// The colour left out when the stamp is drawn.
constexpr TColor Transparent = clOlive;
/// Stamp ink: red for the approval, dark red for the void, orange for "U".
constexpr TColor ConfirmInk = static_cast<TColor>(0x0000D0);
constexpr TColor InvalidInk = static_cast<TColor>(0x000080);
constexpr TColor NoGoodInk = static_cast<TColor>(0x0060E0);

enum class TMark { Check, Cross, Bar };

/// Whether a point lies within `width` pixels of the segment (x1, y1)-(x2, y2).
bool NearSegment(double x, double y, double x1, double y1, double x2, double y2, double width) {
    double dx = x2 - x1, dy = y2 - y1;
    double t = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double px = x1 + t * dx - x, py = y1 + t * dy - y;
    return std::sqrt(px * px + py * py) <= width;
}

bool OnMark(TMark mark, double x, double y) {
    switch (mark) {
    case TMark::Check:
        return NearSegment(x, y, 14, 24, 21, 32, 2.2) || NearSegment(x, y, 21, 32, 35, 15, 2.2);
    case TMark::Cross:
        return NearSegment(x, y, 15, 14, 34, 33, 2.2) || NearSegment(x, y, 34, 14, 15, 33, 2.2);
    default:
        return NearSegment(x, y, 13, 24, 36, 24, 2.6);
    }
}

/// A round stamp: a double ring with the mark inside.
void Paint(TBitmap& bitmap, TColor ink, TMark mark) {
    bitmap.SetSize(StampWidth, StampHeight);
    const double cx = (StampWidth - 1) / 2.0, cy = (StampHeight - 1) / 2.0;
    for (int y = 0; y < StampHeight; ++y)
        for (int x = 0; x < StampWidth; ++x) {
            double r = std::hypot(x - cx, y - cy);
            bool ring = (r >= 20.5 && r <= 23) || (r >= 17 && r <= 18);
            bitmap.SetPixel(x, y, ring || OnMark(mark, x, y) ? ink : Transparent);
        }
    bitmap.SetTransparentColor(Transparent);
    bitmap.SetTransparent(true);
}

} // namespace

bool LoadStampBitmap(const std::string& name, TBitmap& bitmap) {
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, "_ENG") == 0)
        base.resize(base.size() - 4);
    if (base == "CONFIRM")
        Paint(bitmap, ConfirmInk, TMark::Check);
    else if (base == "INVALID")
        Paint(bitmap, InvalidInk, TMark::Cross);
    else if (base == "NOGOOD")
        Paint(bitmap, NoGoodInk, TMark::Bar);
    else
        return false;
    return true;
}
