#pragma once
// The standard controls: label, edit, memo, combo box, list box, button, check box, radio
// button and group box. Each keeps its state (text, items, selection, check state) and
// reacts to clicks and typing as the classic control does; UserClick, UserSelect and the
// application's key input stand for what a person does.
#include "platform/controls/Controls.h"

#include <string>
#include <vector>

enum TTextLayout { tlTop, tlCenter, tlBottom };
const TEnumInfo& TypeInfoOf(TTextLayout);
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
const TEnumInfo& TypeInfoOf(TEditCharCase);
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
const TEnumInfo& TypeInfoOf(TScrollStyle);
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
const TEnumInfo& TypeInfoOf(TComboBoxStyle);
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
const TEnumInfo& TypeInfoOf(TListBoxStyle);
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
const TEnumInfo& TypeInfoOf(TCheckBoxState);
enum TOwnerDrawStateFlag {
    odSelected,
    odGrayed,
    odDisabled,
    odChecked,
    odFocused,
    odDefault,
    odComboBoxEdit
};
const TEnumInfo& TypeInfoOf(TOwnerDrawStateFlag);
using TOwnerDrawState = TSet<TOwnerDrawStateFlag>;

/// Paints item `index` of an owner-drawn list in the rectangle.
using TDrawItemEvent = TEvent<TWinControl*, int, TRect, TOwnerDrawState>;
/// Asks the height of item `index` of a variable owner-drawn list.
using TMeasureItemEvent = TEvent<TWinControl*, int, int&>;

/// A caption; with AutoSize it is exactly as large as its text.
class TLabel : public TGraphicControl {
    DECLARE_CLASS(TLabel, TGraphicControl)
    explicit TLabel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment) { alignment_ = alignment; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* control);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout layout) { layout_ = layout; }
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool show);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent) { transparent_ = transparent; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    /// The caption as shown: without the accelerator marks.
    std::string DisplayText() const;

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void TextChanged() override { AdjustBounds(); }
    void FontChanged() override;
    void Paint() override;

private:
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    TWinControl* focusControl_ = nullptr;
    TTextLayout layout_ = tlTop;
    bool showAccelChar_ = true;
    bool transparent_ = false;
    bool wordWrap_ = false;

    void AdjustBounds();
};

/// A one-line text box; the base of memos and mask edits. Positions count characters.
class TCustomEdit : public TWinControl {
    DECLARE_CLASS(TCustomEdit, TWinControl)
    explicit TCustomEdit(TComponent* owner);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    /// At most this many characters can be typed; 0 means no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength) { maxLength_ = maxLength; }
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase charCase);
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool autoSelect) { autoSelect_ = autoSelect; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style) { borderStyle_ = style; }
    const std::string& ImeName() const { return imeName_; }
    void SetImeName(const std::string& name) { imeName_ = name; }
    /// Set when a person changed the text.
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    int SelStart() const { return selStart_; }
    void SetSelStart(int start);
    int SelLength() const { return selLength_; }
    void SetSelLength(int length);
    std::string SelText() const;
    /// Replaces the selection; the caret goes behind the new text.
    void SetSelText(const std::string& text);
    void SelectAll();
    void Clear() { SetText(""); }

    TNotifyEvent OnChange;

protected:
    void TextChanged() override;
    virtual void Change() { OnChange(this); }
    void DoEnter() override;
    void DefaultKeyPress(char32_t key) override;
    void DefaultKeyDown(Word key, TShiftState shift) override;
    /// Whether typing may put the text in at the caret (a mask edit checks its mask).
    virtual bool CanType(const std::string& text) const;
    /// The text as typing puts it in (the character case applied).
    std::string Cased(const std::string& text) const;
    /// The text the caret and selection positions count in.
    virtual std::string ShownText() const { return Text(); }

private:
    bool readOnly_ = false;
    int maxLength_ = 0;
    TEditCharCase charCase_ = ecNormal;
    bool autoSelect_ = true;
    TBorderStyle borderStyle_ = bsSingle;
    std::string imeName_;
    bool modified_ = false;
    int selStart_ = 0;
    int selLength_ = 0;

    void Type(const std::string& text);
};

class TEdit : public TCustomEdit {
    DECLARE_CLASS(TEdit, TCustomEdit)
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

/// Several lines of text, kept in Lines.
class TMemo : public TCustomEdit {
    DECLARE_CLASS(TMemo, TCustomEdit)
    explicit TMemo(TComponent* owner);

    TStrings* Lines() const { return lines_.get(); }
    void SetLines(TStrings* lines) { lines_->Assign(lines); }
    /// The lines joined by CR LF.
    std::string Text() const override;
    void SetText(const std::string& text) override;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment) { alignment_ = alignment; }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle scrollBars) { scrollBars_ = scrollBars; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap) { wordWrap_ = wordWrap; }
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool want) { wantReturns_ = want; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool want) { wantTabs_ = want; }

    bool WantsKey(Word key, TShiftState shift) const override;

protected:
    void DefaultKeyPress(char32_t key) override;

private:
    std::unique_ptr<TStrings> lines_ = std::make_unique<TStrings>();
    TAlignment alignment_ = taLeftJustify;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
};

/// A drop-down list of items, with an edit part unless the style is csDropDownList.
class TCustomComboBox : public TWinControl {
    DECLARE_CLASS(TCustomComboBox, TWinControl)
    explicit TCustomComboBox(TComponent* owner);

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* items) { items_->Assign(items); }
    /// The selected item; -1 for none. Setting it shows the item's text (no OnChange).
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    bool Sorted() const { return items_->Sorted(); }
    void SetSorted(bool sorted) { items_->SetSorted(sorted); }
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int count) { dropDownCount_ = count; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height) { itemHeight_ = height; }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength) { maxLength_ = maxLength; }
    const std::string& ImeName() const { return imeName_; }
    void SetImeName(const std::string& name) { imeName_ = name; }

    /// A person picks item `index` from the list: text, OnClick, OnChange.
    void UserSelect(int index);
    /// Whether the combo box has an edit part (drop-down and simple styles); a drop-down
    /// list only offers its items, and a typed character picks the next item starting with it.
    bool Editable() const { return style_ == csDropDown || style_ == csSimple; }
    /// Paints one item (owner-drawn styles: OnDrawItem, else the item's text).
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state, TCanvas& canvas);
    TCanvas* Canvas() { return canvas_.Get(); }

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    void DefaultKeyPress(char32_t key) override;
    void DefaultKeyDown(Word key, TShiftState shift) override;
    virtual void Change() { OnChange(this); }

private:
    std::unique_ptr<TStrings> items_ = std::make_unique<TStrings>();
    int itemIndex_ = -1;
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
    int itemHeight_ = 16;
    int maxLength_ = 0;
    std::string imeName_;
    TPaintCanvas canvas_;

    void ItemsChanged();
    void SelectItemStartingWith(char32_t key);
};

class TComboBox : public TCustomComboBox {
    DECLARE_CLASS(TComboBox, TCustomComboBox)
    explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

/// A list of items; one selected, or several with MultiSelect.
class TCustomListBox : public TWinControl {
    DECLARE_CLASS(TCustomListBox, TWinControl)
    explicit TCustomListBox(TComponent* owner);

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* items) { items_->Assign(items); }
    /// The item with the focus; -1 for none.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool multiSelect) { multiSelect_ = multiSelect; }
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool extended) { extendedSelect_ = extended; }
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    int SelCount() const;
    bool Sorted() const { return items_->Sorted(); }
    void SetSorted(bool sorted) { items_->SetSorted(sorted); }
    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle style) { style_ = style; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height) { itemHeight_ = height; }
    int TopIndex() const { return topIndex_; }
    void SetTopIndex(int index) { topIndex_ = index; }
    const std::string& ImeName() const { return imeName_; }
    void SetImeName(const std::string& name) { imeName_ = name; }

    /// The item under a point of the client area; -1 when there is none.
    int ItemAtPos(TPoint point) const;
    TRect ItemRect(int index) const;
    /// A person clicks item `index` (with Ctrl: adds it to a multiple selection).
    void UserSelect(int index, TShiftState shift = {});
    /// Paints one item (owner-drawn styles: OnDrawItem, else the item's text).
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state, TCanvas& canvas);
    TCanvas* Canvas() { return canvas_.Get(); }

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    void DefaultKeyDown(Word key, TShiftState shift) override;

private:
    std::unique_ptr<TStrings> items_ = std::make_unique<TStrings>();
    std::vector<bool> selected_;
    int itemIndex_ = -1;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    TListBoxStyle style_ = lbStandard;
    int itemHeight_ = 16;
    int topIndex_ = 0;
    std::string imeName_;
    TPaintCanvas canvas_;

    void ItemsChanged();
};

class TListBox : public TCustomListBox {
    DECLARE_CLASS(TListBox, TCustomListBox)
    explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

/// The base of buttons, check boxes and radio buttons: takes the focus by Tab.
class TButtonControl : public TWinControl {
    DECLARE_CLASS(TButtonControl, TWinControl)
    explicit TButtonControl(TComponent* owner);
};

/// A push button. Clicking it gives its form the button's ModalResult; the default button
/// takes Enter and the cancel button Esc.
class TButton : public TButtonControl {
    DECLARE_CLASS(TButton, TButtonControl)
    explicit TButton(TComponent* owner);

    bool Cancel() const { return cancel_; }
    void SetCancel(bool cancel) { cancel_ = cancel; }
    bool Default() const { return default_; }
    void SetDefault(bool isDefault) { default_ = isDefault; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }

    void Click() override;
    bool HandleDialogKey(Word key) override;

protected:
    void DefaultKeyPress(char32_t key) override;

private:
    bool cancel_ = false;
    bool default_ = false;
    TModalResult modalResult_ = mrNone;
};

/// A check box; changing its state (by a person or by code) fires OnClick.
class TCheckBox : public TButtonControl {
    DECLARE_CLASS(TCheckBox, TButtonControl)
    explicit TCheckBox(TComponent* owner);

    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight alignment) { alignment_ = alignment; }
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool allow) { allowGrayed_ = allow; }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState state);
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    /// Unchecked -> checked (grayed with AllowGrayed) -> unchecked; grayed -> checked.
    virtual void Toggle();
    void UserClick() override { Toggle(); }

protected:
    void DefaultKeyPress(char32_t key) override;

private:
    TLeftRight alignment_ = taRightJustify;
    bool allowGrayed_ = false;
    TCheckBoxState state_ = cbUnchecked;
};

/// A radio button: checking it unchecks the radio buttons beside it (same parent).
class TRadioButton : public TButtonControl {
    DECLARE_CLASS(TRadioButton, TButtonControl)
    explicit TRadioButton(TComponent* owner);

    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight alignment) { alignment_ = alignment; }
    bool Checked() const { return checked_; }
    /// Checking fires OnClick; unchecking does not.
    void SetChecked(bool checked);
    void UserClick() override { SetChecked(true); }

private:
    TLeftRight alignment_ = taRightJustify;
    bool checked_ = false;
};

/// A frame with a caption around other controls.
class TGroupBox : public TCustomControl {
    DECLARE_CLASS(TGroupBox, TCustomControl)
    explicit TGroupBox(TComponent* owner);
};
