/*
 * Implements the behaviour shared by the module's dialogs. At creation a dialog copies the owner
 * document screen's broker, date order, separator and caption, then runs its code conversion once;
 * at show it repairs data-aware combo texts. Look-up keys from the keyboard and the
 * WM_LOOKUP_F2..F4 messages both end in the virtual LookupF2..LookupF4 slots. The date, look-up
 * and validation helpers go through the broker, pass answers through the converter when there is
 * one, and write a row's columns into an array of controls with FillControls.
 */
#include "screens/KTDialogCF.h"

#include "broker/Brokers.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"
#include "screens/RadicalCF.h"

const TClassInfo& TfrmKTDialog::StaticClass() {
    return DescribeClass<TfrmKTDialog>([](TClassBuilder<TfrmKTDialog>& c) {
        c.FormFile("screens/KTDialogCF.form");
        c.Method("FormCreate", &TfrmKTDialog::FormCreate);
        c.Method("FormShow", &TfrmKTDialog::FormShow);
        c.Method("FormKeyDown", &TfrmKTDialog::FormKeyDown);
        c.Method("FormKeyPress", &TfrmKTDialog::FormKeyPress);
    });
}
REGISTER_CLASS(TfrmKTDialog)

void TfrmKTDialog::FormCreate(TObject* sender) {
    TKTForm::FormCreate(sender);
    // The owner is cast, not assumed: with any other owner Broker stays nullptr, the date settings
    // keep their defaults and the broker-based helpers below return early.
    if (auto* screen = dynamic_cast<TfrmRadical*>(Owner())) {
        Broker = screen->Broker;
        DateOrder = screen->DateOrder;
        DateSeparator = screen->DateSeparator;
        SetCaption(screen->Caption());
    }
    ConvertCodePage();
}

// After a conversion the combos of the grid pack show their selected item's first part again,
// as converted texts can leave the edit part showing the whole item.
void TfrmKTDialog::FormShow(TObject* sender) {
    TKTForm::FormShow(sender);
    if (GetUIConvertMode() == 0 && GetDBConvertMode() == 0)
        return;
    for (int i = 1; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TDataComboBox*>(Components(i));
        if (!combo || !combo->DataSource() || !combo->DataSource()->DataSet() ||
            Trim(combo->DataField()).empty() || combo->ItemIndex() < 0)
            continue;
        try {
            std::string item = combo->Items()->Strings(combo->ItemIndex());
            // The text is the item up to its first tab, so an item "01<tab>Cash" shows "01"; an
            // item with no tab is shown whole, as find returns npos.
            combo->SetText(item.substr(0, item.find('\t')));
        } catch (const Exception&) {
            // a combo that cannot show it keeps its text
        }
    }
}

int TfrmKTDialog::ShowMsg(const std::string& kind, const std::string& code,
                          const std::vector<FormatArg>& args) {
    return Broker ? Broker->ShowMsg(kind, code, args, false) : 0;
}

// ---- keys and messages ----------------------------------------------------------------------

void TfrmKTDialog::LookupF2(Word&, TWinControl* control) {
    // Focuses only a control that can take the focus on a visible form, so a look-up sent while
    // the dialog is hidden does nothing.
    if (control && control->CanFocus() && Visible())
        FocusControl(control);
}

void TfrmKTDialog::LookupF3(Word& key, TWinControl* control) {
    LookupF2(key, control);
}

void TfrmKTDialog::LookupF4(Word& key, TWinControl* control) {
    LookupF2(key, control);
}

void TfrmKTDialog::FormKeyDown(TObject*, Word& key, TShiftState) {
    if (key == VK_F2)
        LookupF2(key, ActiveControl());
    else if (key == VK_F3)
        LookupF3(key, ActiveControl());
    else if (key == VK_F4)
        LookupF4(key, ActiveControl());
}

void TfrmKTDialog::FormKeyPress(TObject*, char32_t& key) {
    if (key != U'\r')
        return;
    TWinControl* active = ActiveControl();
    // Memos and grids keep Enter for their own use, and with no active control there is nothing to
    // leave.
    if (!active || dynamic_cast<TMemo*>(active) || dynamic_cast<TDataGrid*>(active) ||
        dynamic_cast<TStringGrid*>(active))
        return;
    // Clearing the key stops the control from also handling Enter; WM_NEXTDLGCTL with zero
    // parameters then moves the focus to the next tab stop.
    key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmKTDialog::WndProc(TMessage& message) {
    auto* control = reinterpret_cast<TWinControl*>(message.LParam);
    // The key is a local, so whatever a slot writes back into it is dropped, and the look-up
    // messages return without reaching the base WndProc.
    Word key = 0;
    switch (message.Msg) {
    case WM_LOOKUP_F2:
        key = VK_F2;
        LookupF2(key, control);
        return;
    case WM_LOOKUP_F3:
        key = VK_F3;
        LookupF3(key, control);
        return;
    case WM_LOOKUP_F4:
        key = VK_F4;
        LookupF4(key, control);
        return;
    default:
        TKTForm::WndProc(message);
    }
}

// ---- dates ----------------------------------------------------------------------------------

void TfrmKTDialog::EmptyDateText(std::string& text) const {
    // Orders up to 3 use a four-place year, order 4 two places and any higher order three; orders
    // 2 and 3 put the year last, so order 2 with "-" gives "  -  -    " and order 4 with "/" gives
    // "  /  /  ".
    int yearWidth = DateOrder <= 3 ? 4 : DateOrder == 4 ? 2 : 3;
    const std::string year(static_cast<std::size_t>(yearWidth), ' ');
    if (DateOrder == 2 || DateOrder == 3)
        text = "  " + DateSeparator + "  " + DateSeparator + year;
    else
        text = year + DateSeparator + "  " + DateSeparator + "  ";
}

void TfrmKTDialog::LookupDateEdit(TWinControl* edit) {
    if (!Broker || !edit)
        return;
    // Text that does not read as a valid date through the date order falls back to today as
    // yyyymmdd.
    std::string start = DateTextToYMD(Trim(edit->Text()), DateOrder, DateSeparator);
    if (!IsValidYMD(start))
        start = FormatDateTime("yyyymmdd", Date());
    std::string answer = Broker->InputDay(DateOrder > 3, start);
    // A cancelled or invalid answer leaves the edit untouched.
    if (answer.empty() || !IsValidYMD(answer))
        return;
    edit->SetText(FormatDateByStyle(DateOrder, DateSeparator, YMDToDate(answer)));
    BringToFront();
}

// ---- look-ups -------------------------------------------------------------------------------

void TfrmKTDialog::FillControls(TControl* const* controls, int first, int count,
                                const Variant& row) {
    // Controls first..count take columns from the array's low bound on, one each, until either
    // runs out: with first 1, count 2 and a row of three columns, controls 1 and 2 get columns 0
    // and 1 and the third is unused. A control that is neither a label nor an edit still uses up
    // its column.
    if (!VarIsArray(row))
        return;
    const VariantArray& columns = row.Array();
    for (int i = first, column = 0; i <= count && column < columns.Count(); ++i, ++column) {
        TControl* control = controls[i];
        std::string value = VarToStr(columns.At(columns.LowBound() + column));
        if (auto* label = dynamic_cast<TLabel*>(control))
            label->SetCaption(value);
        else if (auto* edit = dynamic_cast<TCustomEdit*>(control))
            edit->SetText(value);
    }
}

void TfrmKTDialog::OpenLookupEdits(TControl* const* controls, int count, const Variant& params,
                                   const std::string& functionCode, const std::string& tableCode) {
    if (!Broker || !controls || !controls[0])
        return;
    Variant answer;
    Broker->OpenF2Window(tableCode, functionCode, params, controls[0]->Text(), false, false,
                         Handle(), "", "", "", answer);
    if (KtConverter)
        answer = KtConverter->ToScreen(answer);
    if (!VarIsArray(answer) || answer.Array().Count() == 0)
        return;
    // Only the first row of the answer is used, and its first column replaces the text of
    // controls[0].
    Variant row = answer[VarArrayLowBound(answer, 1)];
    if (!VarIsArray(row))
        return;
    FillControls(controls, 0, count, row);
    BringToFront();
}

void TfrmKTDialog::OpenLookupForEdit(TWinControl* edit, const std::string& functionCode,
                                     const Variant& params, const std::string& tableCode) {
    TControl* controls[] = {edit};
    // Count 0 makes FillControls write just the edit, with the row's first column.
    OpenLookupEdits(controls, 0, params, functionCode, tableCode);
}

bool TfrmKTDialog::ValidateEditValue(TControl* const* controls, int count, const std::string& mode,
                                     const Variant& params, const std::string& tableCode,
                                     const std::string& functionCode) {
    auto* edit = controls ? dynamic_cast<TCustomEdit*>(controls[0]) : nullptr;
    if (!edit || edit->Text().empty() || !Broker)
        return true;
    Variant key = params;
    // Params that are not an array are replaced by a one-element array of the edit's text as the
    // key.
    if (!VarIsArray(key))
        key = VarArrayOf({edit->Text()});
    Variant answer;
    bool found = Broker->CheckValue(tableCode, functionCode, key, answer);
    if (KtConverter)
        answer = KtConverter->ToScreen(answer);
    if (!found) {
        std::string caption;
        GetControlCaption(edit, caption);
        // Any mode other than "E" and "W" reports nothing but still returns false.
        if (mode == "E") {
            ShowMsg("E", "000001", {caption});
            if (edit->CanFocus() && Visible())
                FocusControl(edit);
        } else if (mode == "W") {
            ShowMsg("W", "000004", {caption});
        }
        return false;
    }
    // The answer's first column goes to controls[1], so the checked edit keeps its typed text.
    FillControls(controls, 1, count, answer);
    return true;
}

void TfrmKTDialog::GetControlCaption(TComponent* component, std::string& caption) {
    caption.clear();
    if (!component)
        return;
    // A Caption property wins even when empty; only components without one fall back to a label,
    // and with no matching label the caption stays empty.
    if (HasProperty(component, "Caption")) {
        caption = GetStrPropValue(component, "Caption");
        return;
    }
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* label = dynamic_cast<TLabel*>(Components(i)))
            if (label->FocusControl() == component) {
                caption = label->Caption();
                return;
            }
}
