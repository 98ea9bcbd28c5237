/*
 * Asks for an approval date in a modal dialog. AskConfirmDate sets the dialog up, shows it and, on
 * OK, hands back the date as YMD text. The edit is typed over a blank pattern: key presses write
 * digits in place around the separators. Leaving the edit refuses a date that is neither blank nor
 * valid unless the focus goes to Cancel. The close query stops OK without a valid date.
 * ConfirmDate holds the YMD text or "0".
 */
#include "screens/KTConfirmDate.h"

#include "controls/F2Button.h"
#include "platform/rtl/DateUtils.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "runtime/LibStrs.h"

#include <memory>

const TClassInfo& TKTConfirmDateForm::StaticClass() {
    return DescribeClass<TKTConfirmDateForm>([](TClassBuilder<TKTConfirmDateForm>& c) {
        c.FormFile("screens/KTConfirmDate.form");
        c.Field("Panel1", &TKTConfirmDateForm::Panel1);
        c.Field("lbl01", &TKTConfirmDateForm::lbl01);
        c.Field("edDate01", &TKTConfirmDateForm::edDate01);
        c.Field("btn01", &TKTConfirmDateForm::btn01);
        c.Field("Panel2", &TKTConfirmDateForm::Panel2);
        c.Field("btnOK", &TKTConfirmDateForm::btnOK);
        c.Field("btnCancel", &TKTConfirmDateForm::btnCancel);
        c.Method("FormCloseQuery", &TKTConfirmDateForm::FormCloseQuery);
        c.Method("FormKeyDown", &TKTConfirmDateForm::FormKeyDown);
        c.Method("edDate01Exit", &TKTConfirmDateForm::edDate01Exit);
        c.Method("edDate01KeyPress", &TKTConfirmDateForm::edDate01KeyPress);
        c.Method("btnOKClick", &TKTConfirmDateForm::btnOKClick);
    });
}
REGISTER_CLASS(TKTConfirmDateForm)

void TKTConfirmDateForm::SetupConfirmDate(const std::string& mode, const std::string& dateText,
                                          const std::string& title) {
    // Mode "1" starts from today's date whatever dateText says; otherwise dateText is used only
    // when it is a valid YMD, and 0 leaves the edit empty.
    double date = mode == "1" ? Date() : (IsValidYMD(dateText) ? YMDToDate(dateText) : 0);
    edDate01->SetText(date != 0 ? FormatDateByStyle(DateOrder, DateSeparator, date) : "");
    std::string confirm;
    GetLangText("TKTConfirmDateForm", "sConfirm", confirm, true, "审核");
    // A title without the localized approval word gets it as a prefix; a title already holding it
    // is replaced by the plain approval-date caption.
    if (title.find(confirm) == std::string::npos) {
        lbl01->SetCaption(confirm + title);
    } else {
        std::string confirmDate;
        GetLangText("TKTConfirmDateForm", "sConfirmDate", confirmDate, true, "审核日期");
        lbl01->SetCaption(confirmDate);
    }
    // The edit and its button are placed from the label's width as just set, 5 and 2 pixels apart.
    edDate01->SetLeft(lbl01->Left() + lbl01->Width() + 5);
    edDate01->SetTop(lbl01->Top() - 3);
    btn01->SetLeft(edDate01->Left() + edDate01->Width() + 2);
    std::string text;
    GetLangText("TKTConfirmDateForm", "btnOK", text, true, "确定");
    btnOK->SetCaption(text);
    GetLangText("TKTConfirmDateForm", "btnCancel", text, true, "取消");
    btnCancel->SetCaption(text);
}

std::string TKTConfirmDateForm::TypedDate() const {
    std::string ymd = DateTextToYMD(edDate01->Text(), DateOrder, DateSeparator);
    // "0" means no valid date; IsTypedDateValid and FormCloseQuery test for it.
    return IsValidYMD(ymd) ? ymd : "0";
}

// An edit holding only its blank pattern has no date yet, which is no error while typing.
bool TKTConfirmDateForm::IsTypedDateValid() const {
    std::string bare = edDate01->Text();
    // With separator "/", an edit holding only "  /  /    " strips to blanks and counts as valid.
    if (!DateSeparator.empty())
        bare = StringReplace(bare, DateSeparator, "", rfReplaceAll);
    return Trim(bare).empty() || TypedDate() != "0";
}

void TKTConfirmDateForm::LookupF2(Word& key, TWinControl* control) {
    TfrmKTDialog::LookupF2(key, control);
    // The base handler runs first; only the date edit then opens the date look-up.
    if (control == edDate01)
        LookupDateEdit(edDate01);
}

void TKTConfirmDateForm::FormKeyDown(TObject* sender, Word& key, TShiftState shift) {
    // Delete would break the date pattern: date edits do not take it.
    if (key == VK_DELETE && ActiveControl() &&
        ActiveControl()->Name().find("Date") != std::string::npos) {
        key = 0;
        return;
    }
    TfrmKTDialog::FormKeyDown(sender, key, shift);
}

// The date is typed over its blank pattern: digits replace blanks and jump over separators.
void TKTConfirmDateForm::edDate01KeyPress(TObject*, char32_t& key) {
    TEdit* edit = edDate01;
    std::string text = edit->Text();
    // An empty edit gets the blank pattern with the caret at its start, so digits overwrite by
    // position.
    if (Trim(text).empty()) {
        EmptyDateText(text);
        edit->SetText(text);
        edit->SetSelStart(0);
    }
    const char separator = DateSeparator.empty() ? '\0' : DateSeparator[0];
    int caret = edit->SelStart();
    // '$' fills in today's date.
    if (key == U'$') {
        edit->SetText(FormatDateByStyle(DateOrder, DateSeparator, Date()));
        key = 0;
        return;
    }
    // Backspace blanks the character before the caret but keeps a separator; the caret moves back
    // one either way.
    if (key == U'\b') {
        if (caret > 0) {
            if (text[caret - 1] != separator)
                text[caret - 1] = ' ';
            edit->SetText(text);
            edit->SetSelStart(caret - 1);
        }
        key = 0;
        return;
    }
    // A digit overwrites the caret's position; on a separator it goes one past it. For example,
    // with "12/  " and the caret at 2, the digit lands at 3 and the caret moves to 4. At the end
    // of the text the digit is dropped.
    if (key >= U'0' && key <= U'9') {
        if (!separator)
            return; // typed normally
        if (caret < static_cast<int>(text.size())) {
            if (text[caret] != separator) {
                text[caret] = static_cast<char>(key);
                ++caret;
            } else if (caret + 1 < static_cast<int>(text.size())) {
                text[caret + 1] = static_cast<char>(key);
                caret += 2;
            }
            edit->SetText(text);
            edit->SetSelStart(caret);
        }
        key = 0;
        return;
    }
    // Any other key is swallowed.
    key = 0;
}

void TKTConfirmDateForm::edDate01Exit(TObject*) {
    // Leaving for Cancel skips the check, so the dialog can be cancelled with a bad date in the
    // edit.
    if (ActiveControl() == btnCancel)
        return;
    if (checkingDate_ || IsTypedDateValid())
        return;
    // The message moves the focus itself; that move must not check the date again.
    checkingDate_ = true;
    // The destructor clears the flag on every way out, including the exception Abort raises.
    struct Done {
        bool& Flag;
        ~Done() { Flag = false; }
    } done{checkingDate_};
    ShowMsg("E", "000005");
    // The silent abort keeps the focus in the edit.
    Abort();
}

void TKTConfirmDateForm::btnOKClick(TObject*) {
    // This can store "0"; FormCloseQuery then keeps the dialog open.
    ConfirmDate = TypedDate();
}

void TKTConfirmDateForm::FormCloseQuery(TObject*, bool& canClose) {
    // Only a close with OK is checked; any other close goes through.
    if (ModalResult() != mrOk)
        return;
    ConfirmDate = TypedDate();
    if (ConfirmDate != "0")
        return;
    // The message names the label's caption, and the dialog stays open.
    ShowMsg("E", "000003", {lbl01->Caption()});
    canClose = false;
}

bool AskConfirmDate(TComponent* screen, const std::string& mode, const std::string& dateText,
                    const std::string& title, std::string& confirmDate) {
    std::unique_ptr<TKTConfirmDateForm, TFreeObject> dialog(NewObject<TKTConfirmDateForm>(screen));
    dialog->SetupConfirmDate(mode, dateText, title);
    // Any result but OK returns false and leaves confirmDate unchanged.
    if (dialog->ShowModal() != mrOk)
        return false;
    confirmDate = dialog->ConfirmDate;
    return true;
}
