/*
 * Runs the dialog that names the inspection a new one is copied from. On creation the three edits
 * get length limits and the required colour. F2 on the type edit fills all three edits from one
 * look-up row, and changing the type clears number and count. Leaving the count edit and pressing
 * OK both call CheckLatestInspection. OK also needs all three edits filled, then writes their
 * trimmed texts into the owner screen's CopySource. The edits are emptied whenever the dialog
 * closes, so the next showing starts blank.
 */
#include "program/CLNI07DF.h"

#include "broker/Brokers.h"
#include "controls/KtrEdit.h"
#include "platform/widgets/StdCtrls.h"
#include "program/CLNI07CF.h"
#include "runtime/LibStrs.h"

namespace {

/// The colour of the three required edits.
constexpr TColor RequiredEditColor = RGB(255, 255, 175);

// Returns the trimmed text of column `index`, counted from the row's low bound; empty when the row
// is not an array or is too short. With a low bound of 0, index 2 needs a high bound of at least
// 2.
std::string Column(const Variant& row, int index) {
    if (!VarIsArray(row) || VarArrayHighBound(row, 1) < VarArrayLowBound(row, 1) + index)
        return {};
    return Trim(VarToStr(row[VarArrayLowBound(row, 1) + index]));
}

/// The first row of a look-up answer: the answer itself or its first element.
Variant FirstRow(const Variant& answer) {
    // An empty or non-array answer gives an unassigned Variant, which callers detect with
    // VarIsArray.
    if (!VarIsArray(answer) || answer.Array().Count() == 0)
        return Variant();
    const Variant& first = answer[VarArrayLowBound(answer, 1)];
    // A first element that is itself an array means the answer holds several rows; otherwise the
    // answer is one flat row.
    return VarIsArray(first) ? first : answer;
}

} // namespace

// The registered names tie the form file's components and events to these members, so they must
// match the names used there.
const TClassInfo& TfrmCLNI07DF::StaticClass() {
    return DescribeClass<TfrmCLNI07DF>([](TClassBuilder<TfrmCLNI07DF>& c) {
        c.FormFile("program/CLNI07DF.form");
        c.Field("ed001", &TfrmCLNI07DF::ed001);
        c.Field("ed002", &TfrmCLNI07DF::ed002);
        c.Field("ed003", &TfrmCLNI07DF::ed003);
        c.Field("btnOK", &TfrmCLNI07DF::btnOK);
        c.Field("btnCancel", &TfrmCLNI07DF::btnCancel);
        c.Method("DFFormCreate", &TfrmCLNI07DF::DFFormCreate);
        c.Method("DFFormShow", &TfrmCLNI07DF::DFFormShow);
        c.Method("DFFormCloseQuery", &TfrmCLNI07DF::DFFormCloseQuery);
        c.Method("ed001Change", &TfrmCLNI07DF::ed001Change);
        c.Method("ed003Exit", &TfrmCLNI07DF::ed003Exit);
    });
}
REGISTER_CLASS(TfrmCLNI07DF)

void TfrmCLNI07DF::DFFormCreate(TObject* sender) {
    FormCreate(sender);
    ed001->SetMaxLength(4);
    ed002->SetMaxLength(11);
    ed003->SetMaxLength(4);
    for (TWinControl* edit : std::initializer_list<TWinControl*>{ed001, ed002, ed003})
        edit->SetColor(RequiredEditColor);
}

void TfrmCLNI07DF::DFFormShow(TObject* sender) {
    // The base show runs first; focus goes to the type edit only when it can take it.
    FormShow(sender);
    if (ed001->CanFocus())
        FocusControl(ed001);
}

void TfrmCLNI07DF::ed001Change(TObject*) {
    // A new type makes the old number and count meaningless. The look-up sets the type before
    // filling the other two, so any clearing this causes comes before they are filled.
    ed002->SetText("");
    ed003->SetText("");
}

void TfrmCLNI07DF::LookupF2(Word& key, TWinControl* control) {
    TfrmKTDialog::LookupF2(key, control);
    // The base handling runs for every control; only the type edit, with a broker, opens the
    // look-up.
    if (control != ed001 || !Broker)
        return;
    Variant answer;
    Broker->OpenF2Window("GMPTA", "02", Variant(), "", false, false, Handle(), "", "", "", answer);
    Variant row = FirstRow(answer);
    // A cancelled or empty look-up leaves the edits as they were.
    if (!VarIsArray(row))
        return;
    ed001->SetText(Column(row, 0));
    ed002->SetText(Column(row, 1));
    ed003->SetText(Column(row, 2));
}

bool TfrmCLNI07DF::CheckLatestInspection() {
    const std::string count = Trim(ed003->Text());
    if (count.empty() || !Broker)
        return true;
    const std::string type = Trim(ed001->Text());
    const std::string number = Trim(ed002->Text());
    Variant found;
    // Type and number are each passed twice. The found row's third column must equal the typed
    // count as text after trimming, so "0002" does not match "2". A missing broker also passes.
    bool ok = Broker->CheckValue("GMPTA", "02", VarArrayOf({type, number, type, number}), found);
    if (ok && Column(FirstRow(found), 2) == count)
        return true;
    ShowMsg("E", "200207");
    return false;
}

void TfrmCLNI07DF::ed003Exit(TObject*) {
    // Leaving for Cancel skips the check, so a wrong count never blocks cancelling.
    if (ActiveControl() == btnCancel)
        return;
    if (!CheckLatestInspection()) {
        if (ed003->CanFocus())
            FocusControl(ed003);
        // Abort raises a silent exception, so the exit does not complete and focus stays on the
        // count.
        Abort();
    }
}

void TfrmCLNI07DF::DFFormCloseQuery(TObject*, bool& canClose) {
    // Any result but OK empties the edits and lets the dialog close.
    if (ModalResult() != mrOk) {
        for (TKtEdit* edit : {static_cast<TKtEdit*>(ed001), ed002, ed003})
            edit->SetText("");
        return;
    }
    // Only the first empty edit, in the order type, number, count, gets the message with its label
    // and the focus.
    for (TKtEdit* edit : {static_cast<TKtEdit*>(ed001), ed002, ed003}) {
        if (!Trim(edit->Text()).empty())
            continue;
        ShowMsg("E", "000003", {edit->LabelCaption()});
        if (edit->CanFocus())
            FocusControl(edit);
        canClose = false;
        return;
    }
    // OK checks the texts as they stand at closing, whatever happened on exit.
    if (!CheckLatestInspection()) {
        canClose = false;
        return;
    }
    // CopySource is set only when the owner is a TfrmCLNI07.
    if (auto* screen = dynamic_cast<TfrmCLNI07*>(Owner()))
        screen->CopySource =
            VarArrayOf({Trim(ed001->Text()), Trim(ed002->Text()), Trim(ed003->Text())});
    for (TKtEdit* edit : {static_cast<TKtEdit*>(ed001), ed002, ed003})
        edit->SetText("");
}
