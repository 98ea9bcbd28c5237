#include "controls/ChkList.h"

#include "platform/controls/Keys.h"

#include <algorithm>

namespace {

// A character code for the symbol font, paired with the colour it is drawn in.
struct TMark {
    char32_t Character;
    TColor Color;
};

/// The WingDings character and colour of a mark; symbol fonts take their characters in the
/// private range U+F000 + code.
TMark MarkOf(int checkStyle, bool checked) {
    // Styles 1 and 2 use the same two marks with the checked and unchecked roles swapped. For
    // example, style 2 with an unchecked item gives cross, in red.
    constexpr TMark box{0xF0A8, clBlack};
    constexpr TMark cross{0xF0FE, clRed};
    constexpr TMark up{0xF0E9, clRed};
    constexpr TMark down{0xF0EA, clBlack};
    switch (checkStyle) {
    case 1:
        return checked ? cross : box;
    case 2:
        return checked ? box : cross;
    case 3:
        return checked ? up : down;
    default:
        return checked ? down : up;
    }
}

} // namespace

const TClassInfo& TFCheckListBox::StaticClass() {
    return DescribeClass<TFCheckListBox>([](TClassBuilder<TFCheckListBox>& c) {
        c.Prop("BoxSize", &TFCheckListBox::BoxSize, &TFCheckListBox::SetBoxSize);
        c.Prop("BarColor", &TFCheckListBox::BarColor, &TFCheckListBox::SetBarColor, ColorType());
        c.Prop("CheckStyle", &TFCheckListBox::CheckStyle, &TFCheckListBox::SetCheckStyle);
        c.Event("OnCheck", &TFCheckListBox::OnCheck);
    });
}
REGISTER_CLASS(TFCheckListBox)

TFCheckListBox::TFCheckListBox(TComponent* owner) : TListBox(owner) {
    SetStyle(lbOwnerDrawFixed);
    // SetParentFont(false) keeps a parent's font from replacing this fixed name and size.
    Font()->SetName("宋体");
    Font()->SetSize(11);
    SetParentFont(false);
    SetItemHeight(24);
}

void TFCheckListBox::SetBoxSize(int size) {
    // The clamp uses the item height at the time of the call: with ItemHeight 24, SetBoxSize(30)
    // stores 24 and SetBoxSize(20) stores 20. MarkRect and DrawItem clamp again against the real
    // item height.
    boxSize_ = size >= ItemHeight() ? ItemHeight() : size;
    Invalidate();
}

void TFCheckListBox::SetBarColor(TColor color) {
    barColor_ = color;
    Invalidate();
}

void TFCheckListBox::SetCheckStyle(int style) {
    checkStyle_ = style;
    Invalidate();
}

// Any object that is not a TCheck is replaced in the item's slot by a new TCheck. checks_ keeps
// ownership of that TCheck.
TCheck* TFCheckListBox::CheckOf(int index) {
    if (auto* check = dynamic_cast<TCheck*>(Items()->Objects(index)))
        return check;
    checks_.push_back(std::make_unique<TCheck>());
    Items()->SetObjects(index, checks_.back().get());
    return checks_.back().get();
}

// Creates nothing, so an item that has no TCheck reads as unchecked.
bool TFCheckListBox::Checked(int index) const {
    auto* check = dynamic_cast<TCheck*>(Items()->Objects(index));
    return check && check->Checked;
}

void TFCheckListBox::SetChecked(int index, bool checked) {
    CheckOf(index)->Checked = checked;
    Invalidate();
}

// Must match the box DrawItem paints: a square 4 pixels in from the left, centred vertically. For
// example, with an item 24 high at Top 48 and a size of 18, the result is Bounds(Left+4, 51, 18,
// 18).
TRect TFCheckListBox::MarkRect(int index) const {
    TRect item = ItemRect(index);
    int size = std::min(boxSize_, item.Height());
    return Bounds(item.Left + 4, item.Top + (item.Height() - size) / 2, size, size);
}

void TFCheckListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state,
                              TCanvas& canvas) {
    bool selected = state.Contains(odSelected);
    canvas.Font()->Assign(Font());
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(selected ? barColor_ : Color());
    canvas.FillRect(rect);
    if (selected)
        canvas.Font()->SetColor(clHighlightText);
    // Text starts 8 pixels in when there are no marks, and size + 8 pixels in when marks are
    // shown.
    int size = std::min(boxSize_, rect.Height());
    int textLeft = rect.Left + 8;
    if (checkStyle_ > 0) {
        TMark mark = MarkOf(checkStyle_, Checked(index));
        // The colour is saved first because Assign(Font()) below resets it, which would lose
        // clHighlightText on a selected row.
        TColor textColor = canvas.Font()->Color();
        canvas.Font()->SetName("WingDings");
        canvas.Font()->SetCharset(SYMBOL_CHARSET);
        canvas.Font()->SetHeight(size);
        // Black marks switch to the highlight text colour on the selection bar so they stay
        // visible; red marks keep their red.
        canvas.Font()->SetColor(selected && mark.Color == clBlack ? clHighlightText : mark.Color);
        TRect box = Bounds(rect.Left + 4, rect.Top + (rect.Height() - size) / 2, size, size);
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextRect(box, box.Left, box.Top, CharToUtf8(mark.Character));
        canvas.Font()->Assign(Font());
        canvas.Font()->SetColor(textColor);
        textLeft = rect.Left + size + 8;
    }
    canvas.Brush()->SetStyle(bsClear);
    // Centres the text vertically using the height of "0".
    int top = rect.Top + (rect.Height() - canvas.TextHeight("0")) / 2;
    canvas.TextRect(rect, textLeft, top, Items()->Strings(index));
    canvas.Brush()->SetStyle(bsSolid);
}

// OnCheck fires after the flip, so a handler that calls Checked(index) sees the new state.
void TFCheckListBox::ToggleItem(int index) {
    TCheck* check = CheckOf(index);
    check->Checked = !check->Checked;
    Invalidate();
    OnCheck(this, index);
}

void TFCheckListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    int index = ItemAtPos(Point(x, y));
    if (button == mbLeft && index >= 0) {
        // Selection comes first. The mark flips only for a click inside MarkRect, and the base
        // handler then runs for every button.
        UserSelect(index, shift);
        if (MarkRect(index).Contains(Point(x, y)))
            ToggleItem(index);
    }
    TListBox::MouseDown(button, shift, x, y);
}

// Only Space is handled here, and only when an item is current.
void TFCheckListBox::DefaultKeyPress(char32_t key) {
    if (key == ' ' && ItemIndex() >= 0)
        ToggleItem(ItemIndex());
}
