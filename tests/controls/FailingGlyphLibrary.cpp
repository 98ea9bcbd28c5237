// A glyph library that fails inside LoadBmp, as a damaged library would.
#include <stdexcept>

class TBitmap;

extern "C" {

__attribute__((visibility("default"))) int GetMaxBmpID() {
    return 60;
}

__attribute__((visibility("default"))) bool LoadBmp(TBitmap*, int) {
    throw std::runtime_error("the glyph data is damaged");
}

} // extern "C"
