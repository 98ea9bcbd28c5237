#pragma once
// TfrmKTDialog, the base of the module's dialogs (options, approval date, sign-off send, copy
// from). A dialog is created with a document screen as owner and takes that screen's broker
// and date settings; its code converter converts it once at creation and its caption is the
// screen's. F2, F3 and F4 (and the messages controls send) call the look-up slots with the
// control; Enter moves to the next control except in memos and grids.
//
// Hooks for the heirs: LookupF2..LookupF4 decide what a look-up key opens for a control (call
// the inherited first, which focuses it).
#include "platform/controls/Messages.h"
#include "platform/rtl/SysUtils.h"
#include "screens/KTForm.h"

#include <string>
#include <vector>

class TBrokers;
class TfrmRadical;

class TfrmKTDialog : public TKTForm {
    DECLARE_CLASS(TfrmKTDialog, TKTForm)
    explicit TfrmKTDialog(TComponent* owner) : TKTForm(owner) {}

    /// The owner screen's broker; nullptr when the owner is no document screen.
    TBrokers* Broker = nullptr;
    int DateOrder = 1;
    std::string DateSeparator;

    virtual void LookupF2(Word& key, TWinControl* control);
    virtual void LookupF3(Word& key, TWinControl* control);
    virtual void LookupF4(Word& key, TWinControl* control);

    /// The blank pattern of a date in the date order: "    /  /  " for kind 1 and "/".
    void EmptyDateText(std::string& text) const;
    /// The calendar, starting at the edit's date (today when it holds none); the chosen date
    /// is written into the edit by the date order.
    void LookupDateEdit(TWinControl* edit);
    /// The host's look-up window for one edit.
    void OpenLookupForEdit(TWinControl* edit, const std::string& functionCode,
                           const Variant& params, const std::string& tableCode);
    /// The look-up window on the first control's text; the chosen row's columns go into
    /// controls 0..count (edits their text, labels their caption).
    void OpenLookupEdits(TControl* const* controls, int count, const Variant& params,
                         const std::string& functionCode, const std::string& tableCode);
    /// Checks the first control's text against the server table; found values go into
    /// controls 1..count. Not found: mode "E" error 000001 and the focus back, "W" warning
    /// 000004. True when found or when the edit is empty.
    bool ValidateEditValue(TControl* const* controls, int count, const std::string& mode,
                           const Variant& params, const std::string& tableCode,
                           const std::string& functionCode);
    /// The component's caption, else the caption of the label whose focus control it is.
    void GetControlCaption(TComponent* component, std::string& caption);

    // Handlers bound by the form file.
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyPress(TObject* sender, char32_t& key);

    void WndProc(TMessage& message) override;

protected:
    /// Writes the row's columns, in order, into the controls.
    static void FillControls(TControl* const* controls, int first, int count, const Variant& row);
    /// Shows a message through the broker; 0 without one.
    int ShowMsg(const std::string& kind, const std::string& code,
                const std::vector<FormatArg>& args = {});
};
