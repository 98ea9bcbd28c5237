#pragma once
// Image lists: numbered images of one size that tool bars, menus and list views refer to by
// index. Images are added in code (from bitmaps); a form file only sets the size.
#include "platform/components/Classes.h"
#include "platform/graphics/Bitmaps.h"

#include <memory>
#include <vector>

class TCustomImageList : public TComponent {
    DECLARE_CLASS(TCustomImageList, TComponent)
    explicit TCustomImageList(TComponent* owner);

    int Width() const { return width_; }
    void SetWidth(int width);
    int Height() const { return height_; }
    void SetHeight(int height);
    bool Masked() const { return masked_; }
    void SetMasked(bool masked) { masked_ = masked; }
    int Count() const { return static_cast<int>(images_.size()); }

    /// Adds the image (a strip as wide as several images adds each); returns the first index.
    int Add(const TBitmap& image);
    /// Like Add, with `maskColor` as the images' transparent colour.
    int AddMasked(const TBitmap& image, TColor maskColor);
    /// Appends all images of another list (the form's lists grow this way).
    void AddImages(const TCustomImageList& other);
    void Delete(int index);
    void Clear();
    /// Copies image `index` into `bitmap`; raises EInvalidOperation-like Exception when absent.
    void GetBitmap(int index, TBitmap& bitmap) const;
    /// Draws image `index` (nothing for an index out of range).
    void Draw(TCanvas& canvas, int x, int y, int index) const;

    TNotifyEvent OnChange;

private:
    int width_ = 16;
    int height_ = 16;
    bool masked_ = true;
    std::vector<std::unique_ptr<TBitmap>> images_;
};

class TImageList : public TCustomImageList {
    DECLARE_CLASS(TImageList, TCustomImageList)
    explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
};
