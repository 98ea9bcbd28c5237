/*
 * Base screen for browsing and editing one header dataset, cdsMain of a TdmBase data module,
 * through menu and tool-bar commands. ScreenState moves between browse, edit and insert through
 * SetState. Each change redraws the status text and reruns UpdateButtons, which combines the
 * state, the rights flags from ApplyRights and ApplyRecordRights, FunctionMask and finally the
 * EX_POWER overrides. Field lists take the form "dataset:field,field;dataset:field", parsed by
 * FieldListEntries, for required fields, field groups and document fields. The layout is read once
 * from the application server and kept, and the quick-search dialog is built on first use.
 */
#include "screens/BaseCF.h"

#include "controls/KtrEdit.h"
#include "data/BaseCD.h"
#include "data/KnlBase.h"
#include "data/SocketConnection.h"
#include "personal/MT_Doc.h"
#include "personal/UserDefINI.h"
#include "platform/controls/AppDriver.h"
#include "platform/controls/Menus.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/Dispatch.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "query/KtSearch.h"
#include "runtime/AlertLog.h"
#include "runtime/PropHelpers.h"
#include "screens/ToolImages.h"

#include <utility>
#include <vector>

namespace {

/// The ProgID of the document management object the viewer checks documents out of.
constexpr const char* DocumentManagementProgID = "VaultrC.VaultrClass1";

// Empty parts are kept: "a,,b" gives "a", "", "b", and an empty text gives one empty part. Once no
// separator is left, at is npos and substr takes the rest.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

/// The entries of a field list: (dataset name, comma-separated fields), both trimmed.
std::vector<std::pair<std::string, std::string>> FieldListEntries(const std::string& list) {
    // Entries without a colon are dropped, such as the empty one a leading or doubled semicolon
    // makes. Only the first colon splits, so "ds:a:b" gives ("ds", "a:b").
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& entry : Split(list, ';')) {
        std::size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        entries.emplace_back(Trim(entry.substr(0, colon)), Trim(entry.substr(colon + 1)));
    }
    return entries;
}

bool IsEditing(const TDataSet* dataSet) {
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

bool HasPendingChanges(TClientDataSet* dataSet) {
    // Counts both posted changes not yet applied (ChangeCount) and an unposted edit (Modified).
    return dataSet->Active() && (dataSet->ChangeCount() > 0 || dataSet->Modified());
}

} // namespace

// Duplicates are dropped case-sensitively, keeping the first order: " A, b ,A,,c" gives "A,b,c",
// and "a" and "A" both stay.
std::string MergeFieldList(const std::string& list) {
    std::vector<std::string> names;
    for (const std::string& item : Split(list, ',')) {
        std::string name = Trim(item);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    std::string merged;
    for (const std::string& name : names)
        merged += (merged.empty() ? "" : ",") + name;
    return merged;
}

const TClassInfo& TfrmBase::StaticClass() {
    // The form file's components and handlers are bound to these members by the names given here,
    // so each name must match the one the form file uses.
    return DescribeClass<TfrmBase>([](TClassBuilder<TfrmBase>& c) {
        c.FormFile("screens/BaseCF.form");
        c.Field("Status", &TfrmBase::Status);
        c.Field("ToolBar1", &TfrmBase::ToolBar1);
        c.Field("ImageList1", &TfrmBase::ImageList1);
        c.Field("btnAdd", &TfrmBase::btnAdd);
        c.Field("btnQuery", &TfrmBase::btnQuery);
        c.Field("btnEdit", &TfrmBase::btnEdit);
        c.Field("btnDelete", &TfrmBase::btnDelete);
        c.Field("btnPrint", &TfrmBase::btnPrint);
        c.Field("btnFirst", &TfrmBase::btnFirst);
        c.Field("btnPrior", &TfrmBase::btnPrior);
        c.Field("btnNext", &TfrmBase::btnNext);
        c.Field("btnLast", &TfrmBase::btnLast);
        c.Field("btnReFresh", &TfrmBase::btnReFresh);
        c.Field("MainMenu", &TfrmBase::MainMenu);
        c.Field("MenuItem11", &TfrmBase::MenuItem11);
        c.Field("miAdd", &TfrmBase::miAdd);
        c.Field("miQuery", &TfrmBase::miQuery);
        c.Field("miEdit", &TfrmBase::miEdit);
        c.Field("miDelete", &TfrmBase::miDelete);
        c.Field("miViewItem", &TfrmBase::miViewItem);
        c.Field("miFirst", &TfrmBase::miFirst);
        c.Field("miPrior", &TfrmBase::miPrior);
        c.Field("miNext", &TfrmBase::miNext);
        c.Field("miLast", &TfrmBase::miLast);
        c.Field("NG", &TfrmBase::NG);
        c.Field("miToolBar", &TfrmBase::miToolBar);
        c.Field("miManager", &TfrmBase::miManager);
        c.Field("miExit", &TfrmBase::miExit);
        c.Method("FormKeyDown", &TfrmBase::FormKeyDown);
        c.Method("DateFieldDBComboDlgExit", &TfrmBase::DateFieldDBComboDlgExit);
        c.Method("FormCloseQuery", &TfrmBase::FormCloseQuery);
        c.Method("miAddClick", &TfrmBase::miAddClick);
        c.Method("miQueryClick", &TfrmBase::miQueryClick);
        c.Method("miEditClick", &TfrmBase::miEditClick);
        c.Method("miDeleteClick", &TfrmBase::miDeleteClick);
        c.Method("miPrintClick", &TfrmBase::miPrintClick);
        c.Method("miViewItemClick", &TfrmBase::miViewItemClick);
        c.Method("miFirstClick", &TfrmBase::miFirstClick);
        c.Method("miPriorClick", &TfrmBase::miPriorClick);
        c.Method("miNextClick", &TfrmBase::miNextClick);
        c.Method("miLastClick", &TfrmBase::miLastClick);
        c.Method("NGClick", &TfrmBase::NGClick);
        c.Method("miToolBarClick", &TfrmBase::miToolBarClick);
        c.Method("miManagerClick", &TfrmBase::miManagerClick);
        c.Field("mnSearch", &TfrmBase::mnSearch);
        c.Method("mnSearchClick", &TfrmBase::mnSearchClick);
        c.Method("miExitClick", &TfrmBase::miExitClick);
    });
}
REGISTER_CLASS(TfrmBase)

TfrmBase::TfrmBase(TComponent* owner) : TfrmRadical(owner) {}

TfrmBase::~TfrmBase() = default;

void TfrmBase::Loaded() {
    TfrmRadical::Loaded();
    // Images are loaded only into an empty list, so images the form file already put there are
    // kept.
    if (ImageList1 && ImageList1->Count() == 0)
        LoadToolImages(*ImageList1);
}

TdmBase* TfrmBase::BaseModule() const {
    // nullptr when the screen's data module is of another class; Header is then nil and most
    // commands do nothing.
    return dynamic_cast<TdmBase*>(DataModule);
}

TClientDataSet* TfrmBase::Header() const {
    TdmBase* module = BaseModule();
    return module ? module->cdsMain : nullptr;
}

// ---- state machine and commands -------------------------------------------------------------

void TfrmBase::SetState(std::uint8_t state) {
    ScreenState = state;
    // ShowState counts from one, hence state + 1. States past StateInsert are stored but leave the
    // status text and buttons unchanged.
    if (state <= StateInsert)
        ShowState(state + 1);
}

void TfrmBase::ShowState(int state) {
    static const char* const chinese[] = {"浏览", "更改", "新增"};
    static const char* const english[] = {"Browse", "Edit", "Insert"};
    if (state < 1 || state > 3)
        return;
    std::string text;
    const std::string codePage = GetUICodePage();
    // The two code pages "950" and "936" take the fixed texts, converted when Converted is set;
    // all other pages go through the language package.
    if (codePage == "950" || codePage == "936") {
        text = chinese[state - 1];
        if (Converted) {
            Variant converted;
            ConvertText(GetUIConvertMode(), text, converted);
            text = VarToStr(converted);
        }
    } else {
        // Other code pages show the English texts, which the language package may reword.
        static const char* const keys[] = {"sBrowse", "sEdit", "sInsert"};
        GetLangText("TfrmBase", keys[state - 1], text, false, english[state - 1]);
    }
    // Status panel 0 holds the state text. The buttons are updated even when there is no status
    // bar.
    if (Status && Status->Panels()->Count() > 0)
        Status->Panels()->Items(0)->SetText(text);
    UpdateButtons();
}

void TfrmBase::EnableCommand(TComponent* command, bool enabled) {
    // dynamic_cast of a nil command gives nil, so missing buttons or menu items are skipped.
    if (auto* button = dynamic_cast<TControl*>(command))
        button->SetEnabled(enabled);
    else if (auto* item = dynamic_cast<TMenuItem*>(command))
        item->SetEnabled(enabled);
}

void TfrmBase::UpdateButtons() {
    TClientDataSet* header = Header();
    if (!header)
        return;
    const bool editing = IsEditing(header);
    const bool browsing = !editing;
    const bool hasData = header->Active() && !header->IsEmpty();
    // Edit, delete, print and navigation need a browsing header that holds records; add and query
    // only need browsing.
    const bool onRecord = browsing && hasData;
    // FunctionMask bits: 0 add, 1 edit, 2 query, 3 delete, 4 print. Example: a mask of 5 (bits 0
    // and 2) leaves only add and query possible, whatever the rights.
    auto masked = [this](int bit) { return (FunctionMask & (1U << bit)) != 0; };

    for (TComponent* c : std::initializer_list<TComponent*>{btnAdd, miAdd})
        EnableCommand(c, browsing && CanAdd && masked(0));
    for (TComponent* c : std::initializer_list<TComponent*>{btnQuery, miQuery})
        EnableCommand(c, browsing && CanQuery && masked(2));
    for (TComponent* c : std::initializer_list<TComponent*>{btnEdit, miEdit})
        EnableCommand(c, onRecord && CanEdit && masked(1));
    for (TComponent* c : std::initializer_list<TComponent*>{btnDelete, miDelete})
        EnableCommand(c, onRecord && CanDelete && masked(3));
    EnableCommand(btnPrint, onRecord && CanPrint && masked(4));
    for (TComponent* c : std::initializer_list<TComponent*>{btnFirst, btnPrior, btnNext, btnLast,
                                                            miFirst, miPrior, miNext, miLast})
        EnableCommand(c, onRecord);
    // Exit is possible only while browsing.
    EnableCommand(miExit, browsing);
    if (miViewItem) {
        bool view = hasData && !DocumentFields.empty();
        miViewItem->SetVisible(view);
        miViewItem->SetEnabled(view);
    }
    // Every button update clears SaveFailed, which CancelRecord reads.
    SaveFailed = false;
    // Run last, so the EX_POWER entries override everything set above.
    ApplyExPower();
}

// EX_POWER names components and Y or N: it overrides the enabling by state and rights.
void TfrmBase::ApplyExPower() {
    // Example: "btnAdd=Y; miDelete" enables btnAdd and disables miDelete, since a missing value is
    // not "Y". The comparison is case-sensitive, and names that are not components, or have no
    // Enabled property, are skipped.
    for (const std::string& entry : Split(ExPower, ';')) {
        std::size_t equals = entry.find('=');
        std::string name = Trim(entry.substr(0, equals));
        if (name.empty())
            continue;
        std::string value = equals == std::string::npos ? "" : Trim(entry.substr(equals + 1));
        TComponent* component = FindComponent(name);
        if (component && HasProperty(component, "Enabled"))
            SetPropValue(component, "Enabled", Variant(value == "Y"));
    }
}

void TfrmBase::ApplyRights() {
    CanQuery = HasRight(RightsBit::Query);
    CanAdd = HasRight(RightsBit::Add);
    FieldGroupAFull = HasRight(RightsBit::GroupAFull);
    FieldGroupARead = HasRight(RightsBit::GroupARead);
    FieldGroupBFull = HasRight(RightsBit::GroupBFull);
    FieldGroupBRead = HasRight(RightsBit::GroupBRead);
    CanSignOff = HasRight(RightsBit::SignOff);
    CanPos11 = HasRight(RightsBit::Pos11);
    // With record-level rights, the six record rights are left as ApplyRecordRights set them for
    // the current record.
    if (!HasRight(RightsBit::RecordLevel)) {
        CanEdit = HasRight(RightsBit::Edit);
        CanDelete = HasRight(RightsBit::Delete);
        CanConfirm = HasRight(RightsBit::Approve);
        CanUnconfirm = HasRight(RightsBit::Unapprove);
        CanPrint = HasRight(RightsBit::Print);
        CanVoid = HasRight(RightsBit::Void);
    }
    UpdateButtons();
}

void TfrmBase::ApplyRecordRights(TDataSet* dataSet) {
    if (HasRight(RightsBit::RecordLevel) && dataSet && dataSet->Active()) {
        TField* creatorField = dataSet->FindField("CREATOR");
        TField* groupField = dataSet->FindField("USR_GROUP");
        std::string creator = creatorField ? Trim(creatorField->AsString()) : "";
        std::string group = groupField ? Trim(groupField->AsString()) : "";
        // Edit, delete, approve, unapprove, print, void: one bit each after the base bit.
        int base = 0;
        // A record without a creator, or created by the current user, uses the plain rights below.
        // Example: with GroupList "'G1','G2'", another user's record of group G2 takes the
        // OwnGroups bits, and one of G3 takes the OtherGroups bits.
        if (!creator.empty() && creator != Broker->UserID) {
            bool ownGroup = GroupList.find("'" + group + "'") != std::string::npos ||
                            GroupList.find("\"" + group + "\"") != std::string::npos;
            base = ownGroup ? RightsBit::OwnGroups : RightsBit::OtherGroups;
        }
        if (base != 0) {
            CanEdit = HasRight(base + 1);
            CanDelete = HasRight(base + 2);
            CanConfirm = HasRight(base + 3);
            CanUnconfirm = HasRight(base + 4);
            CanPrint = HasRight(base + 5);
            CanVoid = HasRight(base + 6);
        } else {
            CanEdit = HasRight(RightsBit::Edit);
            CanDelete = HasRight(RightsBit::Delete);
            CanConfirm = HasRight(RightsBit::Approve);
            CanUnconfirm = HasRight(RightsBit::Unapprove);
            CanPrint = HasRight(RightsBit::Print);
            CanVoid = HasRight(RightsBit::Void);
        }
    }
    // ApplyRights then recomputes the other rights and the buttons, keeping the six record rights
    // when record-level rights are on.
    ApplyRights();
    if (!Status || Status->Panels()->Count() < 4)
        return;
    TdmBase* module = BaseModule();
    int total = module ? module->RecordTotal : 0;
    // Panel 3 shows position and total: record 5 of 120 gives "5/120", while a closed or empty
    // dataset gives just "120".
    int recNo = dataSet && dataSet->Active() && !dataSet->IsEmpty() ? dataSet->RecNo() : 0;
    std::string counter =
        recNo > 0 ? std::to_string(recNo) + "/" + std::to_string(total) : std::to_string(total);
    Status->Panels()->Items(3)->SetText(counter);
}

// ---- record operations ----------------------------------------------------------------------

bool TfrmBase::AddRecord(bool) {
    // The flag is not used.
    TdmBase* module = BaseModule();
    if (!module)
        return false;
    module->RefreshServerDate();
    // "1=2" holds for no row, so the header is reopened with a condition no record meets before
    // the new one is appended.
    ApplyCondition(module->cdsMain, "1=2", module->KeyFields);
    // ScreenState is set before Append, so the module's IsModifying callback already answers true
    // while Append's events run. It is set again afterwards, so the status text and buttons
    // reflect the header now in insert state.
    SetState(StateInsert);
    module->cdsMain->Append();
    SetState(StateInsert);
    return true;
}

bool TfrmBase::EditRecord() {
    TdmBase* module = BaseModule();
    if (!module || !module->CheckDataRights())
        return false;
    if (!IsBrowsingWithData(module->cdsMain))
        return false;
    module->RefreshServerDate();
    // The same double call as in AddRecord, here around Edit.
    SetState(StateEdit);
    module->cdsMain->Edit();
    SetState(StateEdit);
    return true;
}

bool TfrmBase::DeleteRecord(bool ask) {
    TdmBase* module = BaseModule();
    if (!module)
        return false;
    // Without records, while not browsing, or without data rights, nothing is deleted and no
    // question is asked.
    bool ok = IsBrowsingWithData(module->cdsMain) && module->CheckDataRights();
    if (ask && ok)
        ok = ShowMsg("C", "000001") == mrOk;
    if (ok) {
        try {
            // A failure is logged with the tag "BaseCF-484" and shown as an error; the screen
            // still returns to browse below.
            DeleteRecordCascade(module->cdsMain, false, false);
            module->cdsMain->ApplyUpdates(0);
        } catch (const Exception& error) {
            WriteAlertLog("BaseCF-484", error.Message(), "D");
            ShowMsg("E", "000007");
            ok = false;
        }
    }
    SetState(StateBrowse);
    return ok;
}

bool TfrmBase::CancelRecord(bool ask) {
    TdmBase* module = BaseModule();
    if (!module)
        return true;
    TClientDataSet* header = module->cdsMain;
    bool result = true;
    // The question is asked only when there are changes, and its code differs for insert and edit.
    if (HasPendingChanges(header) && ask) {
        const char* code = ScreenState == StateInsert ? "000004" : "000002";
        result = ShowMsg("C", code) == mrOk;
    }
    auto cancel = [&] {
        header->Cancel();
        header->CancelUpdates();
        SetState(StateBrowse);
    };
    // On consent, the changes are dropped; a screen opened by a host also clears ReturnData and
    // closes the header. When the user declines, an edit whose save failed is still cancelled
    // unless KeepFailedEdit answers true.
    if (result) {
        cancel();
        if (OpenedByHost) {
            ReturnData = Unassigned();
            header->Close();
        }
    } else if (ScreenState == StateEdit && SaveFailed && !KeepFailedEdit()) {
        cancel();
    }
    return result;
}

bool TfrmBase::ExitScreen() {
    Close();
    return true;
}

void TfrmBase::FormCloseQuery(TObject*, bool& canClose) {
    if (!BaseModule())
        return;
    // A browsing screen closes without a question.
    if (ScreenState == StateBrowse)
        return;
    int answer = ShowMsg("D", ScreenState == StateEdit ? "000002" : "000001");
    // Yes closes only if the save succeeds, No cancels without asking again, and any other answer
    // keeps the screen open.
    if (answer == mrYes)
        canClose = SaveRecord();
    else if (answer == mrNo)
        canClose = CancelRecord(false);
    else
        canClose = false;
}

void TfrmBase::DateFieldDBComboDlgExit(TObject* sender) {
    auto* edit = dynamic_cast<TDataComboDlg*>(sender);
    TdmBase* module = BaseModule();
    if (!edit || !module || !edit->DataSource() || !edit->DataSource()->DataSet() ||
        Trim(edit->DataField()).empty())
        return;
    // Example: with separator "/", a text "  /  /  " strips to blanks, so the field is cleared;
    // any digit left keeps the field's value.
    std::string bare = edit->Text();
    if (!DateSeparator.empty())
        bare = StringReplace(bare, DateSeparator, "", rfReplaceAll);
    if (!Trim(bare).empty())
        return;
    TDataSet* dataSet = edit->DataSource()->DataSet();
    TField* field = dataSet->FindField(edit->DataField());
    // Only a field that already holds a value, can be modified and carries the module's date mask
    // is cleared.
    if (!field || !field->CanModify() || field->IsNull() || Trim(field->AsString()).empty() ||
        field->EditMask() != module->DateFieldEditMask())
        return;
    if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        dataSet->Edit();
    field->Clear();
}

void TfrmBase::FormKeyDown(TObject* sender, Word& key, TShiftState shift) {
    TfrmRadical::FormKeyDown(sender, key, shift);
    // Escape leaves a browsing screen; otherwise it cancels the edit, asking first when there are
    // changes.
    if (key != VK_ESCAPE || !BaseModule())
        return;
    if (ScreenState == StateBrowse)
        ExitScreen();
    else
        CancelRecord(true);
}

// ---- look-up keys ---------------------------------------------------------------------------

namespace {

bool IsReadOnlyControl(const TWinControl* control) {
    // A control counts as read-only only when ReadOnly is an enumeration property, as a Boolean
    // one is, and holds true.
    return control && PropType(control, "ReadOnly") == tkEnumeration &&
           GetPropValue(control, "ReadOnly").AsBoolean();
}

} // namespace

// No heir opens a look-up for a read-only control: the key is swallowed and the look-up
// aborted silently.
void TfrmBase::LookupF2(Word& key, TWinControl* control) {
    TfrmRadical::LookupF2(key, control);
    // The base handler runs first. Abort raises the silent exception, so callers up the stack stop
    // as well.
    if (IsReadOnlyControl(control)) {
        key = 0;
        Abort();
    }
}

void TfrmBase::LookupF3(Word& key, TWinControl* control) {
    TfrmRadical::LookupF3(key, control);
    if (IsReadOnlyControl(control)) {
        key = 0;
        Abort();
    }
}

void TfrmBase::LookupF4(Word& key, TWinControl* control) {
    TfrmRadical::LookupF4(key, control);
    if (IsReadOnlyControl(control)) {
        key = 0;
        Abort();
    }
}

void TfrmBase::LookupF11(Word& key, TWinControl* control) {
    TfrmRadical::LookupF11(key, control);
    PickCharacters(control, DocumentFields, false);
    // F11 always consumes the key, whether or not characters were picked.
    key = 0;
}

void TfrmBase::PickCharacters(TWinControl* control, const std::string& fieldList,
                              bool allowReadOnly) {
    if (StartMode == 10 || !DataModule || fieldList.empty() || !control)
        return;
    // A read-only look-up edit takes no characters.
    if (IsReadOnlyControl(control) && dynamic_cast<TKtBtnDBEdit*>(control))
        return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectPropByName(control, "DataSource"));
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !dataSet->CanModify())
        return;
    // Blanks are removed from the whole list first, and the last entry naming this dataset wins.
    // Example: "cdsMain: A, B" becomes "cdsMain:A,B", so a control on cdsMain bound to B
    // qualifies.
    std::string fields;
    for (const auto& [name, list] :
         FieldListEntries(StringReplace(fieldList, " ", "", rfReplaceAll)))
        if (SameText(name, dataSet->Name()))
            fields = list;
    if (fields.empty())
        return;
    TField* field = nullptr;
    if (auto* grid = dynamic_cast<TDataGrid*>(control))
        field = grid->SelectedField();
    else if (HasProperty(control, "DataField"))
        field = dataSet->FindField(GetStrPropValue(control, "DataField"));
    // A read-only field qualifies only when allowReadOnly is set.
    if (!field || (field->ReadOnly() && !allowReadOnly))
        return;
    // Commas on both sides make the test match whole names only, so "A" does not match inside
    // "AB"; the comparison is case-sensitive.
    if (("," + fields + ",").find("," + field->FieldName() + ",") == std::string::npos)
        return;
    Variant answer;
    Broker->ShowCharacters(0, false, answer);
    // The answer must be a non-blank array, and it is dropped when the screen is browsing.
    if (answer.IsBlank() || !VarIsArray(answer) || ScreenState == StateBrowse)
        return;
    if (!IsEditing(dataSet))
        dataSet->Edit();
    // Only the first element of the answer is written, cut by FitToField to the field's size.
    AssignFieldText(field, VarToStr(answer[VarArrayLowBound(answer, 1)]), false);
}

// ---- the document viewer --------------------------------------------------------------------

bool TfrmBase::ViewDocument() {
    if (!DataModule || DocumentFields.empty())
        return false;
    auto entries = FieldListEntries(DocumentFields);
    if (entries.empty())
        return false;
    // Only the first entry's dataset, looked up on the data module by name, and that entry's first
    // field are used.
    auto* dataSet = dynamic_cast<TDataSet*>(DataModule->FindComponent(entries[0].first));
    std::string fieldName = Trim(Split(entries[0].second, ',')[0]);
    TField* field = dataSet ? dataSet->FindField(fieldName) : nullptr;
    if (!field)
        return false;
    Variant found;
    // DocByItem picks which server check runs for the field's value. An empty first element in the
    // answer means there is no document.
    bool ok = DocByItem ? Broker->CheckValue("INVMB", "12", VarArrayOf({field->AsString()}), found)
                        : Broker->CheckValue("CMSMV", "07", VarArrayOf({field->AsString()}), found);
    if (!ok || !VarIsArray(found) || VarToStr(found[VarArrayLowBound(found, 1)]).empty())
        return false;
    int low = VarArrayLowBound(found, 1);
    Variant vault = CreateOleObject(DocumentManagementProgID);
    // The request holds the user, "R", the first found value, the second found value (or an empty
    // value when the answer has none) and an empty value.
    Variant request =
        VarArrayOf({Broker->UserID, "R", found[low],
                    VarArrayHighBound(found, 1) > low ? found[low + 1] : Variant(), Variant()});
    Variant out;
    int status = vault.Call("CheckOut", request, ByRef{out}).AsInteger();
    // A negative status or a non-array answer fails; otherwise the answer's first element is
    // opened through the shell, shown normally (1).
    if (status < 0 || !VarIsArray(out))
        return false;
    ShellExecute(Handle(), "open", VarToStr(out[VarArrayLowBound(out, 1)]), "", "", 1);
    return true;
}

// ---- set-up ---------------------------------------------------------------------------------

void TfrmBase::SetupScreen() {
    TfrmRadical::SetupScreen();
    // DocByItem is true after set-up; only a later assignment changes which check ViewDocument
    // runs.
    DocByItem = true;
}

void TfrmBase::InitDataModule() {
    TfrmRadical::InitDataModule();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    module->ShowAuditFields(false);
    // Every data source of the module is bound to the screen before the callbacks are wired.
    for (int i = 0; i < module->ComponentCount(); ++i)
        if (auto* source = dynamic_cast<TDataSource*>(module->Components(i)))
            BindDataSource(source);
    // The callbacks capture this, so the module calls back into the screen for as long as it holds
    // them. IsModifying reports any state but browse, and each scroll reapplies the record rights.
    module->IsModifying = [this] { return ScreenState != StateBrowse; };
    module->AfterScrollAction = [this] { ApplyRecordRights(Header()); };
    module->AfterFormInit();
    // The screen starts in the browse display; rights and the record counter are then computed for
    // the header's current record.
    ShowState(1);
    ApplyRecordRights(module->cdsMain);
    // The last status panel shows the application server's address and port.
    if (Status && Status->Panels()->Count() > 0 && module->MIDAS) {
        TStatusPanel* last = Status->Panels()->Items(Status->Panels()->Count() - 1);
        last->SetText(module->MIDAS->Address() + " - " + std::to_string(module->MIDAS->Port()));
    }
}

void TfrmBase::InitFieldDisplay() {
    if (TdmBase* module = BaseModule()) {
        // The read-only right is tested first, so a group with both rights becomes read-only. A
        // group with neither right is disabled, and only the full right alone leaves it untouched.
        if (HasRight(RightsBit::GroupARead))
            SetFieldsAccess(FieldGroupA, "ReadOnly");
        else if (!HasRight(RightsBit::GroupAFull))
            SetFieldsAccess(FieldGroupA, "Disabled");
        if (HasRight(RightsBit::GroupBRead))
            SetFieldsAccess(FieldGroupB, "ReadOnly");
        else if (!HasRight(RightsBit::GroupBFull))
            SetFieldsAccess(FieldGroupB, "Disabled");
        std::string sys024 = Broker->GetSysParam("SYS024");
        // SYS024 values 1 and 3 disable group C, and 1 and 2 disable group D; any other value
        // leaves both groups alone.
        if (sys024 == "1" || sys024 == "3")
            SetFieldsAccess(FieldGroupC, "Disabled");
        if (sys024 == "1" || sys024 == "2")
            SetFieldsAccess(FieldGroupD, "Disabled");
        // A hint without a short part would show nothing: it gets a blank in front.
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* control = Controls(i);
            const std::string& hint = control->Hint();
            // Example: "|Long text" becomes " |Long text", while "Short|Long" is left as it is.
            if (!hint.empty() && Trim(hint.substr(0, hint.find('|'))).empty())
                control->SetHint(" " + hint);
        }
        module->LoadNumberDisplaySettings();
    }
    // These user settings are read even without a base data module.
    FocusPageOne = ::GetUserSetting(*Broker, FocusPageOneSetting);
    KeepOnAdd = ::GetUserSetting(*Broker, KeepOnAddSetting);
    FastInput = ::GetUserSetting(*Broker, FastInputSetting);
}

void TfrmBase::SetFieldsAccess(const std::string& list, const std::string& mode) {
    if (!DataModule)
        return;
    for (const auto& [name, fields] : FieldListEntries(list)) {
        auto* dataSet = dynamic_cast<TDataSet*>(DataModule->FindComponent(name));
        if (!dataSet)
            continue;
        for (const std::string& item : Split(fields, ',')) {
            TField* field = dataSet->FindField(Trim(item));
            if (!field)
                continue;
            // Any mode other than "ReadOnly" hides the field, and its controls are unbound and
            // disabled.
            if (mode == "ReadOnly")
                field->SetReadOnly(true);
            else
                field->SetVisible(false);
            for (int i = 0; i < ComponentCount(); ++i) {
                TComponent* component = Components(i);
                if (!HasProperty(component, "DataField") ||
                    !SameText(GetStrPropValue(component, "DataField"), field->FieldName()))
                    continue;
                if (mode == "ReadOnly") {
                    // The Try form keeps a control that lacks such a property, or refuses the
                    // value, from stopping the loop.
                    TrySetPropByPath(component, "ReadOnly", true);
                    TrySetPropByPath(component, "TabStop", false);
                } else {
                    SetStrPropValue(component, "DataField", "");
                    TrySetPropByPath(component, "Enabled", false);
                }
                // In both modes the control takes the form's colour.
                TrySetPropByPath(component, "Color", static_cast<int>(Color()));
            }
        }
    }
}

// ---- required fields ------------------------------------------------------------------------

void TfrmBase::SetRequiredFields(const std::string& list) {
    // An unchanged list returns at once. Entries for the same dataset, compared
    // case-insensitively, are merged: "cdsMain:A,B;CDSMAIN:B,C" gives "CDSMAIN:A,B,C", keeping the
    // later name and moving the entry to the end.
    if (list == RequiredFields)
        return;
    std::vector<std::pair<std::string, std::string>> built;
    for (const auto& [name, fields] : FieldListEntries(list)) {
        if (name.empty() || fields.empty())
            continue;
        std::string merged = fields;
        for (auto it = built.begin(); it != built.end(); ++it)
            if (UpperCase(it->first) == UpperCase(name)) {
                merged = it->second + "," + fields;
                built.erase(it);
                break;
            }
        built.emplace_back(name, MergeFieldList(merged));
    }
    std::string text;
    for (const auto& [name, fields] : built)
        text += (text.empty() ? "" : ";") + name + ":" + fields;
    RequiredFields = text;
}

void TfrmBase::AddRequiredFields(const std::string& list) {
    // An empty RequiredFields leaves a leading semicolon, whose empty entry FieldListEntries
    // drops.
    SetRequiredFields(RequiredFields + ";" + list);
}

bool TfrmBase::IsRequiredField(const std::string& dataSetName, const std::string& fieldName) const {
    // Both the dataset and the field names compare case-insensitively, unlike the field test in
    // PickCharacters.
    for (const auto& [name, fields] : FieldListEntries(RequiredFields))
        if (SameText(name, dataSetName))
            for (const std::string& field : Split(fields, ','))
                if (SameText(Trim(field), fieldName))
                    return true;
    return false;
}

bool TfrmBase::CheckRequired(TDataSet* dataSet) {
    // A browsing screen is never checked.
    if (ScreenState == StateBrowse)
        return true;
    return CheckRequiredFields(dataSet, RequiredFields);
}

bool TfrmBase::CheckRequiredFields(TDataSet* dataSet, const std::string& list) {
    TField* field = nullptr;
    // When no empty field is found, or none is reported, the check passes.
    if (!FindEmptyRequiredField(dataSet, list, field) || !field)
        return true;
    ShowMsg("E", "000003", {field->DisplayLabel()});
    BringFieldIntoView(dataSet, field);
    return false;
}

// The empty field's control is shown: its tab sheets become the active pages, then the
// field takes the focus (a grid selects its column).
void TfrmBase::BringFieldIntoView(TDataSet* dataSet, TField* field) {
    auto* activeGrid = dynamic_cast<TDataGrid*>(ActiveControl());
    // For a detail dataset shown in the active grid, selecting the column is enough.
    if (dataSet != Header() && activeGrid) {
        activeGrid->SetSelectedField(field);
        return;
    }
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TWinControl*>(Components(i));
        // Only the first visible control bound to the field through a source on this dataset is
        // handled. When there is none, the field's own FocusControl is used.
        if (!control || !control->Visible() || !HasProperty(control, "DataField") ||
            !SameText(GetStrPropValue(control, "DataField"), field->FieldName()))
            continue;
        auto* source = dynamic_cast<TDataSource*>(GetObjectPropByName(control, "DataSource"));
        if (!source || source->DataSet() != dataSet)
            continue;
        // Walks outward, activating every enclosing tab sheet, and stops at the first sheet that
        // is hidden or whose page control is hidden or disabled.
        for (TControl* parent = control->Parent(); parent; parent = parent->Parent()) {
            auto* sheet = dynamic_cast<TTabSheet*>(parent);
            if (!sheet)
                continue;
            TPageControl* pages = sheet->PageControl();
            if (!pages || !sheet->TabVisible() || !pages->Visible() || !pages->Enabled())
                break;
            pages->SetActivePage(sheet);
        }
        // Focus is moved only while the form itself is visible.
        if (control->CanFocus() && Visible())
            FocusControl(control);
        return;
    }
    field->FocusControl();
}

void TfrmBase::MarkRequiredFields() {
    // The dataset names are ignored here: every control of the form bound to any listed field name
    // takes the colour.
    for (const auto& [name, fields] : FieldListEntries(RequiredFields))
        SetFieldsColor(this, fields, ",", RequiredFieldColor);
}

// ---- layout and views -----------------------------------------------------------------------

TMT_Doc* TfrmBase::GetLayoutDoc() {
    // The layout is fetched once per screen; later calls return the kept document.
    if (layoutDoc_)
        return layoutDoc_.get();
    std::string text;
    // Without an application-server interface, the document is made from empty text.
    if (DataModule && DataModule->AppServer.IsDispatch())
        text =
            VarToStr(DataModule->AppServer.Call("GetFormat", Broker->CompanyID, Broker->ProgramID));
    layoutDoc_ = std::make_unique<TMT_Doc>(text);
    layoutDoc_->Converter = KtConverter;
    return layoutDoc_.get();
}

void TfrmBase::LoadLayout() {
    TMT_Doc* layout = GetLayoutDoc();
    layout->ApplyToForm(this);
    // Components marked required in the layout are added as cdsMain fields.
    std::string required = layout->ListRequiredIDs("Components/*[Required='-1']");
    if (!required.empty())
        SetRequiredFields(RequiredFields + ";cdsMain:" + required);
}

void TfrmBase::ApplyGridLayout(TControl* grid) {
    if (auto* dataGrid = dynamic_cast<TDataGrid*>(grid))
        GetLayoutDoc()->ApplyToGrid(dataGrid, dataGrid->Name());
}

void TfrmBase::SaveGridViews() {
    if (!DataModule)
        return;
    // Views are stored under the program ID with "C" appended, one per client dataset of the
    // module; LoadGridViews reads them with the same key.
    for (int i = 0; i < DataModule->ComponentCount(); ++i)
        if (auto* dataSet = dynamic_cast<TClientDataSet*>(DataModule->Components(i)))
            SaveGridView(Broker->UserID, Broker->ProgramID + "C", dataSet, -1);
}

void TfrmBase::LoadGridViews() {
    if (!DataModule)
        return;
    for (int i = 0; i < DataModule->ComponentCount(); ++i)
        if (auto* dataSet = dynamic_cast<TClientDataSet*>(DataModule->Components(i)))
            LoadGridView(Broker->UserID, Broker->ProgramID + "C", dataSet, -1);
}

void TfrmBase::AfterFormShow() {
    TfrmRadical::AfterFormShow();
    // The order matters: the layout adds its required fields before MarkRequiredFields colours
    // them.
    if (StartMode != 10)
        LoadLayout();
    LoadGridViews();
    MarkRequiredFields();
}

// ---- queries --------------------------------------------------------------------------------

void TfrmBase::ApplyCondition(TClientDataSet* dataSet, const std::string& condition,
                              const std::string& order) {
    // Only for the header are the condition and order remembered for RefreshQuery, and the colour
    // data opened with the same condition.
    if (dataSet && dataSet == Header()) {
        LastCondition = condition;
        LastOrder = order;
        OpenColorData(condition, order);
    }
    // A non-empty answer from OpenWithCondition is a refusal, raised here as an exception.
    if (std::string refused = OpenWithCondition(dataSet, condition, order); !refused.empty())
        throw Exception(refused);
}

void TfrmBase::RefreshQuery() {
    if (TClientDataSet* header = Header())
        ApplyCondition(header, LastCondition, LastOrder);
}

bool TfrmBase::OpenColorData(const std::string& condition, const std::string& order) {
    TdmBase* module = BaseModule();
    if (!module)
        return false;
    // Errors are swallowed and answered as false, so a failed colour query never stops the main
    // query.
    try {
        OpenWithCondition(module->cdsMainColor, condition, order);
        AfterColorDataOpen();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TfrmBase::OpenColorDataForRecord() {
    TdmBase* module = BaseModule();
    if (!module)
        return false;
    try {
        std::string prefix = Broker->ServerData.Values("M11_TABLE");
        std::string condition;
        // Example: with table prefix "M" and key fields "DOC_NO,SEQ", where SEQ is an integer, the
        // condition is "M.DOC_NO='A01' and M.SEQ=3". Key fields the header lacks are skipped.
        for (const std::string& key : Split(module->KeyFields, ',')) {
            TField* field = module->cdsMain->FindField(Trim(key));
            if (!field)
                continue;
            std::string value;
            switch (field->DataType()) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftFloat:
                value = field->AsString();
                break;
            default:
                value = QuotedStr(field->AsString());
            }
            condition += (condition.empty() ? "" : " and ") + (prefix.empty() ? "" : prefix + ".") +
                         field->FieldName() + "=" + value;
        }
        // LastCondition is replaced while LastOrder stays, so a later RefreshQuery of the header
        // uses this record condition with the old order.
        LastCondition = condition;
        OpenWithCondition(module->cdsMainColor, condition, "");
        AfterColorDataOpen();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TfrmBase::GetUserSetting(const std::string& section, const std::string& key,
                              bool defaultValue) {
    return ::GetUserSetting(*Broker, section, key, defaultValue);
}

void TfrmBase::GetHelpTopic(const std::string& prefix, std::string& topic) {
    // A browsing screen always gets the topic prefix + "0000".
    if (ScreenState == StateBrowse) {
        topic = prefix + "0000";
        return;
    }
    TfrmRadical::GetHelpTopic(prefix, topic);
}

// ---- menu and tool bar ----------------------------------------------------------------------

void TfrmBase::AfterMove() {
    // After each move, the rights and the record counter follow the header's new record.
    ApplyRecordRights(Header());
}

void TfrmBase::miAddClick(TObject*) {
    AddRecord(true);
}

void TfrmBase::miQueryClick(TObject*) {
    QueryRecords();
}

void TfrmBase::miEditClick(TObject*) {
    EditRecord();
}

void TfrmBase::miDeleteClick(TObject*) {
    DeleteRecord(true);
}

void TfrmBase::miPrintClick(TObject*) {
    PrintRecords();
}

void TfrmBase::miViewItemClick(TObject*) {
    ViewDocument();
}

void TfrmBase::miFirstClick(TObject*) {
    if (TClientDataSet* header = Header()) {
        header->First();
        AfterMove();
    }
}

void TfrmBase::miPriorClick(TObject*) {
    TClientDataSet* header = Header();
    // Bof is tested first, so Prior at the first record does nothing.
    if (!header || header->Bof())
        return;
    header->Prior();
    AfterMove();
}

void TfrmBase::miNextClick(TObject*) {
    TClientDataSet* header = Header();
    if (!header)
        return;
    header->Next();
    // At the end of the loaded records the next step fetches the next packet (the header
    // fetches before a scroll).
    if (header->Eof())
        header->Next();
    AfterMove();
}

void TfrmBase::miLastClick(TObject*) {
    if (TClientDataSet* header = Header()) {
        FetchRestOrLast(header);
        AfterMove();
    }
}

void TfrmBase::NGClick(TObject*) {
    SaveGridViews();
}

void TfrmBase::miToolBarClick(TObject*) {
    // The menu check mark and the tool bar's visibility are kept in step.
    miToolBar->SetChecked(!miToolBar->Checked());
    ToolBar1->SetVisible(miToolBar->Checked());
}

void TfrmBase::miManagerClick(TObject*) {
    miManager->SetChecked(!miManager->Checked());
    if (TdmBase* module = BaseModule())
        module->ShowAuditFields(miManager->Checked());
}

void TfrmBase::miExitClick(TObject*) {
    Close();
}

// ---- quick search ---------------------------------------------------------------------------

TDataGrid* TfrmBase::FocusedGrid() const {
    // Walks from the focused control outward, so a control nested inside a grid still finds that
    // grid.
    for (TControl* control = ActiveControl(); control; control = control->Parent())
        if (auto* grid = dynamic_cast<TDataGrid*>(control))
            return grid;
    return nullptr;
}

void TfrmBase::MakeSearchDialog() {
    // Built once, on first use, and owned by the form.
    if (ktSearchDialog1)
        return;
    KtUserIntl1 = NewObject<TKtUserIntl>(this);
    // These texts are the base set; SearchInitDialog passes the captions through ConvertUIText
    // when the dialog opens.
    KtUserIntl1->DialogFont()->SetName("宋体");
    KtUserIntl1->DialogFont()->SetHeight(-13);
    KtUserIntl1->UserMessages.SearchedTextBlank = "查找的值不可为空。";
    KtUserIntl1->UserMessages.SearchedTextNotFound = "\"%s\"没有找到";
    TKtUserDialogInfo& info = KtUserIntl1->UserDialogInfo;
    info.BtnClose = "关闭(&O)";
    info.BtnNext = "下一个(&N)";
    info.ChkCaseSentitive = "区分大小写(&C)";
    info.ChkWholeWords = "全字匹配(&W)";
    info.GrpDirection = "方向";
    info.GrpFields = "字段(&S)";
    info.GrpOptions = "选项";
    info.GrpOrigin = "区域";
    info.LblSearchText = "查找的值(&T)";
    info.RbBackward = "向上(&B)";
    info.RbForward = "向下(&D)";
    info.RbFromCursor = "从当前位置查找(&F)";
    info.RbFromBeginning = "从头开始查找(&E)";
    ktSearchDialog1 = NewObject<TktSearchDialog>(this);
    ktSearchDialog1->Caption = "快速定位";
    ktSearchDialog1->ShowMessages = false;
    ktSearchDialog1->UserIntl = KtUserIntl1;
    ktSearchDialog1->OnInitDialog = [this](TfrmSearchDlg* dialog) { SearchInitDialog(dialog); };
    ktSearchDialog1->BeforeSearch = [this](TfrmSearchDlg* dialog) { SearchBeforeSearch(dialog); };
    ktSearchDialog1->AfterSearch = [this](TfrmSearchDlg* dialog, bool& found) {
        SearchAfterSearch(dialog, found);
    };
    // Choosing a field in the dialog moves the grid's selected column to it, if the grid's dataset
    // has that field.
    ktSearchDialog1->OnSelectField = [this](TfrmSearchDlg*, const std::string& fieldName,
                                            const std::string&) {
        TDataGrid* grid = ktSearchDialog1->SearchGrid;
        TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
        if (TField* field = dataSet ? dataSet->FindField(fieldName) : nullptr)
            grid->SetSelectedField(field);
    };
}

void TfrmBase::mnSearchClick(TObject*) {
    TDataGrid* grid = FocusedGrid();
    if (!grid || !grid->DataSet() || !grid->DataSet()->Active())
        return;
    MakeSearchDialog();
    ktSearchDialog1->SearchGrid = grid;
    TdmBase* module = BaseModule();
    // Fetching on scroll is switched off while the dialog searches, and put back on both the
    // normal and the exception path.
    const bool fetching = module && module->FetchOnScroll;
    if (module)
        module->FetchOnScroll = false;
    try {
        ktSearchDialog1->Execute();
    } catch (...) {
        if (module)
            module->FetchOnScroll = fetching;
        throw;
    }
    if (module)
        module->FetchOnScroll = fetching;
}

void TfrmBase::SearchInitDialog(TfrmSearchDlg* dialog) {
    // The dialog takes the tool bar's font when there is a tool bar.
    if (ToolBar1)
        dialog->Font()->Assign(ToolBar1->Font());
    dialog->SetCaption(ktSearchDialog1->Caption);
    // Every control caption, and then the dialog's own caption, is run through the UI text
    // conversion.
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(dialog->Components(i));
        if (!control || !HasProperty(control, "Caption"))
            continue;
        Variant caption;
        ConvertUIText(GetStrPropValue(control, "Caption"), caption);
        SetStrPropValue(control, "Caption", VarToStr(caption));
    }
    Variant caption;
    ConvertUIText(dialog->Caption(), caption);
    dialog->SetCaption(VarToStr(caption));
    // The field the grid stands on is offered first.
    if (TField* field = ktSearchDialog1->SearchGrid->SelectedField()) {
        const int index = dialog->FieldNames->IndexOf(field->FieldName());
        if (index >= 0)
            dialog->cbbFields->SetItemIndex(index);
    }
}

void TfrmBase::SearchBeforeSearch(TfrmSearchDlg* dialog) {
    // An empty search text shows an error, and Abort cancels the search silently.
    if (!dialog->cbbText->Text().empty())
        return;
    Variant text;
    ConvertUIText(KtUserIntl1->UserMessages.SearchedTextBlank, text);
    ShowMsg("E", "000032", {VarToStr(text)});
    Abort();
}

void TfrmBase::SearchAfterSearch(TfrmSearchDlg* dialog, bool& found) {
    if (found)
        return;
    Variant text;
    // The not-found text is a Format pattern with %s, filled with the searched text before
    // conversion.
    ConvertUIText(Format(KtUserIntl1->UserMessages.SearchedTextNotFound, dialog->cbbText->Text()),
                  text);
    ShowMsg("E", "000032", {VarToStr(text)});
}
