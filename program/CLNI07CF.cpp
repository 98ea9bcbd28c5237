/*
 * Implements the inspection record screen on top of TfrmDouble. It names its data module class,
 * sets up the required, kept, numeric, confirm and sign-off fields, and wires the F2 look-ups. It
 * also adds two behaviours of its own. Leaving a count edit judges the counts and writes TA022.
 * The copy button shows a dialog, after which CopyFromInspection loads the inspection named by
 * CopySource's type, number and count into the current header. The screen reaches TdmCLNI07
 * through Module() and through flags on it: SkipNextValidation around key assignments, FocusField
 * set here, and AutoConfirmOnSave and PrintAfterSave read on save.
 */
#include "program/CLNI07CF.h"

#include "controls/FDBGrid.h"
#include "controls/KtrEdit.h"
#include "platform/controls/Keys.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07DF.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"

namespace {

/// The count edits accept at most this many characters.
constexpr int CountEditLength = 10;

std::string Today() {
    return FormatDateTime("yyyymmdd", Date());
}

} // namespace

const TClassInfo& TfrmCLNI07::StaticClass() {
    return DescribeClass<TfrmCLNI07>([](TClassBuilder<TfrmCLNI07>& c) {
        c.FormFile("program/CLNI07CF.form");
        c.Field("BtnCopy", &TfrmCLNI07::BtnCopy);
        c.Field("edTA001", &TfrmCLNI07::edTA001);
        c.Field("edTA002", &TfrmCLNI07::edTA002);
        c.Field("edTA027", &TfrmCLNI07::edTA027);
        c.Field("edTA003", &TfrmCLNI07::edTA003);
        c.Field("edTA004", &TfrmCLNI07::edTA004);
        c.Field("edTA014", &TfrmCLNI07::edTA014);
        c.Field("edTA026", &TfrmCLNI07::edTA026);
        c.Field("cboTA025", &TfrmCLNI07::cboTA025);
        c.Field("cboTA007", &TfrmCLNI07::cboTA007);
        c.Field("edTA015", &TfrmCLNI07::edTA015);
        c.Field("edTA016", &TfrmCLNI07::edTA016);
        c.Field("edTA017", &TfrmCLNI07::edTA017);
        c.Field("edTA018", &TfrmCLNI07::edTA018);
        c.Field("edTA019", &TfrmCLNI07::edTA019);
        c.Field("edTA020", &TfrmCLNI07::edTA020);
        c.Field("edTA021", &TfrmCLNI07::edTA021);
        c.Field("cboTA022", &TfrmCLNI07::cboTA022);
        c.Field("edTA032", &TfrmCLNI07::edTA032);
        c.Method("BtnCopyClick", &TfrmCLNI07::BtnCopyClick);
        c.Method("edTA018Exit", &TfrmCLNI07::edTA018Exit);
        c.Method("edTA032KeyDown", &TfrmCLNI07::edTA032KeyDown);
    });
}
REGISTER_CLASS(TfrmCLNI07)

TfrmCLNI07::TfrmCLNI07(TComponent* owner) : TfrmDouble(owner) {
    // Three empty elements, so CopySource[0] to CopySource[2] can be read before any copy.
    CopySource = VarArrayOf({"", "", ""});
}

const TClassInfo* TfrmCLNI07::DataModuleClass() const {
    return &TdmCLNI07::StaticClass();
}

TdmCLNI07* TfrmCLNI07::Module() const {
    // Null when DataModule is null or of another class; every caller checks for this.
    return dynamic_cast<TdmCLNI07*>(DataModule);
}

bool TfrmCLNI07::StartProgram(const Variant& params) {
    bool started = TfrmDouble::StartProgram(params);
    // The dialog is created once and reused for each copy.
    if (!CopyDialog)
        CopyDialog = NewObject<TfrmCLNI07DF>(this);
    // Count edits that the form lacks are skipped.
    for (TKtDBEdit* edit : {edTA015, edTA016, edTA017, edTA018, edTA019, edTA020, edTA021})
        if (edit)
            edit->SetMaxLength(CountEditLength);
    return started;
}

void TfrmCLNI07::SetupScreen() {
    TfrmDouble::SetupScreen();
    TdmCLNI07* module = Module();
    if (!module)
        return;
    SetRequiredFields("CdsMain:TA003,TA004");
    module->SetKeptFields("TA003");
    module->SetNumberTypeFields(
        0, "CdsMain:TA015,TA016,TA017,TA018,TA019,TA020,TA021,TA028,TA029,TA030,TA031");
    module->NumberingField = "TA002";
    module->DocDateField = "TA003";
    // Calls FocusControl for each windowed control bound by DataField to the named field, provided
    // the screen is visible and the control can take focus.
    module->FocusField = [this](const std::string& name) {
        for (int i = 0; i < ComponentCount(); ++i) {
            auto* control = dynamic_cast<TWinControl*>(Components(i));
            if (control && HasProperty(control, "DataField") &&
                GetStrPropValue(control, "DataField") == name && Visible() && control->CanFocus())
                FocusControl(control);
        }
    };
    SetConfirmField("TA012");
    SetConfirmDateField("TA011");
    SetFlowStatusField("TA025");
    PrintProgram = "CLNP44";
    AddFocusEdit = edTA001;
    EditFocusEdit = edTA003;
}

void TfrmCLNI07::InitFieldDisplay() {
    TfrmDouble::InitFieldDisplay();
    TdmCLNI07* module = Module();
    if (!module)
        return;
    TClientDataSet* header = module->cdsMain;
    for (const char* name : {"TA003", "TA008", "TA010", "TA011"})
        if (TField* field = header->FindField(name))
            field->SetEditMask(module->DateFieldEditMask());
    // Both parameters are trimmed and uppercased, so " n" counts as "N".
    const std::string signOff = UpperCase(Trim(Broker->GetSysParam("sys060")));
    const std::string transfer = UpperCase(Trim(Broker->GetSysParam("sys042")));
    if (TField* field = header->FindField("TA025"))
        field->SetVisible(signOff != "N");
    if (TField* field = header->FindField("TA026"))
        field->SetVisible(transfer != "N");
    if (edTA026)
        edTA026->SetVisible(transfer != "N");
    // The sign-off state's combo shows only when sign-off is on ("Y"); other values keep
    // the column in the browse grid alone.
    if (cboTA025)
        cboTA025->SetVisible(signOff == "Y");
    SetConfirmField("TA012");
    SetFlowStatusField("TA025");
}

void TfrmCLNI07::GetCopyHeadValue(TField* field, Variant& value) {
    TfrmDouble::GetCopyHeadValue(field, value);
    // The approver and the times printed belong to the source document alone.
    if (SameText(field->FieldName(), "TA013") || SameText(field->FieldName(), "TA024"))
        value = Unassigned();
}

bool TfrmCLNI07::SaveRecord() {
    if (TdmCLNI07* module = Module()) {
        // Copied just before the base save, so the values follow the document type chosen last.
        AutoConfirmOnSave = module->AutoConfirmOnSave ? 1 : 0;
        PrintAfterSave = module->PrintAfterSave ? 1 : 0;
    }
    return TfrmDouble::SaveRecord();
}

void TfrmCLNI07::UpdateButtons() {
    TfrmDouble::UpdateButtons();
    if (BtnCopy)
        BtnCopy->SetEnabled(ScreenState == StateEdit || ScreenState == StateInsert);
}

void TfrmCLNI07::LookupF2(Word& key, TWinControl* control) {
    TfrmDouble::LookupF2(key, control);
    TdmCLNI07* module = Module();
    // The grid and its children keep the base behaviour. Only controls bound by DataField to a
    // header field get the look-ups below.
    if (!module || !control || control == gdBody1 || (gdBody1 && control->Parent() == gdBody1) ||
        !HasProperty(control, "DataField"))
        return;
    TField* field = module->cdsMain->FindField(GetStrPropValue(control, "DataField"));
    if (!field)
        return;
    const std::string name = field->FieldName();
    if (name == "TA001")
        OpenLookup(field, "CMSMQ", VarArrayOf({"Y4", "4", Broker->UserID}), "46");
    else if (name == "TA003")
        LookupDate(field);
    else if (name == "TA014" || name == "TA032")
        LookupPhrase(field);
    else if (name == "TA004")
        OpenLookup(field, "GMPME", Variant(), "01");
}

// Leaving a count judges the counts against the level's limits.
void TfrmCLNI07::edTA018Exit(TObject*) {
    TdmCLNI07* module = Module();
    if (!module || ScreenState == StateBrowse)
        return;
    TClientDataSet* header = module->cdsMain;
    auto value = [header](const char* name) {
        TField* field = header->FindField(name);
        return field && !field->IsNull() ? field->AsFloat() : 0.0;
    };
    // All four pairs take part here, and a null limit or count counts as 0. A null limit with
    // count 3 compares 0 >= 3 and fails.
    const bool pass = value("TA028") >= value("TA018") && value("TA029") >= value("TA019") &&
                      value("TA030") >= value("TA020") && value("TA031") >= value("TA021");
    // Puts the header into edit mode when it is neither editing nor inserting, so the judgement
    // can be written.
    if (header->State() != dsEdit && header->State() != dsInsert)
        header->Edit();
    AssignFieldText(header->FieldByName("TA022"), pass ? JudgementPass : JudgementFail, false);
    // Clearing the one-shot flag makes the next level change judge at once.
    module->DeferJudgement = false;
}

void TfrmCLNI07::edTA032KeyDown(TObject*, Word& key, TShiftState) {
    if (key != VK_RETURN)
        return;
    // Zeroing the key keeps the edit from handling Enter itself; an enabled OK button is then
    // clicked.
    key = 0;
    if (btnOK && btnOK->Enabled())
        btnOK->Click();
}

void TfrmCLNI07::BtnCopyClick(TObject*) {
    // Reset so that a cancelled dialog carries nothing over from an earlier copy.
    CopySource = VarArrayOf({"", "", ""});
    if (CopyDialog && CopyDialog->ShowModal() == mrOk)
        CopyFromInspection();
}

void TfrmCLNI07::CopyFromInspection() {
    TdmCLNI07* module = Module();
    if (!module)
        return;
    Variant rows;
    // The first row of query "03" keyed by CopySource is the source. A failed query, an empty
    // answer, or a first element that is not an array all count as not found.
    bool found = Broker->QueryData("GMPTA", "03", CopySource, rows) && VarIsArray(rows) &&
                 rows.Array().Count() > 0 && VarIsArray(rows[VarArrayLowBound(rows, 1)]);
    if (!found) {
        // The record stays as it is; the user learns why nothing was copied.
        std::string text;
        // The message text is looked up under the screen's class name, with the built-in text as
        // the fallback, and then converted for display.
        GetLangText("TfrmCLNI07", "sNoCopySource", text, false, "没有可复制的检验记录");
        Variant shown;
        ConvertUIText(text, shown);
        MessageDlg(VarToStr(shown), mtWarning, {mbOK});
        return;
    }
    const Variant& row = rows[VarArrayLowBound(rows, 1)];
    const int low = VarArrayLowBound(row, 1);
    // column(i) counts from the row's own low bound, so column(0) is the first value whatever the
    // bounds are.
    auto column = [&row, low](int i) { return VarToStr(row[low + i]); };
    TClientDataSet* header = module->cdsMain;
    if (header->State() != dsEdit && header->State() != dsInsert)
        header->Edit();
    auto set = [header](const char* name, const std::string& text) {
        header->FieldByName(name)->SetAsString(text);
    };
    // Raises SkipNextValidation around one key assignment so that key's validator returns without
    // checking or renumbering. The flag is cleared afterwards in case no validator consumed it.
    auto setSkipped = [&](const char* name, const std::string& text) {
        module->SkipNextValidation = true;
        set(name, text);
        module->SkipNextValidation = false;
    };
    // Type, date and number are set with their validators skipped, so the copied number is kept
    // rather than being renumbered or refused.
    setSkipped("TA001", VarToStr(CopySource[0]));
    setSkipped("TA003", Today());
    setSkipped("TA002", VarToStr(CopySource[1]));
    set("TA004", column(0));
    AssignFieldText(header->FieldByName("TA005"), column(1), false);
    AssignFieldText(header->FieldByName("TA007"), column(2), false);
    AssignFieldText(header->FieldByName("TA008"), column(3), false);
    AssignFieldText(header->FieldByName("TA009"), column(4), false);
    AssignFieldText(header->FieldByName("TA010"), column(5), false);
    AssignFieldText(header->FieldByName("TA011"), Today(), false);
    AssignFieldText(header->FieldByName("TA012"), "N", false);
    for (const char* name : {"TA013", "TA014"})
        AssignFieldText(header->FieldByName(name), "", false);
    // The counts start at zero on the copy.
    for (const char* name : {"TA015", "TA016", "TA017", "TA018", "TA019", "TA020", "TA021"})
        set(name, "0");
    AssignFieldText(header->FieldByName("TA023"), column(6), false);
    for (const char* name : {"TA024", "TA026"})
        AssignFieldText(header->FieldByName(name), "0", false);
    // The new count is the source count plus one: source "0002" becomes "0003", and a blank or
    // non-numeric count gives "0001".
    const int count = StrToIntDef(Trim(VarToStr(CopySource[2])), 0) + 1;
    setSkipped("TA027", ZeroPadInt(4, count));
    AssignFieldText(header->FieldByName("TA028"), column(7), false);
    AssignFieldText(header->FieldByName("TA029"), column(8), false);
    AssignFieldText(header->FieldByName("TA030"), column(9), false);
    AssignFieldText(header->FieldByName("TA031"), column(10), false);
    // The judgement is set to awaiting, since none of the zeroed counts has been judged.
    AssignFieldText(header->FieldByName("TA022"), JudgementAwaiting, false);
    Variant signOff;
    bool signOffType =
        Broker->CheckValue("ADMMQ", "02", VarArrayOf({Broker->ProgramID, VarToStr(CopySource[0])}),
                           signOff) &&
        VarIsArray(signOff) && signOff.Array().Count() > 0;
    // Same rule as the type validator: "0" when ADMMQ has a row for this program and type, else
    // "N".
    AssignFieldText(header->FieldByName("TA025"), signOffType ? "0" : "N", false);
}
