/*
 * Keeps an owned list of bitmaps that are all Width x Height, cutting each added bitmap into tiles
 * of that size, so callers can refer to images by index. Changing Width or Height empties the
 * list, because the stored tiles were cut to the old size. Each call that changes the contents
 * fires OnChange, but Clear on an empty list fires nothing. An index outside the list makes Delete
 * and GetBitmap throw, while Draw just paints nothing.
 */
#include "platform/graphics/ImgList.h"

#include <algorithm>

const TClassInfo& TCustomImageList::StaticClass() {
    return DescribeClass<TCustomImageList>([](TClassBuilder<TCustomImageList>& c) {
        c.Prop("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight);
        c.Prop("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked);
        c.Prop("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth);
        c.Event("OnChange", &TCustomImageList::OnChange);
    });
}

const TClassInfo& TImageList::StaticClass() {
    return DescribeClass<TImageList>([](TClassBuilder<TImageList>&) {});
}
REGISTER_CLASS(TImageList)

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

void TCustomImageList::SetWidth(int width) {
    if (width == width_)
        return;
    width_ = width;
    Clear();
}

void TCustomImageList::SetHeight(int height) {
    if (height == height_)
        return;
    height_ = height;
    Clear();
}

// Indices of new images start at the old Count, which is what the caller gets back.
int TCustomImageList::Add(const TBitmap& image) {
    int first = Count();
    // The strip is cut into whole tiles from the left. A 48-wide strip at width 16 gives 3 tiles
    // at x 0, 16 and 32. A 20-wide image gives 1 tile, and its last 4 columns are dropped. A
    // 10-wide image still gives one 16-wide tile. max(width_, 1) keeps a zero width from dividing
    // by zero.
    int pieces = std::max(1, image.Width() / std::max(width_, 1));
    for (int i = 0; i < pieces; ++i) {
        auto piece = std::make_unique<TBitmap>(width_, height_);
        piece->Canvas()->CopyRect(Rect(0, 0, width_, height_), image,
                                  Bounds(i * width_, 0, width_, height_));
        piece->SetTransparent(image.Transparent());
        // The source's transparent colour is copied only in tmFixed mode; otherwise each tile
        // keeps its own default.
        if (image.TransparentMode() == tmFixed)
            piece->SetTransparentColor(image.TransparentColor());
        images_.push_back(std::move(piece));
    }
    OnChange(this);
    return first;
}

int TCustomImageList::AddMasked(const TBitmap& image, TColor maskColor) {
    // OnChange has already fired inside Add, before the mask colour below is set on the new tiles.
    int first = Add(image);
    for (int i = first; i < Count(); ++i) {
        images_[i]->SetTransparent(true);
        images_[i]->SetTransparentColor(maskColor);
    }
    return first;
}

void TCustomImageList::AddImages(const TCustomImageList& other) {
    for (const auto& image : other.images_) {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(image.get());
        images_.push_back(std::move(copy));
    }
    // Fires even when the other list is empty.
    OnChange(this);
}

void TCustomImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw Exception("Invalid image index " + std::to_string(index));
    images_.erase(images_.begin() + index);
    OnChange(this);
}

void TCustomImageList::Clear() {
    if (images_.empty())
        return;
    images_.clear();
    OnChange(this);
}

void TCustomImageList::GetBitmap(int index, TBitmap& bitmap) const {
    if (index < 0 || index >= Count())
        throw Exception("Invalid image index " + std::to_string(index));
    bitmap.Assign(images_[index].get());
}

// Index checks here are silent, unlike GetBitmap, so painting code can pass -1 for "no image".
void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
    if (index < 0 || index >= Count())
        return;
    canvas.Draw(x, y, *images_[index]);
}
