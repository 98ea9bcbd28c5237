#pragma once
// TFCheckListBox: an owner-drawn list box with a check mark per item, drawn as a character
// of the WingDings font. A click into an item's mark box, or Space on the current item,
// flips its mark; a click on the text only selects the item.
#include "platform/widgets/StdCtrls.h"

#include <memory>
#include <vector>

/// An item's check state, kept as the item's object.
class TCheck : public TObject {
public:
    bool Checked = false;
};

/// OnCheck(Sender, Index): the mark of item Index was flipped.
using TCheckEvent = TEvent<TObject*, int>;

class TFCheckListBox : public TListBox {
    DECLARE_CLASS(TFCheckListBox, TListBox)
    explicit TFCheckListBox(TComponent* owner);

    /// Size of the mark in pixels; a value not smaller than ItemHeight becomes ItemHeight.
    int BoxSize() const { return boxSize_; }
    void SetBoxSize(int size);
    TColor BarColor() const { return barColor_; }
    void SetBarColor(TColor color);
    /// 0 or less: no marks; 1 to 4: the mark characters (see the painting).
    int CheckStyle() const { return checkStyle_; }
    void SetCheckStyle(int style);

    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    /// The mark box of an item in client coordinates.
    TRect MarkRect(int index) const;

    void DrawItem(int index, const TRect& rect, TOwnerDrawState state, TCanvas& canvas) override;
    /// Selects the item under the point and flips its mark when the point is in its mark box.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

    TCheckEvent OnCheck;

protected:
    void DefaultKeyPress(char32_t key) override;

private:
    int boxSize_ = 18;
    TColor barColor_ = clActiveCaption;
    int checkStyle_ = 1;
    std::vector<std::unique_ptr<TCheck>> checks_; ///< every TCheck ever attached to an item

    TCheck* CheckOf(int index);
    void ToggleItem(int index);
};
