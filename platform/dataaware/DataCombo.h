#pragma once
// The data-aware combo boxes of the grid pack: a combo box that can show texts for stored
// codes, and the dialog combo, a data-aware edit with a button that asks the form for a
// value (a look-up window, a calendar ...).
#include "platform/dataaware/DBCtrls.h"

#include <string>

/// A combo box on a field. With MapList every item is "display text<TAB>stored value": the
/// list and the edit part show display texts, the field keeps the stored values, and a
/// stored value no item stands for is shown as it is (a drop-down list shows nothing then).
/// A typed text that is no item's display text is stored as typed. Without MapList items
/// are plain texts, stored as shown.
class TDataComboBox : public TDBComboBox {
    DECLARE_CLASS(TDataComboBox, TDBComboBox)
    explicit TDataComboBox(TComponent* owner);

    bool MapList() const { return mapList_; }
    void SetMapList(bool mapList);
    /// The part of item `index` that is shown, and the value it stores.
    std::string ItemDisplayText(int index) const;
    std::string ItemValue(int index) const;
    /// The item that stands for a stored value (exact match first, then ignoring case); -1.
    int IndexOfValue(const std::string& value) const;
    /// The text shown for a stored value.
    std::string DisplayTextOf(const std::string& value) const;
    /// The value stored for a shown text.
    std::string StoredValueOf(const std::string& text) const;
    /// The value the control holds now.
    std::string Value() const { return StoredValueOf(Text()); }

    /// Shows the display part of a text that is a whole mapped item.
    void SetText(const std::string& text) override;
    void DrawItem(int index, const TRect& rect, TOwnerDrawState state, TCanvas& canvas) override;

protected:
    void DataChange() override;
    void UpdateData() override;
    /// A text on its way to an item's display text may grow past the field as long as the
    /// item's value fits.
    bool MayHoldTyped(const std::string& text) const override;

private:
    bool mapList_ = false;

    int IndexOfDisplayText(const std::string& text) const;
};

/// A data-aware edit with a button; the button (a click on it, or Alt+Down) fires
/// OnCustomDlg, whose handler usually opens a dialog and writes the chosen value into the
/// field. It also serves as a grid's in-cell editor (a CustomEdit control of the grid). The
/// button is down from a left press on it until the mouse is released (the renderer draws it
/// pressed); the text stands left of it.
class TDataComboDlg : public TDBEdit {
    DECLARE_CLASS(TDataComboDlg, TDBEdit)
    explicit TDataComboDlg(TComponent* owner);

    bool ShowButton() const { return showButton_; }
    void SetShowButton(bool show);
    /// The button at the right edge, as tall as the control and 17 pixels wide.
    TRect ButtonRect() const;
    /// A person clicks the button: OnCustomDlg when the control is enabled and shows it.
    void ButtonClick();
    /// The mouse holds the button down.
    bool ButtonDown() const { return buttonDown_; }

    void KeyDown(Word& key, TShiftState shift) override;
    /// A left press on the button puts it down and is ButtonClick; elsewhere the edit's own
    /// handling.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    /// Any release lets the button up.
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

    TNotifyEvent OnCustomDlg;

protected:
    void EnabledChanged() override;
    void VisibleChanged() override;

private:
    bool showButton_ = true;
    bool buttonDown_ = false;

    void SetButtonDown(bool down);
};
