/*
 * Implements panels, scroll boxes, bevels, images, splitters, radio groups and hint windows, each
 * publishing its properties and events through DescribeClass and REGISTER_CLASS. Panel and hint
 * painting fills the client area with the control's colour, then draws text with a clear brush and
 * restores a solid one. A splitter resizes the neighbouring control that shares its Align and
 * touches its edge. A radio group keeps one owned TRadioButton per item, rebuilt whenever its item
 * list changes and laid out in columns filled top to bottom.
 */
#include "platform/widgets/ExtCtrls.h"

#include <algorithm>

const TEnumInfo& TypeInfoOf(TPanelBevel) {
    static const TEnumInfo info{"TPanelBevel", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TBevelShape) {
    static const TEnumInfo info{
        "TBevelShape",
        {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TBevelStyle) {
    static const TEnumInfo info{"TBevelStyle", {"bsLowered", "bsRaised"}};
    return info;
}

// ---- panel, scroll box, bevel --------------------------------------------------------

const TClassInfo& TPanel::StaticClass() {
    return DescribeClass<TPanel>([](TClassBuilder<TPanel>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Alignment", &TPanel::Alignment, &TPanel::SetAlignment);
        c.Prop("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner);
        c.Prop("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter);
        c.Prop("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth);
        c.Prop("BorderStyle", &TPanel::BorderStyle, &TPanel::SetBorderStyle);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Event("OnResize", &TControl::OnResize);
    });
}
REGISTER_CLASS(TPanel)

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
}

void TPanel::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    if (Caption().empty())
        return;
    TSize size = canvas->TextExtent(Caption());
    // Example: width 185 and text 60 wide give x = 2 left-justified, 185 - 60 - 2 = 123
    // right-justified, and (185 - 60) / 2 = 62 centred.
    int x = alignment_ == taLeftJustify    ? 2
            : alignment_ == taRightJustify ? Width() - size.cx - 2
                                           : (Width() - size.cx) / 2;
    // A clear brush keeps TextOut from painting a text background over the fill; solid is restored
    // for later drawing on the same canvas.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(x, (Height() - size.cy) / 2, Caption());
    canvas->Brush()->SetStyle(bsSolid);
}

const TClassInfo& TScrollBox::StaticClass() {
    return DescribeClass<TScrollBox>([](TClassBuilder<TScrollBox>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("AutoScroll", &TScrollBox::AutoScroll, &TScrollBox::SetAutoScroll);
        c.Prop("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle);
        c.Event("OnResize", &TControl::OnResize);
    });
}
REGISTER_CLASS(TScrollBox)

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 185, 41);
}

const TClassInfo& TBevel::StaticClass() {
    return DescribeClass<TBevel>([](TClassBuilder<TBevel>& c) {
        c.Prop("Align", &TControl::Align, &TControl::SetAlign);
        c.Prop("Shape", &TBevel::Shape, &TBevel::SetShape);
        c.Prop("Style", &TBevel::Style, &TBevel::SetStyle);
        c.Prop("Visible", &TControl::Visible, &TControl::SetVisible);
    });
}
REGISTER_CLASS(TBevel)

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 50, 50);
}

// ---- image ---------------------------------------------------------------------------

const TClassInfo& TImage::StaticClass() {
    return DescribeClass<TImage>([](TClassBuilder<TImage>& c) {
        PublishVisual(c);
        c.Prop("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
        c.Prop("Center", &TImage::Center, &TImage::SetCenter);
        c.Object("Picture", &TImage::Picture, &TImage::SetPicture);
        c.Prop("Stretch", &TImage::Stretch, &TImage::SetStretch);
        c.Prop("Transparent", &TImage::Transparent, &TImage::SetTransparent);
    });
}
REGISTER_CLASS(TImage)

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 105, 105);
    // Any picture change goes through PictureChanged, so AutoSize and repainting follow the new
    // bitmap.
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

void TImage::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    // Switching AutoSize on resizes to the current bitmap at once rather than at the next picture
    // change.
    PictureChanged();
}

void TImage::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Invalidate();
}

void TImage::PictureChanged() {
    TBitmap* bitmap = picture_->Bitmap();
    // An empty bitmap never changes the size; Left and Top are kept and only width and height
    // follow the bitmap.
    if (autoSize_ && !bitmap->Empty())
        SetBounds(Left(), Top(), bitmap->Width(), bitmap->Height());
    Invalidate();
}

void TImage::Paint() {
    TBitmap* bitmap = picture_->Bitmap();
    if (bitmap->Empty())
        return;
    // The control's Transparent setting applies to the bitmap only for this draw; the bitmap's own
    // flag is restored afterwards.
    bool wasTransparent = bitmap->Transparent();
    bitmap->SetTransparent(transparent_);
    // A bitmap larger than the control gives a negative offset, e.g. 200 wide in 105 gives x =
    // -47, showing its middle.
    int x = center_ ? (Width() - bitmap->Width()) / 2 : 0;
    int y = center_ ? (Height() - bitmap->Height()) / 2 : 0;
    Canvas()->Draw(x, y, *bitmap);
    bitmap->SetTransparent(wasTransparent);
}

// ---- splitter ------------------------------------------------------------------------

const TClassInfo& TSplitter::StaticClass() {
    return DescribeClass<TSplitter>([](TClassBuilder<TSplitter>& c) {
        c.Prop("Align", &TControl::Align, &TControl::SetAlign);
        c.Prop("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled);
        c.Prop("Color", &TControl::Color, &TControl::SetColor, ColorType());
        c.Prop("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize);
        c.Prop("Visible", &TControl::Visible, &TControl::SetVisible);
        c.Event("OnMoved", &TSplitter::OnMoved);
    });
}
REGISTER_CLASS(TSplitter)

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
}

// Finds the visible sibling with the same Align whose edge touches the splitter's leading edge.
// For alLeft, a control at Left 0, Width 120 matches a splitter at Left 120. The first match in
// the parent's control order wins. Other Align values, or no parent, give nullptr.
TControl* TSplitter::ResizedControl() const {
    TWinControl* parent = Parent();
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* control = parent->Controls(i);
        if (control == this || !control->Visible() || control->Align() != Align())
            continue;
        bool before = false;
        switch (Align()) {
        case alTop:
            before = control->Top() + control->Height() == Top();
            break;
        case alBottom:
            before = control->Top() == Top() + Height();
            break;
        case alLeft:
            before = control->Left() + control->Width() == Left();
            break;
        case alRight:
            before = control->Left() == Left() + Width();
            break;
        default:
            break;
        }
        if (before)
            return control;
    }
    return nullptr;
}

void TSplitter::UserMove(int delta) {
    TControl* control = ResizedControl();
    if (!control)
        return;
    // Top and left neighbours grow with a positive delta; bottom and right ones lie after the
    // splitter and shrink. Example: an alRight neighbour 200 wide with delta 30 becomes 170, never
    // less than MinSize.
    switch (Align()) {
    case alTop:
        control->SetHeight(std::max(minSize_, control->Height() + delta));
        break;
    case alBottom:
        control->SetHeight(std::max(minSize_, control->Height() - delta));
        break;
    case alLeft:
        control->SetWidth(std::max(minSize_, control->Width() + delta));
        break;
    case alRight:
        control->SetWidth(std::max(minSize_, control->Width() - delta));
        break;
    default:
        return;
    }
    // OnMoved fires only after a neighbour was resized.
    OnMoved(this);
}

// ---- radio group ---------------------------------------------------------------------

const TClassInfo& TRadioGroup::StaticClass() {
    return DescribeClass<TRadioGroup>([](TClassBuilder<TRadioGroup>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns);
        c.Prop("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex);
        c.Object("Items", &TRadioGroup::Items, &TRadioGroup::SetItems);
    });
}
REGISTER_CLASS(TRadioGroup)

TRadioGroup::TRadioGroup(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 105);
    // Every change of Items rebuilds the buttons, keeping one button per item.
    items_->OnChange = [this](TObject*) { RebuildButtons(); };
}

void TRadioGroup::RebuildButtons() {
    // Surplus buttons are freed from the end and missing ones appended, so existing buttons are
    // reused by position. Each new button's handler captures the button so ButtonClicked can find
    // its index.
    while (static_cast<int>(buttons_.size()) > items_->Count()) {
        buttons_.back()->Free();
        buttons_.pop_back();
    }
    while (static_cast<int>(buttons_.size()) < items_->Count()) {
        auto* button = new TRadioButton(this);
        button->SetParent(this);
        button->OnClick = [this, button](TObject*) { ButtonClicked(button); };
        buttons_.push_back(button);
    }
    for (int i = 0; i < items_->Count(); ++i) {
        buttons_[i]->SetCaption(items_->Strings(i));
        buttons_[i]->SetEnabled(Enabled());
    }
    // An index past a shortened list becomes -1; SetItemIndex then reapplies the check marks to
    // the new buttons.
    if (itemIndex_ >= items_->Count())
        itemIndex_ = -1;
    SetItemIndex(itemIndex_);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
    if (buttons_.empty())
        return;
    // Inside the frame: below the caption that breaks its top edge, clear of its other edges.
    const int top = MeasureText(*Font(), "0").cy + RadioGroupFrame;
    const int left = 2 * RadioGroupFrame + 2;
    // Buttons fill columns top to bottom. With 5 buttons and 2 columns, rows = 3, so button 3 goes
    // to column 1, row 0. The max calls keep sizes at least 1 when the group is too small.
    int columns = std::max(columns_, 1);
    int rows = (static_cast<int>(buttons_.size()) + columns - 1) / columns;
    int width = std::max((Width() - left - 2 * RadioGroupFrame) / columns, 1);
    int height = std::max((Height() - top - 2 * RadioGroupFrame) / std::max(rows, 1), 1);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        int column = static_cast<int>(i) / rows;
        int row = static_cast<int>(i) % rows;
        buttons_[i]->SetBounds(left + column * width, top + row * height, width, height);
    }
}

void TRadioGroup::Resize() {
    TCustomControl::Resize();
    ArrangeButtons();
}

void TRadioGroup::FontChanged() {
    TCustomControl::FontChanged();
    ArrangeButtons();
}

void TRadioGroup::SetColumns(int columns) {
    // Columns is held between 1 and 16, e.g. 0 becomes 1 and 20 becomes 16.
    columns_ = std::clamp(columns, 1, 16);
    ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int index) {
    // Any index outside -1 .. Count-1 becomes -1, which unchecks every button.
    if (index < -1 || index >= items_->Count())
        index = -1;
    // updating_ makes ButtonClicked ignore calls reached while the check marks are set here, so
    // this setter does not fire Click.
    updating_ = true;
    itemIndex_ = index;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->SetChecked(static_cast<int>(i) == index);
    updating_ = false;
}

TRadioButton* TRadioGroup::Buttons(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        throw EInvalidOperation("Radio group index out of bounds (" + std::to_string(index) + ")");
    return buttons_[index];
}

void TRadioGroup::UserSelect(int index) {
    // Goes through the button's UserClick rather than SetItemIndex; an invalid index throws from
    // Buttons.
    Buttons(index)->UserClick();
}

void TRadioGroup::ButtonClicked(TRadioButton* button) {
    // A click during SetItemIndex, or one that leaves the button unchecked, changes nothing;
    // otherwise the index becomes the button's position and the group's Click fires.
    if (updating_ || !button->Checked())
        return;
    itemIndex_ =
        static_cast<int>(std::find(buttons_.begin(), buttons_.end(), button) - buttons_.begin());
    Click();
}

void TRadioGroup::SetEnabled(bool enabled) {
    TCustomControl::SetEnabled(enabled);
    // Buttons follow the group's enabled state here, and RebuildButtons copies it onto buttons it
    // makes.
    for (TRadioButton* button : buttons_)
        button->SetEnabled(enabled);
}

// ---- hint window ---------------------------------------------------------------------

const TClassInfo& THintWindow::StaticClass() {
    return DescribeClass<THintWindow>([](TClassBuilder<THintWindow>& c) {
        PublishFont(c);
        PublishColor(c);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
    });
}
REGISTER_CLASS(THintWindow)

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    SetVisible(false);
    SetColor(clInfoBk);
}

TRect THintWindow::CalcHintRect(int maxWidth, const std::string& text) const {
    TSize size = MeasureText(*Font(), text);
    // The text width is capped at maxWidth, then 6 pixels are added across and 2 down: a 150-wide
    // text with maxWidth 100 gives 106.
    return Rect(0, 0, std::min(size.cx, maxWidth) + 6, size.cy + 2);
}

void THintWindow::ActivateHint(const TRect& rect, const std::string& text) {
    SetCaption(text);
    // Caption and bounds are set before Show, so the window appears with its new text and place.
    SetBoundsRect(rect);
    Show();
}

void THintWindow::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(2, 1, Caption());
    canvas->Brush()->SetStyle(bsSolid);
}
