#pragma once
// Containers and simple extras: panel, scroll box, bevel, image, splitter and radio group.
#include "platform/widgets/StdCtrls.h"

#include <vector>

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
const TEnumInfo& TypeInfoOf(TPanelBevel);
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
const TEnumInfo& TypeInfoOf(TBevelShape);
enum TBevelStyle { bsLowered, bsRaised };
const TEnumInfo& TypeInfoOf(TBevelStyle);

/// A container with a caption and bevels.
class TPanel : public TCustomControl {
    DECLARE_CLASS(TPanel, TCustomControl)
    explicit TPanel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment) { alignment_ = alignment; }
    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel bevel) { bevelInner_ = bevel; }
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel bevel) { bevelOuter_ = bevel; }
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int width) { bevelWidth_ = width; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style) { borderStyle_ = style; }

protected:
    void Paint() override;

private:
    TAlignment alignment_ = taCenter;
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    TBorderStyle borderStyle_ = bsNone;
};

/// A container whose content may be larger than itself.
class TScrollBox : public TWinControl {
    DECLARE_CLASS(TScrollBox, TWinControl)
    explicit TScrollBox(TComponent* owner);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style) { borderStyle_ = style; }
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool autoScroll) { autoScroll_ = autoScroll; }

private:
    TBorderStyle borderStyle_ = bsSingle;
    bool autoScroll_ = true;
};

/// A line or frame, lowered or raised.
class TBevel : public TGraphicControl {
    DECLARE_CLASS(TBevel, TGraphicControl)
    explicit TBevel(TComponent* owner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape shape) { shape_ = shape; }
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle style) { style_ = style; }

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

/// Shows a picture.
class TImage : public TGraphicControl {
    DECLARE_CLASS(TImage, TGraphicControl)
    explicit TImage(TComponent* owner);

    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(TPicture* picture) { picture_->Assign(picture); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool Center() const { return center_; }
    void SetCenter(bool center) { center_ = center; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch) { stretch_ = stretch; }
    /// Draws the picture's bitmap without its transparent colour.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);

protected:
    void Paint() override;

private:
    std::unique_ptr<TPicture> picture_ = std::make_unique<TPicture>();
    bool autoSize_ = false;
    bool center_ = false;
    bool stretch_ = false;
    bool transparent_ = false;

    void PictureChanged();
};

/// A bar between two aligned controls; moving it resizes the control before it.
class TSplitter : public TGraphicControl {
    DECLARE_CLASS(TSplitter, TGraphicControl)
    explicit TSplitter(TComponent* owner);

    int MinSize() const { return minSize_; }
    void SetMinSize(int minSize) { minSize_ = minSize; }
    bool Beveled() const { return beveled_; }
    void SetBeveled(bool beveled) { beveled_ = beveled; }
    /// A person drags the bar by `delta` pixels (down or right positive).
    void UserMove(int delta);

    TNotifyEvent OnMoved;

private:
    int minSize_ = 30;
    bool beveled_ = false;

    TControl* ResizedControl() const;
};

/// The room a group's frame line takes at each edge.
inline constexpr int RadioGroupFrame = 2;

/// A group of radio buttons made from Items; ItemIndex is the checked one. The buttons fill
/// the frame below its caption in Columns columns, again whenever its size or font changes.
class TRadioGroup : public TCustomControl {
    DECLARE_CLASS(TRadioGroup, TCustomControl)
    explicit TRadioGroup(TComponent* owner);

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* items) { items_->Assign(items); }
    int ItemIndex() const { return itemIndex_; }
    /// Checks the button of the item (no OnClick; -1 checks none).
    void SetItemIndex(int index);
    int Columns() const { return columns_; }
    void SetColumns(int columns);
    /// The radio button of item `index`.
    TRadioButton* Buttons(int index) const;
    /// A person checks item `index`: ItemIndex, then OnClick.
    void UserSelect(int index);

    void SetEnabled(bool enabled) override;

protected:
    void Resize() override;
    void FontChanged() override;

private:
    std::unique_ptr<TStrings> items_ = std::make_unique<TStrings>();
    std::vector<TRadioButton*> buttons_;
    int itemIndex_ = -1;
    int columns_ = 1;
    bool updating_ = false;

    void RebuildButtons();
    void ArrangeButtons();
    void ButtonClicked(TRadioButton* button);
};

/// The small window that shows a hint: a top-level control the renderer shows at its bounds.
class THintWindow : public TCustomControl {
    DECLARE_CLASS(THintWindow, TCustomControl)
    explicit THintWindow(TComponent* owner);
    /// Shows the text in a screen rectangle.
    void ActivateHint(const TRect& rect, const std::string& text);
    /// The size the text needs (with a small margin).
    TRect CalcHintRect(int maxWidth, const std::string& text) const;
    void ReleaseHandle() { Hide(); }

protected:
    void Paint() override;
};
