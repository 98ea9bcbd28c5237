/*
 * Runs a single-table document screen: input pages edit the header record of the data module's
 * main data set, and a browse page lists the queried records in a grid. InitDataModule and
 * InitFieldDisplay bind the controls and install callbacks into the data module for numbering,
 * required checks, combo defaults, colour rules and user-defined field rules. AfterFormShow then
 * applies the host's start condition and start mode. ScreenState drives which pages are enabled,
 * which commands are on and which grid handlers act. LastCondition and LastOrder keep the last
 * query for the colour data and the colour filter to build on. Around this sit the query dialog
 * and saved plans, attachments, the calculator, data import, voucher print formats and
 * link-following from grid cells into other programs.
 */
#include "screens/SingleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KtrEdit.h"
#include "data/KnlBase.h"
#include "data/SingleCD.h"
#include "export/ExportProgress.h"
#include "personal/MT_Doc.h"
#include "personal/UserDefINI.h"
#include "platform/controls/Keys.h"
#include "platform/controls/Menus.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "query/libColormanage.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"
#include "screens/DataImport.h"
#include "screens/KtColorQBE.h"
#include "screens/OptionsCF.h"
#include "screens/QBEForm.h"
#include "screens/ShowStatusCF.h"

#include <algorithm>
#include <set>

namespace {

/// The highest page index the rights set governs (bits 0..14 enable, 15..29 lock pages).
constexpr int MaxRightsPage = 14;

// A null data set gives false, so callers need not test for it first.
bool IsEditingState(const TDataSet* dataSet) {
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

// Splits at every separator and trims each part, and always gives at least one part: "" gives
// {""}, and "A, B," gives {"A","B",""}.
std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        // When no separator is left, at is npos and the substr count runs to the end of the text.
        parts.push_back(Trim(text.substr(start, at - start)));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

/// The progress window the spreadsheet exports show on a screen.
class TScreenExportProgress : public TExportProgress {
public:
    // The window has the screen as its owner, but the destructor frees it itself rather than
    // leaving it to the screen.
    explicit TScreenExportProgress(TComponent* screen)
        : window_(NewObject<TfrmShowStatus>(screen)) {}
    ~TScreenExportProgress() override { window_->Free(); }
    void StartProgress(const std::string& caption, int min, int max) override {
        window_->StartProgress(caption, min, max);
    }
    void StepProgress() override { window_->StepProgress(); }
    void FinishProgress() override { window_->FinishProgress(); }

private:
    TfrmShowStatus* window_;
};

/// Whether a control is a data-aware input (a button edit or a combo included).
bool IsDataInput(TComponent* component) {
    // A component counts when its DataSource property is of class type and it also has a DataField
    // property, whatever its class.
    return PropType(component, "DataSource") == tkClass && HasProperty(component, "DataField");
}

} // namespace

const TClassInfo& TfrmSingle::StaticClass() {
    return DescribeClass<TfrmSingle>([](TClassBuilder<TfrmSingle>& c) {
        c.FormFile("screens/SingleCF.form");
        c.Field("pnlHead", &TfrmSingle::pnlHead);
        c.Field("pgHead", &TfrmSingle::pgHead);
        c.Field("tbsHead1", &TfrmSingle::tbsHead1);
        c.Field("tbsUDF", &TfrmSingle::tbsUDF);
        c.Field("miVoucherFormats", &TfrmSingle::miVoucherFormats);
        c.Field("miVoucherFormatsPrint", &TfrmSingle::miVoucherFormatsPrint);
        c.Method("MenuItem1Click", &TfrmSingle::MenuItem1Click);
        c.Method("popPrintPopup", &TfrmSingle::popPrintPopup);
        c.Method("MenuItemVoucherFormatClick", &TfrmSingle::MenuItemVoucherFormatClick);
        c.Field("tbsBrowse", &TfrmSingle::tbsBrowse);
        c.Field("gdHead", &TfrmSingle::gdHead);
        c.Field("btnOK", &TfrmSingle::btnOK);
        c.Field("btnCancel", &TfrmSingle::btnCancel);
        c.Field("MenuItem1", &TfrmSingle::MenuItem1);
        c.Field("miPreview", &TfrmSingle::miPreview);
        c.Field("miPrint", &TfrmSingle::miPrint);
        c.Field("miOK", &TfrmSingle::miOK);
        c.Field("miCancel", &TfrmSingle::miCancel);
        c.Field("miExport", &TfrmSingle::miExport);
        c.Field("miTable2Excel", &TfrmSingle::miTable2Excel);
        c.Field("miTable2Excel2", &TfrmSingle::miTable2Excel2);
        c.Field("mnCondition", &TfrmSingle::mnCondition);
        c.Field("popPrint", &TfrmSingle::popPrint);
        c.Field("miDirectPrint", &TfrmSingle::miDirectPrint);
        c.Field("miPriewPrint", &TfrmSingle::miPriewPrint);
        c.Method("SingleFormKeyDown", &TfrmSingle::SingleFormKeyDown);
        c.Method("SingleFormKeyPress", &TfrmSingle::SingleFormKeyPress);
        c.Method("SingleFormClose", &TfrmSingle::SingleFormClose);
        c.Method("SingleFormCloseQuery", &TfrmSingle::SingleFormCloseQuery);
        c.Method("pgHeadChanging", &TfrmSingle::pgHeadChanging);
        c.Method("pgHeadChangeEvent", &TfrmSingle::pgHeadChangeEvent);
        c.Method("btnOKClick", &TfrmSingle::btnOKClick);
        c.Method("btnCancelClick", &TfrmSingle::btnCancelClick);
        c.Method("miPrintRecordsClick", &TfrmSingle::miPrintRecordsClick);
        c.Method("miPreviewClick", &TfrmSingle::miPreviewClick);
        c.Method("miTable2ExcelClick", &TfrmSingle::miTable2ExcelClick);
        c.Method("miTable2Excel2Click", &TfrmSingle::miTable2Excel2Click);
        c.Method("SavedConditionClick", &TfrmSingle::SavedConditionClick);
        c.Method("gdHeadDblClick", &TfrmSingle::gdHeadDblClick);
        c.Field("btnColorQuery", &TfrmSingle::btnColorQuery);
        c.Field("pmColorCondition", &TfrmSingle::pmColorCondition);
        c.Field("miTools", &TfrmSingle::miTools);
        c.Field("miOptions", &TfrmSingle::miOptions);
        c.Method("btnColorQueryClick", &TfrmSingle::btnColorQueryClick);
        c.Method("gdHeadCalcCellColors", &TfrmSingle::gdHeadCalcCellColors);
        c.Method("miOptionsClick", &TfrmSingle::miOptionsClick);
        c.Field("btnCalc", &TfrmSingle::btnCalc);
        c.Field("miCacl", &TfrmSingle::miCacl);
        c.Method("btnCalcClick", &TfrmSingle::btnCalcClick);
    });
}
REGISTER_CLASS(TfrmSingle)

TfrmSingle::TfrmSingle(TComponent* owner) : TfrmBase(owner) {
    // The exports of every screen show this screen's progress window.
    SetExportProgressFactory(
        [](TComponent* screen) { return std::make_unique<TScreenExportProgress>(screen); });
}

TfrmSingle::~TfrmSingle() = default;

// ---- set-up ---------------------------------------------------------------------------------

void TfrmSingle::InitDataModule() {
    // The inherited start runs first; everything below relies on the data module it connects.
    TfrmBase::InitDataModule();
    // The screen opens on the first input page.
    if (pgHead && pgHead->PageCount() > 0)
        pgHead->SetActivePageIndex(0);
    // Built before any binding; SingleFormKeyPress reads these names for its Enter handling.
    ListPageLastControls();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    // The header's input controls and the browse grid show the module's header.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        // Only controls without a data source are bound, so a control the form file binds
        // elsewhere keeps its source.
        if (IsDataInput(component) && !GetObjectPropByName(component, "DataSource"))
            SetObjectProp(component, "DataSource", module->dsMain);
    }
    if (gdHead)
        gdHead->SetDataSource(module->dsMain);
    if (auto* single = dynamic_cast<TdmSingle*>(module)) {
        // The data module reads the screen's state, its next number and the pending number through
        // these callbacks.
        single->ScreenState = [this] { return static_cast<int>(ScreenState); };
        single->GetNextDocNo = [this] {
            std::string number;
            GetNextDocNo(number);
            return number;
        };
        // AddRecord clears PendingDocNo, so the module gets whatever number is pending when it
        // asks.
        single->NewDocumentNumber = [this] { return PendingDocNo; };
        // A new header record takes the default texts the layout document gives the screen's
        // combo boxes (start mode 10 reads no layout document).
        single->ApplyComboDefaults = [this](TDataSet* dataSet) {
            // Only the header data set gets combo defaults here.
            if (dataSet == Header() && StartMode != 10)
                DefaultsLayout()->ApplyComboDefaults(this);
        };
    }
    // The module's record check runs this screen's required checks on the header, key fields
    // included (see CheckRequired).
    module->CheckRecord = [this] { return CheckRequired(Header()); };
    InstallColorHooks();
    // New records and lines get the values of the rules that follow no field.
    if (auto* single = dynamic_cast<TdmSingle*>(module))
        single->FillUDFFields = [this](TDataSet* dataSet, const std::string& kind,
                                       const std::string& filter) {
            TUDFFields rules;
            // The rules are loaded fresh on each call with the kind and filter the module passes;
            // UDFRules is not used here.
            LoadUDFRules(Broker->ProgramID, kind, filter, rules);
            ::LoadUDFValues(*Broker, dataSet, rules);
        };
    // Header rules that follow related fields are hooked into those fields' OnChange handlers (see
    // HookUDFRules).
    HookUDFRules(Broker->ProgramID, UDFHeaderRules);
    // SetupUDF binds the UDF edits to dsMain, which the loop above has made available.
    SetupUDF();
}

// The last input control of each input page, in tab order: Enter there moves on.
void TfrmSingle::ListPageLastControls() {
    // Both lists are rebuilt from scratch on every call.
    PageLastControls.clear();
    LastInputControl.clear();
    if (!pgHead)
        return;
    for (int p = 0; p < pgHead->PageCount(); ++p) {
        TTabSheet* page = pgHead->Pages(p);
        // The browse page holds the grid, not input controls.
        if (page == tbsBrowse)
            continue;
        TWinControl* last = nullptr;
        // Tab order decides which control is last: the last one that takes tab stops, is visible
        // and is data-aware.
        for (TWinControl* control : page->TabOrderList())
            if (control->TabStop() && control->Visible() && IsDataInput(control))
                last = control;
        // A page without such a control adds nothing, so Enter on its controls goes to the default
        // key handling.
        if (!last)
            continue;
        PageLastControls.push_back(last->Name());
        // Pages are visited in index order, so LastInputControl ends as the last control of the
        // last page whose tab is shown; Enter there saves the record.
        if (page->TabVisible())
            LastInputControl = last->Name();
    }
}

void TfrmSingle::RequireComboFields() {
    TdmBase* module = BaseModule();
    // Nothing is added without a module or when ComboBoxesRequired is false.
    if (!module || !ComboBoxesRequired())
        return;
    const std::string list =
        RequirableComboFields(module->cdsMain, "cdsMain", [](TDataComboBox* combo) {
            // Pos is 1-based and gives 0 when the text is absent, so combos whose name contains
            // CBOUDF (the user-defined field combos SetupUDF binds) are left out.
            return Pos("CBOUDF", UpperCase(combo->Name())) == 0;
        });
    // The entry names the data set before the list: fields TA003 and TA005 give
    // "cdsMain:TA003,TA005".
    if (!list.empty())
        AddRequiredFields("cdsMain:" + list);
}

bool TfrmSingle::ComboBoxesRequired() const {
    // True unless both the system and the UI code page are 936; either one on another code page
    // makes the combos required.
    return GetSystemCodePage() != "936" || GetUICodePage() != "936";
}

std::string TfrmSingle::RequirableComboFields(TDataSet* dataSet, const std::string& dataSetName,
                                              const std::function<bool(TDataComboBox*)>& take) {
    std::string list;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TDataComboBox*>(Components(i));
        // A combo counts only when the user can actually use it and it is bound, through its data
        // source, to this very data set.
        if (!combo || !combo->Enabled() || !combo->Visible() || combo->ReadOnly() ||
            !combo->DataSource() || combo->DataSource()->DataSet() != dataSet || !take(combo))
            continue;
        TField* field = dataSet->FindField(combo->DataField());
        // Missing fields, read-only fields and fields already required under this data set name
        // are skipped, so no field is listed twice.
        if (!field || field->ReadOnly() || IsRequiredField(dataSetName, field->FieldName()))
            continue;
        list += (list.empty() ? "" : ",") + field->FieldName();
    }
    return list;
}

void TfrmSingle::InitFieldDisplay() {
    TfrmBase::InitFieldDisplay();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    RequireComboFields();
    // The query dialog is made only once; a later start keeps the first dialog and its check.
    if (!QueryDialog) {
        QueryDialog = NewObject<TQBEForm>(this);
        QueryDialog->ConditionCheck = [this](const std::string& condition,
                                             const std::string& order) -> std::string {
            // The server is asked with the dialog's text before the dialog closes, so a
            // condition it refuses is named while the user can still correct it. The colour
            // data opens under every query's condition anyway, so it takes the check.
            return OpenWithCondition(BaseModule()->cdsMainColor, condition, order);
        };
    }
    InitQueryDialog();
    // The UDF page stays in the page control with its tab hidden; ShownPageIndex and
    // LastInputPageIndex pass over it.
    if (tbsUDF)
        tbsUDF->SetTabVisible(false);
    if (gdHead) {
        // The link handlers run after any the grid already has (the form may bind its own).
        TMouseMoveEvent mouseMove = gdHead->OnMouseMove;
        gdHead->OnMouseMove = [this, mouseMove](TObject* sender, TShiftState shift, int x, int y) {
            mouseMove(sender, shift, x, y);
            gdHeadMouseMove(sender, shift, x, y);
        };
        TMouseEvent mouseDown = gdHead->OnMouseDown;
        gdHead->OnMouseDown = [this, mouseDown](TObject* sender, TMouseButton button,
                                                TShiftState shift, int x, int y) {
            mouseDown(sender, button, shift, x, y);
            gdHeadMouseDown(sender, button, shift, x, y);
        };
        TKeyEvent keyDown = gdHead->OnKeyDown;
        gdHead->OnKeyDown = [this, keyDown](TObject* sender, Word& key, TShiftState shift) {
            keyDown(sender, key, shift);
            gdHeadKeyDown(sender, key, shift);
        };
        TKeyEvent keyUp = gdHead->OnKeyUp;
        gdHead->OnKeyUp = [this, keyUp](TObject* sender, Word& key, TShiftState shift) {
            keyUp(sender, key, shift);
            gdHeadKeyUp(sender, key, shift);
        };
        // Link cells are drawn blue and underlined while browsing, over any other colouring.
        TCalcCellColorsEvent previous = gdHead->OnCalcCellColors;
        gdHead->OnCalcCellColors = [this, previous](TObject* sender, TField* field,
                                                    TGridDrawState state, bool highlight,
                                                    TFont* font, TBrush* brush) {
            previous(sender, field, state, highlight, font, brush);
            // Field names are compared in upper case, as LoadLinkFields stores them.
            if (ScreenState == StateBrowse && field && font &&
                std::find(LinkFields.begin(), LinkFields.end(), UpperCase(field->FieldName())) !=
                    LinkFields.end()) {
                font->SetColor(clBlue);
                font->SetStyle(font->Style() + TFontStyles{fsUnderline});
            }
        };
    }
    if (auto* single = dynamic_cast<TdmSingle*>(module))
        single->ApplyLocalCurrencyFormats();
    // ColorManage comes from the user's own setting; PrepareColors builds the colour components at
    // a show only when it is on.
    ColorManage = GetUserSetting(ColorManageSetting.Section, ColorManageSetting.Key,
                                 ColorManageSetting.Default);
}

void TfrmSingle::InitQueryDialog() {
    TdmBase* module = BaseModule();
    if (!module || !QueryDialog)
        return;
    // Runs from InitFieldDisplay and from every AfterFormShow, so the dialog follows the module's
    // current header table and select text.
    QueryDialog->SetModule(module);
    // SQLType != 0 goes in as a flag; kind 0 is also the only kind that gets SetTopRow in
    // RunQuery.
    QueryDialog->SetupMain(module->cdsMain, module->HeaderTable, SQLType != 0, module->QuerySelect,
                           module->KeyFields);
}

void TfrmSingle::LoadLayout() {
    TfrmBase::LoadLayout();
    // The browse grid's layout is applied after the inherited layout.
    ApplyGridLayout(gdHead);
}

void TfrmSingle::MarkRequiredFields() {
    TfrmBase::MarkRequiredFields();
    // Key fields are coloured after the inherited marks, so their colour wins on a key field that
    // is also required.
    if (TdmBase* module = BaseModule())
        SetFieldsColor(this, module->KeyFields, ",", RGB(0, 200, 200));
}

void TfrmSingle::AfterFormShow() {
    // Reset at every show; only a start condition applied during this show sets it again.
    StartQueryRan = false;
    // The colour components are built before the inherited show steps run.
    PrepareColors();
    TfrmBase::AfterFormShow();
    // The controls' own colours, required-field marks included, before any record colours them.
    if (ColorComponents)
        ColorComponents->SaveOriginalColors();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    // Start mode 11 carries the import text in StartCondition, so no query runs in that mode.
    if (!StartCondition.empty() && StartMode != 11) {
        StartQueryRan = true;
        try {
            ApplyCondition(module->cdsMain, StartCondition, "");
        } catch (const Exception& error) {
            // The error is logged and raised again, so the show stops here and none of the start
            // modes below runs.
            WriteAlertLog("Class BaseCF-476", error.Message(), "D");
            throw;
        }
    }
    InitQueryDialog();
    // Start mode 11 brings the import text where the start condition would be.
    const std::string importText = StartCondition;
    // Cleared so that a later show runs neither the query nor the import again.
    StartCondition.clear();
    switch (StartMode) {
    case 1:
        // Mode 1 adds a record with the kept values cleared.
        AddRecord(true);
        break;
    case 3:
        EditRecord();
        break;
    case 5:
        // Mode 5 prints the queried records without a preview.
        PrintPreview = false;
        PrintRecords();
        break;
    case 7:
        // Modes 7 and 8 take ModeParam as the module's default values and set OpenedByHost, so the
        // screen closes after its one save.
        AddFromHost(ModeParam);
        break;
    case 8:
        EditFromHost(ModeParam);
        break;
    case 11:
        ImportDocument(importText);
        break;
    default:
        break;
    }
    // Mode 10 reads no layout document, so the UDF button hints are skipped.
    if (StartMode != 10)
        SetUDFButtonHints();
    LoadConditionMenu();
    // Row colours are applied only when the start query ran.
    if (auto* single = dynamic_cast<TdmSingle*>(module); single && StartQueryRan)
        single->ApplyRowColor();
    LoadLinkFields();
    // Closed once the show is over: a close inside the show would be undone by it.
    if (CloseAfterImport)
        PostMessage(Handle(), WM_CLOSE, 0, 0);
}

void TfrmSingle::LoadConditionMenu() {
    TdmBase* module = BaseModule();
    if (!module || !mnCondition || !btnQuery)
        return;
    // Freeing the first item takes it out of the menu, so the loop ends when every item is gone.
    while (mnCondition->Items()->Count() > 0)
        mnCondition->Items()->Items(0)->Free();
    int plans = 0;
    try {
        // The server loads the user's saved conditions for this program before the data set is
        // reopened to read them.
        if (module->AppServer.IsDispatch())
            module->AppServer.Call("LoadTable", VarArrayOf({Broker->UserID, Broker->ProgramID}));
        TClientDataSet* saved = module->cdsSaveCondition;
        if (saved) {
            // The data set is closed and opened again so that the rows just loaded are read.
            saved->Close();
            saved->Open();
            for (saved->First(); !saved->Eof(); saved->Next()) {
                auto* item = NewObject<TMenuItem>(this);
                // Items are named mnu0, mnu1 and so on, in the order of the saved rows.
                item->SetName("mnu" + std::to_string(plans++));
                Variant caption;
                // The stored name is converted for the screen; RunSavedCondition reverts the
                // caption to find the row again.
                ConvertDBText(saved->FieldByName("NCONDITION")->AsString(), caption);
                item->SetCaption(VarToStr(caption));
                item->OnClick = [this](TObject* sender) { SavedConditionClick(sender); };
                mnCondition->Items()->Add(item);
            }
        }
    } catch (const Exception& error) {
        // A failure keeps the items added so far, and plans still counts them for the button
        // below.
        WriteAlertLog("SingleCF-LoadConditionMenu", error.Message(), "D");
    }
    // With at least one plan the query button gets a drop-down of the plans; otherwise it stays a
    // plain button.
    btnQuery->SetStyle(plans > 0 ? tbsDropDown : tbsButton);
    btnQuery->SetDropdownMenu(plans > 0 ? mnCondition : nullptr);
}

// ---- pages ----------------------------------------------------------------------------------

bool TfrmSingle::OnInputPage() const {
    return pgHead && pgHead->ActivePage() && pgHead->ActivePage() != tbsBrowse;
}

int TfrmSingle::LastInputPageIndex() const {
    // Starts at 0, so page 0 is the answer when no other page has a visible tab.
    int last = 0;
    for (int i = 0; i < pgHead->PageCount(); ++i)
        if (pgHead->Pages(i) != tbsBrowse && pgHead->Pages(i)->TabVisible())
            last = i;
    return last;
}

void TfrmSingle::SelectPage(TTabSheet* page) {
    if (!pgHead || !page)
        return;
    // Remembered so that pgHeadChange can send the user back if the new page is refused.
    PreviousPage = pgHead->ActivePage();
    pgHead->SetActivePage(page);
    // Called directly so that a page chosen in code goes through the same checks as a tab click.
    pgHeadChange(pgHead);
}

void TfrmSingle::ShowBrowsePage() {
    SelectPage(tbsBrowse);
    FocusIfPossible(gdHead);
}

void TfrmSingle::pgHeadChanging(TObject*, bool&) {
    // Stored before the change so that pgHeadChange can return to it.
    PreviousPage = pgHead->ActivePage();
}

void TfrmSingle::pgHeadChangeEvent(TObject* sender) {
    pgHeadChange(sender);
}

void TfrmSingle::pgHeadChange(TObject*) {
    if (!BaseModule() || !pgHead)
        return;
    TTabSheet* page = pgHead->ActivePage();
    // While a record is being edited and FocusPageOne is on, the browse page is refused: the
    // screen goes back to the previous page, or to page 0 when there is none.
    if (ScreenState != StateBrowse && page == tbsBrowse && FocusPageOne) {
        pgHead->SetActivePage(PreviousPage ? PreviousPage : pgHead->Pages(0));
        return;
    }
    int index = page ? page->PageIndex() : -1;
    // Page index i (1..14) is locked by rights bit 15 + i; page 3, for example, is refused when
    // bit 18 is set. Page 0 is never locked here, and a refusal needs a previous page to return
    // to.
    if (index >= 1 && index <= MaxRightsPage && HasRight(15 + index) && PreviousPage)
        pgHead->SetActivePage(PreviousPage);
}

void TfrmSingle::EnablePages(bool editing) {
    if (!pgHead)
        return;
    // Only pages 0..14 are governed by rights; later pages keep their state.
    for (int i = 0; i < pgHead->PageCount() && i <= MaxRightsPage; ++i) {
        TTabSheet* page = pgHead->Pages(i);
        // Page i takes input only when rights bit i is set and a record is being edited.
        if (page != tbsBrowse)
            page->SetEnabled(HasRight(i) && editing);
    }
    // The browse page is reachable only when no record is being edited.
    if (tbsBrowse)
        tbsBrowse->SetEnabled(!editing);
    // The header panel follows rights bit 0, as page 0 does.
    if (pnlHead)
        pnlHead->SetEnabled(HasRight(0) && editing);
}

// ---- state and commands ---------------------------------------------------------------------

void TfrmSingle::ShowState(int state) {
    // State 1 counts as not editing; every other state enables the input pages.
    const bool editing = state != 1;
    TdmBase* module = BaseModule();
    // The keys are wrapped in commas so that only whole names match: ",TA001,TA002," contains
    // ",TA001," but not ",TA00,".
    const std::string keys = module ? "," + module->KeyFields + "," : ",";
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(Components(i));
        if (!control || !HasProperty(control, "DataField"))
            continue;
        const std::string field = GetStrPropValue(control, "DataField");
        // Controls bound to key fields are disabled in state 2 and enabled in every other state.
        if (!field.empty() && keys.find("," + field + ",") != std::string::npos)
            control->SetEnabled(state != 2);
    }
    EnablePages(editing);
    TfrmBase::ShowState(state);
}

void TfrmSingle::UpdateButtons() {
    TfrmBase::UpdateButtons();
    TClientDataSet* header = Header();
    if (!header)
        return;
    const bool editing = ScreenState != StateBrowse;
    const bool hasData = header->Active() && !header->IsEmpty();
    // Printing needs bit 4 of FunctionMask (16), a print program, browse state, an open non-empty
    // header and CanPrint, and the inherited update must have left the button enabled.
    const bool print = btnPrint && btnPrint->Enabled() && !PrintProgram.empty() && !editing &&
                       hasData && CanPrint && (FunctionMask & 16U) != 0;
    if (btnPrint)
        btnPrint->SetEnabled(print);
    // The print menu entries follow the print button.
    for (TMenuItem* item : {miPrint, miPreview, miDirectPrint, miPriewPrint})
        if (item)
            item->SetEnabled(print);
    for (TControl* button : std::initializer_list<TControl*>{btnOK, btnCancel})
        if (button)
            button->SetEnabled(editing);
    for (TMenuItem* item : {miOK, miCancel})
        if (item)
            item->SetEnabled(editing);
    // Spreadsheet exports need the same browse state with data and CanPrint, but no print program
    // and no function-mask bit.
    const bool exports = hasData && !editing && CanPrint;
    for (TMenuItem* item : {miTable2Excel, miTable2Excel2})
        if (item)
            item->SetEnabled(exports);
    // While editing, the browse tab is hidden, which also takes it out of ShownPageIndex's turn.
    if (tbsBrowse)
        tbsBrowse->SetTabVisible(!editing);
    UpdateBatchMenu();
}

bool TfrmSingle::AddRecord(bool reset) {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return false;
    // reset clears the values kept from the previous record; SaveRecord passes false, so
    // consecutive adds keep them.
    if (reset)
        module->ClearKeptValues();
    // A pending number belongs to one new record only.
    PendingDocNo.clear();
    if (pgHead && pgHead->PageCount() > 0)
        pgHead->SetActivePageIndex(0);
    bool added = TfrmBase::AddRecord(reset);
    // The focus moves only when AddFocusEdit is set and can take it.
    FocusIfPossible(AddFocusEdit);
    return added;
}

bool TfrmSingle::EditRecord() {
    if (!BaseModule())
        return false;
    // Editing starts on page 0 when it begins from the browse page, or always when FocusPageOne is
    // on.
    if (pgHead && (FocusPageOne || pgHead->ActivePage() == tbsBrowse))
        pgHead->SetActivePageIndex(0);
    // A document being changed shows its controls' own colours.
    if (ColorManage && ColorComponents)
        ColorComponents->RestoreOriginalColors();
    bool edited = TfrmBase::EditRecord();
    if (edited)
        FocusIfPossible(EditFocusEdit);
    return edited;
}

bool TfrmSingle::DeleteRecord(bool ask) {
    // The key text is taken before the delete, while the record is still current.
    const std::string keyText = GetKeyText("||");
    bool deleted = TfrmBase::DeleteRecord(ask);
    // Only a delete that happened removes the record's attachment rows.
    if (deleted)
        DeleteAttachmentRows(keyText);
    // Record rights are applied again for whichever record is now current.
    ApplyRecordRights(Header());
    return deleted;
}

// ---- attachments ---------------------------------------------------------------------------

void TfrmSingle::LoadAttachmentKeys() {
    // Cleared first, so a failing query leaves no keys and HasAttachment answers false.
    AttachmentKeys.clear();
    Variant rows;
    try {
        // The query gives one row per distinct key text that has attachments for this program and
        // company.
        Broker->CallCounter("SimpleSql",
                            VarArrayOf({" SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = " +
                                            QuotedStr(Broker->ProgramID) +
                                            " AND CompanyID = " + QuotedStr(Broker->CompanyID),
                                        "KeyValues", Broker->DBName, "N"}),
                            rows);
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-LoadAttachmentKeys", error.Message(), "D");
        return;
    }
    if (!VarIsArray(rows))
        return;
    // The first element of each array row is the key text; rows that are no array are passed over.
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i)
        if (VarIsArray(rows[i]))
            AttachmentKeys.push_back(VarToStr(rows[i][VarArrayLowBound(rows[i], 1)]));
    // Sorted for the binary search in HasAttachment.
    std::sort(AttachmentKeys.begin(), AttachmentKeys.end());
}

bool TfrmSingle::HasAttachment() {
    // The current record's keys, joined with "||", are looked up; the list is only as fresh as the
    // last LoadAttachmentKeys.
    return std::binary_search(AttachmentKeys.begin(), AttachmentKeys.end(), GetKeyText("||"));
}

void TfrmSingle::OpenAttachments() {
    TDataSet* header = Header();
    // Nothing opens when the feature is off, or for a record that is being inserted and not yet
    // saved.
    if (!AttachmentsOn || ScreenState == StateInsert || !header)
        return;
    // While browsing, an empty header has no record to attach to.
    if (ScreenState != StateEdit && header->IsEmpty())
        return;
    TdmBase* module = BaseModule();
    std::string keyFields;
    // Key field names are joined with "||" just as GetKeyText joins their values: "TA001,TA002"
    // gives "TA001||TA002".
    for (const std::string& name : SplitText(module ? module->KeyFields : "", ','))
        keyFields += (keyFields.empty() ? "" : "||") + name;
    Variant window = CreateOleObject("AnnexaC.Class1");
    // Init takes company, user, program, the record's key text and the key field names.
    window.Call("Init", VarArrayOf({Broker->CompanyID, Broker->UserID, Broker->ProgramID,
                                    GetKeyText("||"), keyFields, "1"}));
    window.SetProperty("ParentHandle", Variant(static_cast<std::int64_t>(Handle())));
    window.Call("ShowModal");
    // The object is released once its modal window has closed.
    window.Clear();
}

void TfrmSingle::DeleteAttachmentRows(const std::string& keyText) {
    // Key values are the user's data: they go in quoted, so a quote in a key cannot end the
    // text early.
    const std::string statement =
        " DELETE FROM ATTACH  WHERE Parent = " + QuotedStr(Broker->ProgramID) + " " +
        "       AND CompanyID = " + QuotedStr(Broker->CompanyID) + " " +
        "       AND KeyValues = " + QuotedStr(keyText) + " ";
    try {
        Variant result;
        // TransactionSQL takes an array of statements; here it holds one.
        Broker->CallCounter("TransactionSQL", VarArrayOf({VarArrayOf({statement})}), result);
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-DeleteAttachments", error.Message(), "D");
    }
    // The cached list drops the key whatever the server answered, so HasAttachment is false for it
    // from now on.
    AttachmentKeys.erase(std::remove(AttachmentKeys.begin(), AttachmentKeys.end(), keyText),
                         AttachmentKeys.end());
}

bool TfrmSingle::SaveRecord() {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return false;
    TClientDataSet* header = module->cdsMain;
    const bool adding = ScreenState == StateInsert;
    bool saved = false;
    try {
        // Post runs only while the header is being edited or inserted; a header that is already
        // posted goes straight to ApplyDataSet.
        if (IsEditingState(header))
            header->Post();
    } catch (...) {
        // A refused post marks the save as failed before the exception goes on to the caller.
        SaveFailed = true;
        throw;
    }
    // Only for a new header does the module's SyncDetailKeys run between the post and the apply.
    if (adding)
        module->SyncDetailKeys();
    // ApplyDataSet's answer decides everything below.
    saved = module->ApplyDataSet(header);
    if (saved) {
        // A screen the host opened for one record (modes 7 and 8) closes after its save.
        if (OpenedByHost) {
            SetState(StateBrowse);
            Close();
        } else if (KeepOnAdd && adding) {
            // With KeepOnAdd, a saved new record is followed at once by another one, and the
            // module's kept values are not cleared.
            AddRecord(false);
        } else {
            SetState(StateBrowse);
        }
    } else {
        ShowMsg("E", "000008");
        // A refused save puts the header back into edit, so the user's input stays and can be
        // corrected.
        if (!IsEditingState(header))
            header->Edit();
    }
    SaveFailed = !saved;
    return saved;
}

bool TfrmSingle::CancelRecord(bool ask) {
    bool cancelled = TfrmBase::CancelRecord(ask);
    // After a cancel the remembered condition becomes "1=1", so later colour refreshes and colour
    // filters start from all records.
    if (cancelled)
        LastCondition = "1=1";
    // Row colours are applied again whether or not the cancel happened.
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->ApplyRowColor();
    return cancelled;
}

bool TfrmSingle::CheckRequired(TDataSet* dataSet) {
    TdmBase* module = BaseModule();
    // Key fields are required on the header while it is being edited; their check runs before the
    // inherited checks, and a failure stops there.
    if (module && dataSet == module->cdsMain && IsEditingState(dataSet) &&
        !CheckRequiredFields(dataSet, dataSet->Name() + ":" + module->KeyFields))
        return false;
    return TfrmBase::CheckRequired(dataSet);
}

void TfrmSingle::AddFromHost(const Variant& params) {
    OpenedByHost = true;
    // The host's parameters become the module's default values before the record is added.
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->DefaultValues = params;
    AddRecord(true);
}

void TfrmSingle::EditFromHost(const Variant& params) {
    OpenedByHost = true;
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->DefaultValues = params;
    EditRecord();
}

std::string TfrmSingle::GetKeyText(const std::string& separator) {
    TdmBase* module = BaseModule();
    if (!module)
        return {};
    auto* single = dynamic_cast<TdmSingle*>(module);
    std::string text;
    bool first = true;
    for (const std::string& name : SplitText(module->KeyFields, ',')) {
        TField* field = module->cdsMain->FindField(name);
        if (!field)
            continue;
        std::string value = field->AsString();
        // A new auto-numbered record uses the number it will get: PendingDocNo replaces the
        // numbering field's value while one is pending.
        if (ScreenState == StateInsert && single && single->AutoNumber &&
            SameText(name, module->NumberingField) && !PendingDocNo.empty())
            value = PendingDocNo;
        // Keys "TA001,TA002" with values "A" and "001" and separator "||" give "A||001"; key
        // fields not found are skipped without a separator.
        text += (first ? "" : separator) + value;
        first = false;
    }
    return text;
}

// ---- numbering ------------------------------------------------------------------------------

void TfrmSingle::GetNextDocNo(std::string& docNo) {
    TdmBase* module = BaseModule();
    // The number stays "unknown" when there is no module or when numbering fails.
    docNo = "unknown";
    if (!module)
        return;
    try {
        std::string date;
        // The document date field, when one is named and found, decides the date the number is
        // built for.
        TField* dateField = module->DocDateField.empty()
                                ? nullptr
                                : module->cdsMain->FindField(module->DocDateField);
        double when = static_cast<double>(Date());
        // A text date field counts only when it holds a valid year-month-day text; otherwise
        // today's date is used.
        if (dateField && dateField->DataType() == ftString) {
            const std::string text = Trim(dateField->AsString());
            if (IsValidYMD(text))
                when = YMDToDate(text);
        } else if (dateField && !dateField->IsNull()) {
            // Any other date field that is not null gives its own date; a null one leaves today's
            // date.
            when = dateField->AsDateTime();
        }
        // The date is formatted in the screen's date order (SYS001) with an empty separator.
        date = FormatDateByStyle(DateOrder, "", when);
        // The broker's QueryMaxSeq fills docNo from the header table, the key fields and the
        // formatted date.
        Broker->QueryMaxSeq(module->cdsMain, module->HeaderTable, module->KeyFields, date, docNo);
    } catch (const Exception&) {
        docNo = "unknown";
        ShowMsg("E", "000033");
    }
}

// ---- queries --------------------------------------------------------------------------------

void TfrmSingle::ApplyCondition(TClientDataSet* dataSet, const std::string& condition,
                                const std::string& order) {
    TfrmBase::ApplyCondition(dataSet, condition, order);
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    // The index fields are kept as the module's DesignIndexFields only for a query on the header
    // that has an index.
    if (module && dataSet == module->cdsMain && !dataSet->IndexFieldNames().empty())
        module->DesignIndexFields = dataSet->IndexFieldNames();
}

bool TfrmSingle::RunQuery(const std::string& condition, const std::string& order, bool adjust) {
    TdmBase* module = BaseModule();
    Screen->SetCursor(crHourGlass);
    try {
        // The dialog's row limit goes to the server only for database kind 0 and a server
        // reachable by dispatch.
        if (SQLType == 0 && module->AppServer.IsDispatch())
            module->AppServer.Call("SetTopRow", QueryDialog->GetTopRows());
        std::string adjusted = condition;
        // Queries from the dialog are adjusted; saved plans pass adjust = false and run as built.
        if (adjust)
            AdjustCondition(condition, adjusted);
        // Others may have attached files since the keys were read.
        if (AttachmentsOn)
            LoadAttachmentKeys();
        ApplyCondition(module->cdsMain, adjusted, order);
        // A query always ends in browse state, with record rights applied to its result.
        SetState(StateBrowse);
        ApplyRecordRights(module->cdsMain);
    } catch (const Exception& error) {
        Screen->SetCursor(crDefault);
        Variant text;
        ConvertUIText(error.Message(), text);
        MessageDlg(VarToStr(text), mtError, {mbOK});
        // The cursor is restored first, then the error text is shown converted for the UI,
        // followed by the broker's warning 000001.
        Broker->ShowMsg("W", "000001", {}, false);
        return false;
    }
    Screen->SetCursor(crDefault);
    return true;
}

bool TfrmSingle::QueryRecords() {
    if (!BaseModule() || !QueryDialog)
        return false;
    // System parameter SYS151 gives the row limit; a value that is not a number counts as 0.
    QueryDialog->SetTopRows(StrToIntDef(Broker->GetSysParam("SYS151"), 0));
    std::string condition, order;
    if (QueryDialog->Execute(condition, order))
        RunQuery(condition, order, true);
    // The browse page shows even when the dialog was cancelled, and the result is true in that
    // case too.
    ShowBrowsePage();
    return true;
}

bool TfrmSingle::RunSavedCondition(TMenuItem* item) {
    TdmBase* module = BaseModule();
    if (!module || !QueryDialog || !item || !module->cdsSaveCondition)
        return false;
    TClientDataSet* saved = module->cdsSaveCondition;
    Variant reverted;
    // Captions hold converted text; reverting gives back the stored NCONDITION name to compare
    // with.
    RevertUIText(item->Caption(), reverted);
    const std::string name = VarToStr(reverted);
    for (saved->First(); !saved->Eof(); saved->Next()) {
        if (saved->FieldByName("NCONDITION")->AsString() != name)
            continue;
        // When the data set has a CREATOR column, only the user's own plans match, since several
        // users may use the same name.
        if (TField* user = saved->FindField("CREATOR"); user && user->AsString() != Broker->UserID)
            continue;
        std::string condition, order;
        // The plan's page and condition text go into the query dialog, which then builds condition
        // and order; if either step fails, the result is false and no query runs.
        if (!QueryDialog->LoadPlan(saved->FieldByName("ActivePage")->AsInteger(),
                                   saved->FieldByName("VCONDITION")->AsString()) ||
            !QueryDialog->BuildCondition(condition, order))
            return false;
        // Saved plans run unadjusted.
        RunQuery(condition, order, false);
        ShowBrowsePage();
        return true;
    }
    // Without a matching row nothing runs.
    return false;
}

void TfrmSingle::SavedConditionClick(TObject* sender) {
    RunSavedCondition(dynamic_cast<TMenuItem*>(sender));
}

// ---- fields by table name -------------------------------------------------------------------

TField* TfrmSingle::FindMainField(const std::string& tableName, const std::string& fieldName) {
    TClientDataSet* header = Header();
    // Only the screen's header table, as M11_TABLE names it in the server data and compared
    // without case, is searched; any other table gives nullptr.
    if (!header || !SameText(tableName, Broker->ServerData.Values("M11_TABLE")))
        return nullptr;
    return header->FindField(fieldName);
}

TField* TfrmSingle::FindQualifiedField(const std::string& name) {
    std::size_t dot = name.find('.');
    // The name needs a dot with at least one character after it. The text before the dot is the
    // table name; the text after it, less its last character, is the field name.
    if (dot == std::string::npos || name.size() < dot + 2)
        return nullptr;
    std::string field = name.substr(dot + 1);
    field.pop_back();
    return FindMainField(name.substr(0, dot), field);
}

// ---- keys -----------------------------------------------------------------------------------

// Pages whose tab is hidden (the user-defined fields' page) are passed over, as a click on
// the tabs could not reach them either.
int TfrmSingle::ShownPageIndex(int from, int step) const {
    const int count = pgHead->PageCount();
    int index = from;
    for (int tried = 0; tried < count; ++tried) {
        // Adding count before the modulo keeps step -1 from going negative: with 4 pages, going
        // back from 0 gives 3 and going forward from 3 gives 0.
        index = (index + step + count) % count;
        if (pgHead->Pages(index)->TabVisible())
            return index;
    }
    // When no other page has a visible tab, the index stays as it was.
    return from;
}

void TfrmSingle::SingleFormKeyDown(TObject* sender, Word& key, TShiftState shift) {
    if (BaseModule() && pgHead && pgHead->PageCount() > 0) {
        const bool ctrl = shift.Contains(ssCtrl);
        // Ctrl+Shift+Tab and Ctrl+PgUp go back; Ctrl+Tab and Ctrl+PgDn go forward.
        const bool back =
            (key == VK_TAB && ctrl && shift.Contains(ssShift)) || (key == VK_PRIOR && ctrl);
        const bool forward = !back && ((key == VK_TAB && ctrl) || (key == VK_NEXT && ctrl));
        // A page control with no active page counts as being on page 0.
        const int index = std::max(0, pgHead->ActivePageIndex());
        if (back) {
            // While browsing, or on any page but 0, the screen steps back one shown page; going
            // back from page 0 while editing wraps to the last input page.
            if (ScreenState == StateBrowse || index != 0)
                SelectPage(pgHead->Pages(ShownPageIndex(index, -1)));
            else
                SelectPage(pgHead->Pages(LastInputPageIndex()));
            // Setting key to 0 marks the key as handled.
            key = 0;
            return;
        }
        if (forward) {
            TTabSheet* next = pgHead->Pages(ShownPageIndex(index, 1));
            // While editing, stepping forward never lands on the browse page; page 0 follows
            // instead.
            if (ScreenState != StateBrowse && next == tbsBrowse)
                next = pgHead->Pages(0);
            SelectPage(next);
            key = 0;
            return;
        }
        // Enter in the browse grid opens the current record on page 0.
        if (key == VK_RETURN && dynamic_cast<TDataGrid*>(ActiveControl()) &&
            pgHead->ActivePage() == tbsBrowse) {
            SelectPage(pgHead->Pages(0));
            key = 0;
            return;
        }
    }
    // All other keys go to the inherited handler.
    TfrmBase::FormKeyDown(sender, key, shift);
}

namespace {

bool IsNumberField(const TField* field) {
    // A null field gives ftUnknown and so false.
    switch (field ? field->DataType() : ftUnknown) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

/// The field a key typed into the control goes to: a data grid's selected field or a
/// data-aware control's field.
TField* TypingField(TWinControl* control) {
    // A grid gives its selected column's field and a bound control gives its own field; any other
    // control gives none.
    if (auto* grid = dynamic_cast<TDataGrid*>(control))
        return grid->SelectedField();
    if (auto* bound = dynamic_cast<TDataFieldBinding*>(control))
        return bound->Field();
    return nullptr;
}

/// Writes a calculator's answer into a field; a field edited as a percentage ("12.5%" while
/// its display text differs) takes the answer times 100.
void WriteCalcAnswer(TField* field, const std::string& answer) {
    const std::string editText = field->Text();
    // A field whose edit text is "12.5%" while it displays something else takes the answer "0.125"
    // as "12.5".
    if (!editText.empty() && editText.back() == '%' && editText != field->DisplayText())
        field->SetText(FloatToStr(StrToFloat(answer) * 100));
    else
        field->SetText(answer);
}

} // namespace

void TfrmSingle::CalcIntoControl(TWinControl* control) {
    try {
        auto* grid = dynamic_cast<TDataGrid*>(control);
        auto* dataEdit = dynamic_cast<TDBEdit*>(control);
        auto* edit = dynamic_cast<TCustomEdit*>(control);
        // Only grids and data edits have a field; a plain edit works on its text alone.
        TField* field = grid ? grid->SelectedField() : dataEdit ? dataEdit->Field() : nullptr;
        std::string text;
        // A grid in editor mode gives what is being typed, otherwise the field's text.
        if (grid)
            text = grid->EditorMode() ? grid->EditText() : field ? field->Text() : "";
        else if (control)
            text = control->Text();
        const std::string answer = Broker->GetCalcValue(text);
        // An empty answer leaves everything as it was.
        if (answer.empty())
            return;
        if (grid) {
            if (!field)
                return;
            // The in-place editor is closed before the field is written.
            grid->HideEditor();
            // A grid that takes input edits its record for the answer as it does for typing.
            if (!grid->ReadOnly() && field->DataSet()->State() == dsBrowse)
                field->DataSet()->Edit();
            WriteCalcAnswer(field, answer);
        } else if (dataEdit) {
            // A data edit without a field just takes the answer as text; a bound one writes only
            // when the field can change and the edit is writable and enabled.
            if (!field)
                dataEdit->SetText(answer);
            else if (field->CanModify() && !dataEdit->ReadOnly() && dataEdit->Enabled())
                WriteCalcAnswer(field, answer);
        } else if (edit) {
            edit->SetText(answer);
        }
    } catch (const Exception&) {
        // The calculator only helps with typing: a value the field refuses is not written.
    }
}

void TfrmSingle::btnCalcClick(TObject*) {
    CalcIntoControl(ActiveControl());
}

void TfrmSingle::SingleFormKeyPress(TObject* sender, char32_t& key) {
    TWinControl* active = ActiveControl();
    TClientDataSet* header = Header();
    // Arithmetic typed into a number opens the calculator on it instead.
    if ((key == U'+' || key == U'*' || key == U'/') && active && BaseModule() &&
        IsNumberField(TypingField(active))) {
        // The key is used up, and the calculator starts from the control's current text; '-' is
        // not among these keys, so minus signs can still be typed.
        key = 0;
        CalcIntoControl(active);
        return;
    }
    // Enter is handled here only while the header is being edited, and never in a memo.
    if (key == U'\r' && active && header && IsEditingState(header) &&
        !dynamic_cast<TMemo*>(active)) {
        const std::string name = active->Name();
        // Enter on the last input control of the last shown page saves the record.
        if (name == LastInputControl) {
            key = 0;
            SaveRecord();
            return;
        }
        if (std::find(PageLastControls.begin(), PageLastControls.end(), name) !=
                PageLastControls.end() &&
            pgHead) {
            key = 0;
            const int current = pgHead->ActivePageIndex();
            const int next = ShownPageIndex(current, 1);
            // The move only goes forward and never to the browse page: on the last shown page
            // ShownPageIndex wraps to a lower index, so nothing happens.
            if (next > current && pgHead->Pages(next) != tbsBrowse)
                SelectPage(pgHead->Pages(next));
            return;
        }
    }
    // The remaining keys go to TfrmRadical's key handler.
    TfrmRadical::FormKeyPress(sender, key);
}

// ---- tool bar and menus ---------------------------------------------------------------------

void TfrmSingle::btnOKClick(TObject*) {
    // Outside an edit the button does nothing.
    if (ScreenState != StateBrowse)
        SaveRecord();
}

void TfrmSingle::btnCancelClick(TObject*) {
    if (ScreenState != StateBrowse)
        CancelRecord(true);
}

void TfrmSingle::miPrintRecordsClick(TObject*) {
    PrintPreview = false;
    PrintRecords();
}

void TfrmSingle::miPreviewClick(TObject*) {
    PrintPreview = true;
    PrintRecords();
    // PrintPreview is reset afterwards, so later prints, such as start mode 5, go without a
    // preview unless they set it.
    PrintPreview = false;
}

void TfrmSingle::miTable2ExcelClick(TObject*) {
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->ExportToExcel(module->cdsMain, this, true);
}

void TfrmSingle::miTable2Excel2Click(TObject*) {
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->ExportToXLSFile(module->cdsMain, this, false);
}

void TfrmSingle::gdHeadDblClick(TObject*) {
    if (pgHead && pgHead->PageCount() > 0)
        SelectPage(pgHead->Pages(0));
}

void TfrmSingle::SingleFormClose(TObject* sender, TCloseAction& action) {
    FormClose(sender, action);
    // The result code is 1 for start modes 7 and 8 and 2 otherwise; it is set after the inherited
    // close handler has run.
    ResultCode = StartMode == 7 || StartMode == 8 ? 1 : 2;
}

// A save refused while closing (a check told the user why and aborted) keeps the screen
// open with the document, rather than the silent abort reaching the host.
void TfrmSingle::SingleFormCloseQuery(TObject* sender, bool& canClose) {
    try {
        FormCloseQuery(sender, canClose);
    } catch (const EAbort&) {
        canClose = false;
    }
}

void TfrmSingle::FocusIfPossible(TWinControl* control) {
    // Focus moves only on a visible screen to a control that can take it; a null control is
    // ignored.
    if (control && Visible() && control->CanFocus())
        FocusControl(control);
}

// ---- colour rules ---------------------------------------------------------------------------

void TfrmSingle::InstallColorHooks() {
    auto* single = dynamic_cast<TdmSingle*>(BaseModule());
    if (!single)
        return;
    // Colours count as on only while the setting holds and the colour components exist.
    single->ColorManageOn = [this] { return ColorManage && ColorComponents != nullptr; };
    single->RefreshColorData = [this](bool adding) {
        // A new record's colours come from its own colour data; otherwise the colour data is
        // opened again with the last query.
        if (adding)
            OpenColorDataForRecord();
        else
            OpenColorData(LastCondition, LastOrder);
    };
    single->ResetColorComponents = [this] {
        if (ColorComponents)
            ColorComponents->RestoreOriginalColors();
    };
    single->ApplyColors = [this](TDataSet* colours) {
        if (ColorComponents)
            ColorComponents->ApplyControlColors(colours);
    };
}

std::string TfrmSingle::LoadColorXml() {
    Variant rows;
    try {
        // Reads the program's colour definition, stored under its upper-case ID.
        Broker->CallCounter("SimpleSql",
                            VarArrayOf({"SELECT NH003 FROM $$ADMNH WHERE NH001 = " +
                                            QuotedStr(UpperCase(Broker->ProgramID)),
                                        "NH003", Broker->DBName, "N"}),
                            rows);
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-LoadColorXml", error.Message(), "D");
        return {};
    }
    // The result is empty when the query fails or gives no rows.
    if (!VarIsArray(rows) || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return {};
    const Variant& row = rows[VarArrayLowBound(rows, 1)];
    // The result is the first column of the first row, or the row itself when it is no array.
    return VarIsArray(row) ? VarToStr(row[VarArrayLowBound(row, 1)]) : VarToStr(row);
}

void TfrmSingle::SetupColorComponents(const std::string& colorXml) {
    // Any previous components are destroyed when they are replaced.
    ColorComponents = std::make_unique<TColorComponents>(this, "head", colorXml);
}

void TfrmSingle::PrepareColors() {
    // The components are built once per screen, at the first show with colours on and a module;
    // later shows reuse them.
    if (ColorManage && BaseModule() && !ColorComponents) {
        const std::string xml = LoadColorXml();
        try {
            SetupColorComponents(xml);
            BuildColorMenu();
        } catch (const Exception& error) {
            // An unreadable definition colours nothing; the user works on without colours,
            // and whoever keeps the rules learns of it from the log (once per site and text).
            ColorComponents.reset();
            // The set lives as long as the process, so the same path, program and text are logged
            // once even across screens.
            static std::set<std::string> reported;
            if (reported.insert(GetMarvestPath() + "\n" + Broker->ProgramID + "\n" + xml).second)
                WriteAlertLog("SingleCF-ColorRules",
                              error.Message() + " (" + Broker->ProgramID + "): " + xml, "D");
        }
    }
    // The colour query button needs colours on, built components, a visible query button and the
    // colour filter dialog.
    if (btnColorQuery)
        btnColorQuery->SetVisible(ColorManage && ColorComponents && btnQuery &&
                                  btnQuery->Visible() && ColorQBEForm);
    // The tool bar is arranged again after the visibility change, so no gap is left.
    ArrangeToolBar(ToolBar1);
}

void TfrmSingle::BuildColorMenu() {
    // Only the rules for the browse grid ("gdHead") give menu entries.
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    if (!rows || rows->Conditions.empty() || !pmColorCondition)
        return;
    while (pmColorCondition->Items()->Count() > 0)
        pmColorCondition->Items()->Items(0)->Free();
    // Owner drawing lets each entry show its rule's colours.
    pmColorCondition->SetOwnerDraw(true);
    for (std::size_t i = 0; i < rows->Conditions.size(); ++i) {
        auto* item = NewObject<TMenuItem>(this);
        item->SetName("mnuColor" + std::to_string(i));
        Variant caption;
        ConvertUIText(rows->Conditions[i].ConditionMsg, caption);
        item->SetCaption(VarToStr(caption));
        // The tag is the rule's index; drawing and selection find the rule again through it.
        item->SetTag(static_cast<int>(i));
        item->OnClick = [this](TObject* sender) { ColorMenuItemClick(sender); };
        item->OnDrawItem = [this](TObject* sender, TCanvas* canvas, TRect rect, bool selected) {
            DrawColorMenuItem(sender, canvas, rect, selected);
        };
        pmColorCondition->Items()->Add(item);
    }
    // The colour filter dialog is made once, from the rules present at that time.
    if (!ColorQBEForm)
        ColorQBEForm = CreateColorFilterDialog(this, rows->Conditions);
}

void TfrmSingle::DrawColorMenuItem(TObject* sender, TCanvas* canvas, TRect rect, bool selected) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    // A tag outside the range of the current rules draws nothing.
    if (!item || !canvas || !rows || item->Tag() < 0 ||
        item->Tag() >= static_cast<int>(rows->Conditions.size()))
        return;
    const TColorCondition& condition = rows->Conditions[static_cast<std::size_t>(item->Tag())];
    TColor background = clMenu, font = clBlack;
    // A colour text that does not read as a number falls back to the menu colour, and the font
    // colour to black.
    if (!ReadColorNumber(condition.ConditionBkColor, background))
        background = clMenu;
    if (!ReadColorNumber(condition.ConditionColorX, font))
        font = clBlack;
    canvas->Brush()->SetColor(selected ? clHighlight : background);
    canvas->FillRect(rect);
    canvas->Font()->SetColor(font);
    const std::string text = item->Caption();
    // The text is centred: in an item 100 pixels wide, a text 40 pixels wide starts 30 pixels in.
    canvas->TextOut(rect.Left + (rect.Width() - canvas->TextWidth(text)) / 2,
                    rect.Top + (rect.Height() - canvas->TextHeight(text)) / 2, text);
}

void TfrmSingle::ColorMenuItemClick(TObject* sender) {
    SelectColorCondition(dynamic_cast<TMenuItem*>(sender));
}

void TfrmSingle::SelectColorCondition(TMenuItem* item) {
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    if (!item || !rows)
        return;
    // Exactly one rule ends up selected, the one whose index equals the item's tag.
    for (std::size_t i = 0; i < rows->Conditions.size(); ++i)
        rows->Conditions[i].ConditionSelected = static_cast<int>(i) == item->Tag();
    ApplyColorFilter();
}

void TfrmSingle::btnColorQueryClick(TObject*) {
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    // Nothing changes when the dialog is cancelled.
    if (!ColorQBEForm || !rows || !ColorQBEForm->ExecuteColorFilter(ColorManage, rows->Conditions))
        return;
    // Unticking colour management in the dialog switches the colours off before the filter runs.
    if (!ColorQBEForm->chkColorManage->Checked())
        SwitchColorsOff();
    ApplyColorFilter();
}

void TfrmSingle::SwitchColorsOff() {
    if (ColorComponents)
        ColorComponents->RestoreOriginalColors();
    // Colours stay off for the rest of the screen's life, since PrepareColors shows the button
    // only while this flag is on.
    ColorManage = false;
    if (btnColorQuery)
        btnColorQuery->SetVisible(false);
    ArrangeToolBar(ToolBar1);
    if (gdHead)
        gdHead->Invalidate();
}

void TfrmSingle::ApplyColorFilter() {
    TdmBase* module = BaseModule();
    if (!module)
        return;
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    const std::string baseCondition = LastCondition;
    const std::string order = LastOrder;
    // The filter is built from the rules' selection on top of the last query's condition.
    const std::string filter = ColorFilterCondition(rows ? rows->Conditions : TColorConditions{},
                                                    baseCondition, Broker->DBName);
    Screen->SetCursor(crHourGlass);
    try {
        bool filtered = false;
        try {
            if (SQLType == 0 && module->AppServer.IsDispatch() && QueryDialog)
                module->AppServer.Call("SetTopRow", QueryDialog->GetTopRows());
            ApplyCondition(module->cdsMain, filter, order);
            // The filter counts as applied only if the header is open afterwards.
            filtered = module->cdsMain->Active();
        } catch (const Exception&) {
        }
        // The filter narrows the query; it never becomes the query the screen refreshes.
        LastCondition = baseCondition;
        if (!filtered) {
            std::string text;
            GetLangText("TfrmSingle", "sColorFilterFailed", text, true, "颜色筛选出错！！");
            ShowMsg("E", "000032", {text});
            // On failure the plain last query runs again, so the grid shows what it showed before
            // the filter.
            ApplyCondition(module->cdsMain, baseCondition, order);
            LastCondition = baseCondition;
        }
        SetState(StateBrowse);
    } catch (const Exception& error) {
        Screen->SetCursor(crDefault);
        Variant text;
        ConvertUIText(error.Message(), text);
        MessageDlg(VarToStr(text), mtError, {mbOK});
        Broker->ShowMsg("W", "000001", {}, false);
    }
    Screen->SetCursor(crDefault);
    // The screen ends on the browse page in every case.
    ShowBrowsePage();
}

Variant TfrmSingle::HeaderKeyValues(std::string& keyFields) const {
    keyFields.clear();
    std::vector<Variant> values;
    TdmBase* module = BaseModule();
    if (!module)
        return Variant();
    for (const std::string& name : SplitText(module->KeyFields, ',')) {
        if (name.empty())
            continue;
        // Names are joined with ';' for Lookup: keys "TA001,TA002" give "TA001;TA002" with both
        // values in an array.
        keyFields += (keyFields.empty() ? "" : ";") + name;
        values.emplace_back(module->cdsMain->FieldByName(name)->AsString());
    }
    // A single key gives its value alone rather than a one-element array.
    return values.size() == 1 ? values[0] : VarArrayOf(values);
}

void TfrmSingle::gdHeadCalcCellColors(TObject* sender, TField* field, TGridDrawState, bool,
                                      TFont* font, TBrush* brush) {
    TdmBase* module = BaseModule();
    // Cells are coloured only while browsing with colour management on and the components built.
    if (!ColorManage || !ColorComponents || !module || ScreenState != StateBrowse)
        return;
    TClientDataSet* colours = module->cdsMainColor;
    // Exceptions are swallowed, so painting a cell never raises.
    try {
        if (!colours->Active())
            return;
        // The colour data comes in packets; one more packet is read whenever it holds fewer rows
        // than the header.
        if (colours->RecordCount() < module->cdsMain->RecordCount())
            colours->GetNextPacket();
        std::string keyFields;
        Variant keys = HeaderKeyValues(keyFields);
        // The rule is chosen by the current header record's key values.
        ColorComponents->PaintGridCell(dynamic_cast<TControl*>(sender), field, brush, font, colours,
                                       keys, keyFields);
    } catch (const Exception&) {
    }
}

void TfrmSingle::ShowColorHint(int x, int y) {
    TdmBase* module = BaseModule();
    if (!gdHead || !ColorManage || !ColorComponents || !module || ScreenState != StateBrowse)
        return;
    TClientDataSet* colours = module->cdsMainColor;
    std::string message;
    try {
        int col = 0, row = 0;
        // A hint needs open colour data with a gdHead column, an open header and the mouse over a
        // cell.
        if (!colours->Active() || !colours->FindField("gdHead") || !module->cdsMain->Active() ||
            !gdHead->MouseToCell(x, y, col, row))
            return;
        // The rule of the record under the mouse, which need not be the current one.
        gdHead->ReadRowRecord(row, [&] {
            std::string keyFields;
            Variant keys = HeaderKeyValues(keyFields);
            // The gdHead column of the colour row for these keys holds the rule's attributes, and
            // its msg attribute is the hint.
            Variant text = colours->Lookup(keyFields, keys, "gdHead");
            if (VarIsNull(text) || !GetColorAttribute(VarToStr(text), "msg", message))
                message.clear();
        });
    } catch (const Exception&) {
        message.clear();
    }
    Variant shown;
    ConvertUIText(message, shown);
    // Without a message the hint is cleared and hints are switched off.
    gdHead->SetHint(message.empty() ? std::string() : VarToStr(shown));
    gdHead->SetShowHint(!message.empty());
}

// ---- options --------------------------------------------------------------------------------

void TfrmSingle::miOptionsClick(TObject*) {
    std::unique_ptr<TfrmOptions, TFreeObject> dialog(NewObject<TfrmOptions>(this));
    if (dialog->ShowModal() != mrOk)
        return;
    // KeepOnAdd and FocusPageOne take effect at once; SaveRecord, EditRecord, pgHeadChange and the
    // key handler read them.
    KeepOnAdd = dialog->chkKeepOnAdd->Checked();
    FocusPageOne = dialog->chkFocusPageOne->Checked();
    // Colours switched off go at once; switched on they come with the next start.
    if (ColorManage && !dialog->chkColorManage->Checked())
        SwitchColorsOff();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    module->MoneyFieldThousand = dialog->chkMoneyThousand->Checked();
    module->MoneyFieldAutoZero = dialog->chkMoneyAutoZero->Checked();
    module->QuantityFieldThousand = dialog->chkNumberThousand->Checked();
    module->QuantityFieldAutoZero = dialog->chkNumberAutoZero->Checked();
    // Detached and attached again, every grid and edit shows the numbers in the new form.
    for (int i = 0; i < module->ComponentCount(); ++i) {
        auto* source = dynamic_cast<TDataSource*>(module->Components(i));
        if (!source)
            continue;
        TDataSet* dataSet = source->DataSet();
        source->SetDataSet(nullptr);
        source->SetDataSet(dataSet);
    }
}

// ---- user-defined fields --------------------------------------------------------------------

namespace {

std::string UDFName(int number) {
    // At least two digits: 1 gives "UDF01" and 100 gives "UDF100".
    return Format("UDF%.2d", number);
}

/// An attribute of the layout document; the "not set" value counts as empty.
std::string LayoutText(const std::string& value) {
    return value == NotSetValue ? std::string() : value;
}

} // namespace

void TfrmSingle::SetupUDF() {
    TdmBase* module = BaseModule();
    if (!module)
        return;
    TClientDataSet* header = module->cdsMain;
    bool labelsRead = false;
    Variant labels;
    int found = 0;
    const std::string uiCodePage = GetUICodePage();
    // Code pages 936 and 950 take the label from the second column, all others from the third.
    const bool chinese = uiCodePage == "936" || uiCodePage == "950";
    // UDF01..UDF100 are tried, and a field is set up only when both the edit "ed" + name and the
    // header field exist.
    for (int i = 1; i <= 100; ++i) {
        const std::string name = UDFName(i);
        auto* edit = dynamic_cast<TKtDBEdit*>(FindComponent("ed" + name));
        TField* field = header->FindField(name);
        if (!edit || !field)
            continue;
        ++found;
        edit->SetDataSource(module->dsMain);
        edit->SetDataField(name);
        field->SetVisible(false);
        auto* combo = dynamic_cast<TKtDBComboBox*>(FindComponent("cbo" + name));
        if (combo) {
            combo->SetDataSource(module->dsMain);
            combo->SetDataField(name);
            // The combo is bound as well, but placed at left -1000.
            combo->SetLeft(-1000);
        }
        // The labels are read from the server once, at the first UDF found, for the table that
        // M11_TABLE names.
        if (!labelsRead) {
            labelsRead = true;
            Broker->QueryData("ADMMD", "03", VarArrayOf({Broker->ServerData.Values("M11_TABLE")}),
                              labels);
        }
        std::string label;
        if (VarIsArray(labels))
            for (int r = VarArrayLowBound(labels, 1); r <= VarArrayHighBound(labels, 1); ++r) {
                const Variant& row = labels[r];
                // A row needs at least three columns, with the first naming the field (trimmed, in
                // any case).
                if (VarIsArray(row) && VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) >= 2 &&
                    SameText(Trim(VarToStr(row[VarArrayLowBound(row, 1)])), name)) {
                    label = VarToStr(row[VarArrayLowBound(row, 1) + (chinese ? 1 : 2)]);
                    break;
                }
            }
        if (label.empty()) {
            std::string pattern;
            GetLangText("TfrmSingle", "sUdfFieldDisplay", pattern, true, "自定义项%d");
            // Without a label, the pattern takes the count of UDF fields found so far: the third
            // one found gets 3, whatever its number.
            label = Format(pattern, found);
        }
        field->SetDisplayLabel(label);
        edit->SetLabelCaption(label);
        if (combo)
            combo->SetLabelCaption(label);
    }
}

void TfrmSingle::SetUDFButtonHints() {
    TClientDataSet* header = Header();
    TMT_Doc* layout = GetLayoutDoc();
    if (!header)
        return;
    for (int i = 0; i < header->FieldCount(); ++i) {
        const std::string name = header->Fields()[i]->FieldName();
        // Only fields whose name starts with UDF, in any case, that have a button edit get a hint.
        if (!SameText(name.substr(0, 3), "UDF"))
            continue;
        auto* edit = dynamic_cast<TKtBtnDBEdit*>(FindComponent("ed" + name));
        if (!edit)
            continue;
        // The layout document's DataSource attribute picks the look-up: a query source gives the
        // query hint, while empty or "Custom" gives the phrase hint.
        const std::string source =
            layout ? LayoutText(layout->GetComponentValue(edit->Name(), "DataSource")) : "";
        std::string hint;
        if (!source.empty() && source != "Custom") {
            std::string pattern;
            GetLangText("TfrmSingle", "sQuery", pattern, true, "%s查询");
            hint = Format(pattern, edit->LabelCaption());
        } else {
            GetLangText("TfrmSingle", "sHINT_PHRASE", hint, true, "常用语查询");
        }
        edit->SetButtonHint(hint);
        // The control's hint names the F2 key; the button's hint does not.
        edit->SetHint("[F2]" + hint);
    }
}

void TfrmSingle::LookupF2(Word& key, TWinControl* control) {
    TfrmBase::LookupF2(key, control);
    // Controls whose name starts with edUDF, in any case, run the UDF look-up on the header after
    // the inherited look-up.
    if (control && SameText(control->Name().substr(0, 5), "edUDF"))
        LookupUDF(Header(), control);
}

void TfrmSingle::LookupUDF(TDataSet* dataSet, TWinControl* control) {
    if (!dataSet || !control)
        return;
    TMT_Doc* layout = GetLayoutDoc();
    // A control's attributes are read from the layout document by the control's name.
    RunUDFLookup(dataSet, dataSet->FindField(GetStrPropValue(control, "DataField")),
                 [&](const std::string& name) {
                     return layout ? LayoutText(layout->GetComponentValue(control->Name(), name))
                                   : std::string();
                 });
}

void TfrmSingle::LookupUDF(TDataSet* dataSet, TField* field, const std::string& gridName) {
    if (!dataSet || !field)
        return;
    TMT_Doc* layout = GetLayoutDoc();
    RunUDFLookup(dataSet, field, [&](const std::string& name) {
        // A grid field's attributes are read by the grid's name and the field's name.
        return layout ? LayoutText(layout->GetFieldValue(gridName, field->FieldName(), name))
                      : std::string();
    });
}

void TfrmSingle::RunUDFLookup(TDataSet* dataSet, TField* field,
                              const std::function<std::string(const std::string&)>& attribute) {
    if (!field)
        return;
    const std::string source = attribute("DataSource");
    std::string answerText;
    if (!source.empty() && source != "Custom") {
        const std::string fileID = attribute("RefFileID");
        // RefFileID is split at its first dash: "A-B" gives "A" and "B"; without a dash it gives
        // the whole text and an empty second part.
        const std::size_t dash = fileID.find('-');
        Variant codes;
        Broker->CheckValue("F2LINK", "01",
                           VarArrayOf({"1", fileID.substr(0, dash),
                                       dash == std::string::npos ? "" : fileID.substr(dash + 1)}),
                           codes);
        // The link check must give at least two codes, which become the window's first two
        // arguments; otherwise no window opens.
        if (!VarIsArray(codes) || VarArrayHighBound(codes, 1) - VarArrayLowBound(codes, 1) < 1)
            return;
        // There are ten condition slots, each an empty text by default.
        std::vector<Variant> conditions(10, Variant(std::string()));
        std::size_t position = 0;
        // RefCondID names header fields in order, and each fills the next slot; a field not found
        // leaves its slot empty, and names past the tenth are dropped.
        for (const std::string& name : SplitText(attribute("RefCondID"), ',')) {
            if (position >= conditions.size())
                break;
            if (TField* condition = dataSet->FindField(name))
                conditions[position] = condition->AsString();
            ++position;
        }
        Variant answer;
        const int low = VarArrayLowBound(codes, 1);
        Broker->OpenF2Window(VarToStr(codes[low]), VarToStr(codes[low + 1]),
                             VarArrayOf(std::move(conditions)), field->AsString(), false, false,
                             Handle(), attribute("F2Field"), attribute("F2FieldID"),
                             attribute("RefFieldID"), answer);
        // Only the first answered row is used, with its columns joined by commas: a row ("A01",
        // "Box") gives "A01,Box".
        if (VarIsArray(answer) && VarArrayHighBound(answer, 1) >= VarArrayLowBound(answer, 1)) {
            const Variant& row = answer[VarArrayLowBound(answer, 1)];
            if (VarIsArray(row))
                for (int c = VarArrayLowBound(row, 1); c <= VarArrayHighBound(row, 1); ++c)
                    answerText += (c > VarArrayLowBound(row, 1) ? "," : "") + VarToStr(row[c]);
        }
    } else {
        // Without a query source, the phrase look-up starts from the field's current text.
        answerText = Broker->GetPhrase(field->AsString());
    }
    // A chosen value the field cannot hold is refused whole, never cut to fit.
    if (!CheckUDFValueFits(field, answerText))
        return;
    // The data set goes into edit only once the value is known to fit.
    if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        dataSet->Edit();
    AssignFieldText(field, answerText, false);
}

bool TfrmSingle::CheckUDFValueFits(TField* field, const std::string& value) {
    if (FieldCanHold(field, value))
        return true;
    std::string pattern;
    GetLangText("TfrmSingle", "sUDFTooLong", pattern, true,
                "自定义栏位(%s)最多容纳%d个字节，所选的值太长，没有写入：%s");
    ShowMsg("E", "000032", {Format(pattern, field->DisplayLabel(), field->Size(), value)});
    return false;
}

TMT_Doc* TfrmSingle::DefaultsLayout() {
    TMT_Doc* layout = GetLayoutDoc();
    // The handler is installed on the first call; later calls find it already set.
    if (!layout->OnDefaultTooLong)
        layout->OnDefaultTooLong = [this](TField* field, const std::string& text) {
            CheckUDFValueFits(field, text);
        };
    return layout;
}

void TfrmSingle::LoadUDFRules(const std::string& program, const std::string& kind,
                              const std::string& filter, TUDFFields& rules) {
    // A related field is named by its table and field ("GMPTA.TA004"); header fields are
    // found by both parts.
    ::LoadUDFRules(*Broker, program, kind, filter, rules, [this](const std::string& name) {
        const std::size_t dot = name.find('.');
        // A name without a dot resolves to no field.
        return dot == std::string::npos ? nullptr
                                        : FindMainField(name.substr(0, dot), name.substr(dot + 1));
    });
}

void TfrmSingle::HookUDFRules(const std::string& program, const std::string& kind) {
    // The rules are replaced on each call.
    UDFRules = TUDFFields();
    LoadUDFRules(program, kind, UDFRulesWithRelated, UDFRules);
    std::vector<TField*> hooked;
    for (int r = 0; r < UDFRules.Count(); ++r) {
        TUDFRelatedFields& related = UDFRules.Items(r).RelatedFields;
        for (int i = 0; i < related.Count(); ++i) {
            TUDFRelatedField& item = related.Items(i);
            TField* field = item.Field;
            if (!field)
                continue;
            if (std::find(hooked.begin(), hooked.end(), field) != hooked.end()) {
                // Hooked by an earlier rule: its handler before the hook is the one to keep.
                for (int s = 0; s < r; ++s)
                    if (TUDFRelatedField* first =
                            UDFRules.Items(s).RelatedFields.FindByField(field))
                        item.SavedOnChange = first->SavedOnChange;
                // An already hooked field is not wrapped again; AssignUDFFields applies every rule
                // that names the field, so one wrapper serves them all.
                continue;
            }
            hooked.push_back(field);
            // SavedOnChange keeps the handler the field had before any hook.
            item.SavedOnChange = field->OnChange;
            TFieldNotifyEvent saved = field->OnChange;
            field->OnChange = [this, saved](TField* sender) {
                // The saved handler runs first, then the rules the field feeds.
                saved(sender);
                AssignUDFFields(sender);
            };
        }
    }
}

void TfrmSingle::FetchUDFData(const TUDFField& rule,
                              const std::vector<std::pair<std::string, std::string>>* values,
                              std::string& result) {
    // The result is empty when the server gives no row.
    result.clear();
    std::vector<Variant> texts;
    for (int i = 0; i < rule.RelatedFields.Count(); ++i) {
        const TUDFRelatedField& related = rule.RelatedFields.Items(i);
        std::string text;
        // A related field gives its own text. Without a field, the value whose name matches its
        // qualified name is used; otherwise the text is empty.
        if (related.Field) {
            text = related.Field->AsString();
        } else if (values) {
            for (const auto& [name, value] : *values)
                if (SameText(name, related.QualifiedName)) {
                    text = value;
                    break;
                }
        }
        texts.emplace_back(text);
    }
    Variant answer;
    // The rule's formula goes to the server's QueryUDFData with the texts as parameters, and the
    // first column of the first row is the result.
    Broker->CallCounter("QueryUDFData",
                        VarArrayOf({rule.Formula, "", Broker->DBName, "N", VarArrayOf(texts)}),
                        answer);
    if (!VarIsArray(answer) || VarArrayHighBound(answer, 1) < VarArrayLowBound(answer, 1))
        return;
    const Variant& row = answer[VarArrayLowBound(answer, 1)];
    if (VarIsArray(row) && VarArrayHighBound(row, 1) >= VarArrayLowBound(row, 1))
        result = VarToStr(row[VarArrayLowBound(row, 1)]);
}

bool TfrmSingle::WriteUDFValue(TField* target, const std::string& value) {
    // Never cut to fit: a value the field cannot hold whole is not written.
    if (!FieldCanHold(target, value))
        return false;
    try {
        AssignFieldText(target, value, false);
        return true;
    } catch (const EAbort&) {
        // EAbort passes on, since a check has already told the user and the whole action stops.
        throw;
    } catch (const Exception&) {
        return false;
    }
}

void TfrmSingle::FillUDFFromOther(const std::string& program, const std::string& kind,
                                  TDataSet* dataSet, const std::vector<std::string>& values) {
    if (!dataSet)
        return;
    std::vector<std::pair<std::string, std::string>> named;
    Variant rows;
    try {
        // The other program's rows give the names for the values: row i, in TJ004 order, pairs
        // with values[i].
        Broker->CallCounter(
            "SimpleSql",
            VarArrayOf({" SELECT TJ003,TJ005 FROM ADMTJ ADMTJ  WHERE TJ002 = " + QuotedStr(kind) +
                            " AND TJ001 = " + QuotedStr(program) + " ORDER BY TJ004",
                        "TJ003,TJ005", Broker->DBName, "N"}),
            rows);
    } catch (const Exception& error) {
        // A failed query is logged, and the rules still run without named values.
        WriteAlertLog("SingleCF-FillUDFFromOther", error.Message(), "D");
    }
    // The values come in the order of the rows (TJ004).
    if (VarIsArray(rows))
        for (int r = VarArrayLowBound(rows, 1), i = 0; r <= VarArrayHighBound(rows, 1); ++r, ++i) {
            std::vector<std::string> row;
            if (VarIsArray(rows[r]))
                for (int c = VarArrayLowBound(rows[r], 1); c <= VarArrayHighBound(rows[r], 1); ++c)
                    row.push_back(Trim(VarToStr(rows[r][c])));
            // A name is "other." followed by TJ003 and TJ005 run together; FetchUDFData matches it
            // against the rules' qualified names.
            if (row.size() >= 2 && i < static_cast<int>(values.size()))
                named.emplace_back("other." + row[0] + row[1], values[i]);
        }
    TUDFFields rules;
    LoadUDFRules(program, kind, UDFAllRules, rules);
    // Shared across the rules, so this pass shows at most one message.
    bool reported = false;
    // Rules whose target field is not in the data set are skipped.
    for (int r = 0; r < rules.Count(); ++r)
        if (TField* target = dataSet->FindField(rules.Items(r).FieldName))
            ApplyUDFRule(rules.Items(r), target, reported, &named);
}

void TfrmSingle::ApplyUDFRule(const TUDFField& rule, TField* target, bool& reported,
                              const std::vector<std::pair<std::string, std::string>>* values) {
    bool written = false;
    bool computed = false;
    std::string value;
    try {
        FetchUDFData(rule, values, value);
        // computed separates a value that came back but did not fit from a rule that failed before
        // giving a value.
        computed = true;
        written = target && WriteUDFValue(target, value);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        written = false;
    }
    // One message per pass: a rule that fails usually fails for every field it feeds.
    if (written || reported)
        return;
    reported = true;
    // A computed value too long for the field gets the size message; any other failure gets the
    // type message.
    if (computed && target && !FieldCanHold(target, value)) {
        CheckUDFValueFits(target, value);
        return;
    }
    std::string pattern;
    GetLangText("TfrmSingle", "sUDFError", pattern, true,
                "自定义栏位(%s)赋值错误，可能是类型不匹配！！");
    ShowMsg("E", "000032", {Format(pattern, target ? target->DisplayLabel() : rule.FieldName)});
}

void TfrmSingle::AssignUDFFields(TField* sender) {
    TClientDataSet* header = Header();
    // Only changes on the header run the rules, and only when rules have been hooked.
    if (!sender || sender->DataSet() != header || UDFRules.Empty())
        return;
    bool reported = false;
    for (int r = 0; r < UDFRules.Count(); ++r) {
        const TUDFField& rule = UDFRules.Items(r);
        // Each rule that names the changed field is applied to its own target field.
        if (rule.RelatedFields.FindByField(sender))
            ApplyUDFRule(rule, header->FindField(rule.FieldName), reported);
    }
}

// ---- data import ----------------------------------------------------------------------------

namespace {

bool IsWholeNumberField(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftLargeint || type == ftWord;
}

bool IsDecimalField(TFieldType type) {
    // ftBCD counts as a decimal here but not in IsNumberField.
    return type == ftFloat || type == ftCurrency || type == ftBCD;
}

} // namespace

void TfrmSingle::CheckImportValues(TDataSet* dataSet,
                                   const std::vector<std::pair<std::string, std::string>>& values,
                                   const std::string& where) {
    for (const auto& [name, text] : values) {
        TField* field = dataSet ? dataSet->FindField(name) : nullptr;
        // A field must exist, hold data rather than being calculated or looked up, and be
        // writable; otherwise the whole import is refused.
        if (!field || field->FieldKind() != fkData || field->ReadOnly())
            throw EDataImport(where + "的栏位" + name + "不能输入");
        const std::string value = Trim(text);
        const TFieldType type = field->DataType();
        // Empty numbers pass, and filled ones must read as a whole number or a decimal after
        // trimming.
        if (!value.empty() && IsWholeNumberField(type)) {
            std::int64_t number = 0;
            if (!TryStrToInt64(value, number))
                throw EDataImport(where + "的栏位" + name + "应为整数，却是\"" + text + "\"");
        } else if (!value.empty() && IsDecimalField(type)) {
            double number = 0;
            if (!TryStrToFloat(value, number))
                throw EDataImport(where + "的栏位" + name + "应为数字，却是\"" + text + "\"");
        } else if (type == ftString || type == ftWideString || type == ftFixedChar) {
            // A text must fit unchanged: if FitToField gives back anything else, it is too long
            // for the field's size.
            if (field->FitToField(text) != text)
                throw EDataImport(where + "的栏位" + name + "超过" + std::to_string(field->Size()) +
                                  "字节的长度");
        }
    }
}

bool TfrmSingle::ImportOne(const TImportDocument& document, int number) {
    // where names the document in the messages, counting from 1.
    const std::string where = "第" + std::to_string(number) + "个单据";
    TClientDataSet* header = Header();
    auto* body = dynamic_cast<TClientDataSet*>(
        BaseModule() ? BaseModule()->FindComponent("cdsBody1") : nullptr);
    std::string failedField;
    try {
        if (!AddRecord(true))
            throw EDataImport(where + "无法新增");
        for (const auto& [name, text] : document.Head) {
            // failedField holds the field being written, so an abort can name it.
            failedField = name;
            header->FieldByName(name)->SetText(text);
        }
        for (const TImportValues& line : document.Lines) {
            body->Append();
            for (const auto& [name, text] : line) {
                failedField = name;
                body->FieldByName(name)->SetText(text);
            }
            // Cleared before the post, so an abort in the line's check names no field.
            failedField.clear();
            body->Post();
        }
        failedField.clear();
        if (SaveRecord())
            return true;
        CodeMessageDlg(where + "保存失败，导入停止", mtError, {mbOK});
    } catch (const EAbort&) {
        // A check has told the user why.
        CodeMessageDlg(where + (failedField.empty() ? "" : "的栏位" + failedField) +
                           "未通过检查，导入停止",
                       mtError, {mbOK});
    } catch (const Exception& error) {
        CodeMessageDlg(where + "无法导入：" + error.Message(), mtError, {mbOK});
    }
    // A failure leaves no half-made record: an edit still open is cancelled without asking.
    if (ScreenState != StateBrowse)
        CancelRecord(false);
    return false;
}

int TfrmSingle::ImportDocument(const std::string& xmlText) {
    if (xmlText.empty())
        return 0;
    // No new record follows each save, and the screen closes once the show is over (see
    // AfterFormShow).
    KeepOnAdd = false;
    CloseAfterImport = true;
    TImportText text;
    try {
        // Every document is checked before any is written, so one bad value refuses the whole
        // import.
        text = ParseImportText(xmlText);
        TDataSet* body = BaseModule()
                             ? dynamic_cast<TDataSet*>(BaseModule()->FindComponent("cdsBody1"))
                             : nullptr;
        int number = 0;
        for (const TImportDocument& document : text.Documents) {
            const std::string where = "第" + std::to_string(++number) + "个单据";
            CheckImportValues(Header(), document.Head, where + "的表头");
            for (const TImportValues& line : document.Lines) {
                if (!body)
                    throw EDataImport(where + "有单身，本程序的单据没有单身");
                CheckImportValues(body, line, where + "的单身");
            }
        }
    } catch (const EDataImport& error) {
        CodeMessageDlg("导入被拒绝，没有保存任何单据：" + error.Message(), mtError, {mbOK});
        return 0;
    }
    int saved = 0;
    // Documents are saved in order and the first failure stops the import; the count saved is
    // returned, so three documents with the second failing give 1.
    for (const TImportDocument& document : text.Documents) {
        if (!ImportOne(document, saved + 1))
            break;
        ++saved;
    }
    return saved;
}

// ---- voucher formats ------------------------------------------------------------------------

void TfrmSingle::MenuItem1Click(TObject*) {
    // Items already present are reused, and only the default mark is refreshed.
    FillVoucherFormats(miVoucherFormats, false);
}

void TfrmSingle::popPrintPopup(TObject*) {
    FillVoucherFormats(miVoucherFormatsPrint, false);
}

void TfrmSingle::GetVoucherKey(std::string& value) {
    value.clear();
    TdmBase* module = BaseModule();
    TClientDataSet* header = Header();
    if (!module || !header || !header->Active())
        return;
    // The key is VoucherKeyField when set, otherwise the first key field.
    std::string name = VoucherKeyField;
    if (name.empty()) {
        std::vector<std::string> keys = SplitText(module->KeyFields, ',');
        name = keys.empty() ? "" : keys.front();
    }
    if (TField* field = header->FindField(name))
        value = field->AsString();
}

void TfrmSingle::GetDefaultVoucherFormat(const std::string& key, std::string& format) {
    // Defaults are stored in UserDef.ini by print program (in upper case) and key value.
    format = TUserDefIni().GetDefaultVoucherFormat(UpperCase(PrintProgram), key);
}

std::string TfrmSingle::ChosenVoucherFormat() {
    std::string key, format;
    GetVoucherKey(key);
    GetDefaultVoucherFormat(key, format);
    // The NoVoucherFormat marker means there is no default, so the result is empty.
    return SameText(format, NoVoucherFormat) ? "" : format;
}

void TfrmSingle::FillVoucherFormats(TMenuItem* menu, bool reload) {
    if (!menu)
        return;
    // Without reload an existing list is kept, and only the check marks follow the current
    // record's default.
    if (!reload && menu->Count() > 0) {
        MarkDefaultVoucherFormat(menu);
        return;
    }
    menu->Clear();
    Variant rows;
    try {
        // The pattern is the print program's code; it goes in quoted all the same.
        Broker->CallCounter(
            "SimpleSql",
            VarArrayOf({"select NT001,NT002 from WARRANT where UPPER(NT001) like " +
                            QuotedStr("%" + UpperCase(PrintProgram) + "%") + " order by NT002",
                        "NT001,NT002", Broker->DBName, "N"}),
            rows);
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-FillVoucherFormats", error.Message(), "D");
    }
    int added = 0;
    if (VarIsArray(rows))
        for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r) {
            if (!VarIsArray(rows[r]))
                continue;
            Variant caption;
            ConvertUIText(VarToStr(rows[r][VarArrayLowBound(rows[r], 1)]), caption);
            auto* item = NewObject<TMenuItem>(this);
            item->SetCaption(VarToStr(caption));
            item->SetRadioItem(true);
            item->SetChecked(false);
            item->SetEnabled(true);
            item->OnClick = [this](TObject* sender) { MenuItemVoucherFormatClick(sender); };
            menu->Add(item);
            ++added;
        }
    // With no format there is one disabled placeholder. It is no radio item, so
    // MarkDefaultVoucherFormat passes over it, and later opens keep it because the menu is no
    // longer empty.
    if (added == 0) {
        std::string text;
        GetLangText("TfrmSingle", "sNoVoucherFormat", text, true, "<无格式>");
        auto* item = NewObject<TMenuItem>(this);
        item->SetCaption(text);
        item->SetEnabled(false);
        menu->Add(item);
        return;
    }
    MarkDefaultVoucherFormat(menu);
}

void TfrmSingle::MarkDefaultVoucherFormat(TMenuItem* menu) {
    std::string key, format;
    GetVoucherKey(key);
    GetDefaultVoucherFormat(key, format);
    for (int i = 0; i < menu->Count(); ++i) {
        TMenuItem* item = menu->Items(i);
        // Only the radio item whose caption equals the default is checked; the NoVoucherFormat
        // marker checks none.
        if (item->RadioItem())
            item->SetChecked(!SameText(format, NoVoucherFormat) && item->Caption() == format);
    }
}

void TfrmSingle::MenuItemVoucherFormatClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item)
        return;
    std::string question;
    if (item->Checked()) {
        GetLangText("TfrmSingle", "sCancelDefaultFormat", question, true,
                    "是否要取消本机默认格式?");
    } else {
        std::string pattern;
        GetLangText("TfrmSingle", "sSetDefaultFormat", pattern, true,
                    "将格式[%s]设为本机默认格式?");
        question = Format(pattern, item->Caption());
    }
    // Message 100079 asks the question, and any answer but OK changes nothing.
    if (Broker->ShowMsg("W", "100079", {question}, false) != mrOk)
        return;
    // The check mark flips first, and the file then gets the new state.
    item->SetChecked(!item->Checked());
    std::string key;
    GetVoucherKey(key);
    try {
        TUserDefIni file;
        // Without a file name there is nowhere to store the default, so this counts as a failure.
        if (file.FileName().empty())
            throw Exception("no client folder for UserDef.ini");
        if (item->Checked())
            file.SetDefaultVoucherFormat(UpperCase(PrintProgram), key, item->Caption());
        else
            file.DeleteDefaultVoucherFormat(UpperCase(PrintProgram), key);
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-VoucherFormat", error.Message(), "D");
        // On failure the check mark flips back and the user is told.
        item->SetChecked(!item->Checked());
        std::string text;
        GetLangText("TfrmSingle", "sUpdError", text, true, "更新失败!");
        ShowMsg("E", "000032", {text});
        return;
    }
    // One default per key: the other items follow the file.
    if (TMenuItem* menu = item->Parent())
        MarkDefaultVoucherFormat(menu);
}

// ---- links ----------------------------------------------------------------------------------

namespace {

/// A column name as a link row may give it: letters, digits and '_', optionally after a table
/// name and a dot.
bool IsPlainColumnName(const std::string& name) {
    // At most 61 characters, with at most one dot that is neither first nor last and everything
    // else letters, digits or '_': "GMPTA.TA004" passes, "TA004 X" does not.
    if (name.empty() || name.size() > 61)
        return false;
    bool dot = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = name[i];
        if (c == '.' && !dot && i > 0 && i + 1 < name.size())
            dot = true;
        else if (!std::isalnum(c) && c != '_')
            return false;
    }
    return true;
}

std::vector<std::string> RowTexts(const Variant& row) {
    // Each column is trimmed; a row that is no array gives no texts.
    std::vector<std::string> texts;
    if (VarIsArray(row))
        for (int c = VarArrayLowBound(row, 1); c <= VarArrayHighBound(row, 1); ++c)
            texts.push_back(Trim(VarToStr(row[c])));
    return texts;
}

} // namespace

void TfrmSingle::LoadLinkFields() {
    // Both MR004 and MR005 of the program's link rows name link fields, and each name is kept
    // once, in upper case.
    LinkFields.clear();
    Variant rows;
    try {
        Broker->CallCounter("SimpleSql",
                            VarArrayOf({"SELECT MR004,MR005 FROM ADMMR WHERE MR001= " +
                                            QuotedStr(Broker->ProgramID),
                                        "MR004,MR005", Broker->DBName, "N"}),
                            rows);
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-LoadLinkFields", error.Message(), "D");
        // A failed query leaves no link fields.
        return;
    }
    if (!VarIsArray(rows))
        return;
    for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r)
        for (const std::string& name : RowTexts(rows[r])) {
            const std::string upper = UpperCase(name);
            if (!upper.empty() &&
                std::find(LinkFields.begin(), LinkFields.end(), upper) == LinkFields.end())
                LinkFields.push_back(upper);
        }
}

void TfrmSingle::ShowLinkHint(bool on) {
    if (!gdHead)
        return;
    if (on) {
        std::string hint;
        GetLangText("TfrmSingle", "sGridHint", hint, true, "按住CTRL并单击鼠标以跟踪链接");
        gdHead->SetHint(hint);
        gdHead->SetShowHint(true);
        // LinkHintShown lets gdHeadKeyDown show the hand cursor when Ctrl is pressed over a link.
        LinkHintShown = true;
        return;
    }
    // Turning the hint off also disarms the link.
    LinkHintShown = false;
    gdHead->SetHint("");
    gdHead->SetShowHint(false);
    gdHead->SetCursor(crDefault);
    LinkArmed = false;
}

void TfrmSingle::gdHeadMouseMove(TObject*, TShiftState shift, int x, int y) {
    // Links act only while browsing.
    if (ScreenState != StateBrowse || !gdHead)
        return;
    if (!shift.Contains(ssCtrl))
        gdHead->SetCursor(crDefault);
    int col = 0, row = 0;
    TField* field = nullptr;
    // Row 0 is the title row and is never a link.
    if (gdHead->MouseToCell(x, y, col, row) && row >= 1)
        field = gdHead->ColumnField(col);
    // A cell is a link when its value is not empty and its field is a link field.
    const bool link = field && !field->AsString().empty() &&
                      std::find(LinkFields.begin(), LinkFields.end(),
                                UpperCase(field->FieldName())) != LinkFields.end();
    if (!link) {
        // Without a link hint the row's colour rule may tell its message.
        ShowLinkHint(false);
        ShowColorHint(x, y);
        return;
    }
    ShowLinkHint(true);
    // The link is armed only while Ctrl is held, and the hand cursor shows it.
    LinkArmed = shift.Contains(ssCtrl);
    gdHead->SetCursor(LinkArmed ? crHandPoint : crDefault);
}

void TfrmSingle::gdHeadMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    // Only a left click on an armed link follows it; the link followed is the one for the grid's
    // selected field.
    if (button != mbLeft || !LinkArmed)
        return;
    LinkArmed = false;
    FollowLink(gdHead, Header());
    gdHead->SetCursor(crDefault);
}

void TfrmSingle::gdHeadKeyDown(TObject*, Word& key, TShiftState shift) {
    // Pressing Ctrl while a link hint is shown turns the cursor into a hand before the mouse
    // moves.
    if (ScreenState == StateBrowse && gdHead && key == VK_CONTROL && shift.Contains(ssCtrl) &&
        LinkHintShown)
        gdHead->SetCursor(crHandPoint);
}

void TfrmSingle::gdHeadKeyUp(TObject*, Word&, TShiftState) {
    // Releasing any key disarms the link.
    LinkArmed = false;
    if (gdHead)
        gdHead->SetCursor(crDefault);
}

std::string TfrmSingle::LinkCondition(const std::vector<std::string>& row, TDataSet* dataSet) {
    // row: MR002, MR003, MR004 .. MR011
    const std::string& s1 = row[2];
    // s1 and s2 (MR004, MR005) are the header fields whose values link, t1 and t2 (MR007, MR008)
    // the columns they are matched to, and joiner (MR009) the text between two values. With one
    // pair, t1 "TA001" and value "A01" give "TA001='A01'".
    const std::string& s2 = row[3];
    const std::string& t1 = row[5];
    const std::string& t2 = row[6];
    const std::string& joiner = row[7];
    auto text = [&](const std::string& name) {
        TField* field = name.empty() ? nullptr : dataSet->FindField(name);
        // A missing name or a field not found gives an empty value.
        return field ? field->AsString() : std::string();
    };
    const std::string v1 = text(s1);
    const std::string v2 = text(s2);
    auto blank = [](const std::string& v) { return Trim(v).empty(); };
    // The column names go into the condition unquoted, so a name that is not plain stops the link
    // and is logged.
    if (!IsPlainColumnName(t1) || (!t2.empty() && !IsPlainColumnName(t2))) {
        WriteAlertLog("SingleCF-FollowLink", "link target field is no plain name: " + t1 + " " + t2,
                      "D");
        return "";
    }
    // A link of one source field onto one target field (the second pair left empty).
    if (s2.empty() || t2.empty() || (SameText(s1, s2) && SameText(t1, t2)))
        return blank(v1) ? "" : t1 + "=" + QuotedStr(v1);
    if (!SameText(s1, s2)) {
        if (blank(v1) && blank(v2))
            return "";
        // Two sources onto two columns give "t1='v1' and t2='v2'"; onto one column the values are
        // joined into one quoted text, v1 + joiner + v2.
        if (!SameText(t1, t2))
            return t1 + "=" + QuotedStr(v1) + " and " + t2 + "=" + QuotedStr(v2);
        return t1 + "=" + QuotedStr(v1 + joiner + v2);
    }
    const bool kindZero = SQLType == 0;
    // With one source onto two columns, the value is split at the joiner, and each part is matched
    // against the start of its column.
    if (!joiner.empty()) {
        const std::size_t at = v1.find(joiner);
        const std::string a = v1.substr(0, at);
        const std::string b = at == std::string::npos ? "" : v1.substr(at + joiner.size());
        const std::size_t second = b.find(joiner);
        const std::string bItem = b.substr(0, second);
        if (blank(a) && blank(bItem))
            return "";
        // For kind 0, value "A01-0002" with joiner "-" gives
        // "SUBSTRING(T1,1,3)+'-'+SUBSTRING(T2,1,4)='A01-0002'". Other kinds join t1, the joiner
        // and t2 with ||, and any text after a second joiner is dropped.
        if (kindZero)
            return "SUBSTRING(" + t1 + ",1," + std::to_string(a.size()) + ")+" + QuotedStr(joiner) +
                   "+SUBSTRING(" + t2 + ",1," + std::to_string(bItem.size()) +
                   ")=" + QuotedStr(a + joiner + bItem);
        return t1 + "||" + QuotedStr(joiner) + "||" + t2 + "=" + QuotedStr(a + joiner + bItem);
    }
    if (blank(v1))
        return "";
    // Without a joiner, the two columns are concatenated and compared with the value's first 15
    // characters at most.
    return t1 + (kindZero ? "+" : "||") + t2 + "=" + QuotedStr(v1.substr(0, 15));
}

void TfrmSingle::FollowLink(TDataGrid* grid, TDataSet* dataSet) {
    if (!grid || !dataSet || !grid->SelectedField())
        return;
    TField* selected = grid->SelectedField();
    const std::string fieldName = selected->FieldName();
    // A blank cell follows nothing.
    if (Trim(selected->AsString()).empty())
        return;
    Screen->SetCursor(crHourGlass);
    std::string condition;
    std::string target;
    try {
        Variant rows;
        // The query gives the program's link rows whose source is the field in either column,
        // ordered by MR011; rows with fewer than ten columns are dropped.
        Broker->CallCounter(
            "SimpleSql",
            VarArrayOf({"SELECT * FROM ADMMR AS ADMMR  WHERE MR001=" +
                            QuotedStr(Broker->ProgramID) + " and (MR004=" + QuotedStr(fieldName) +
                            " or MR005=" + QuotedStr(fieldName) + ")  order by MR011",
                        "MR002,MR003,MR004,MR005,MR006,MR007,MR008,MR009,MR010,MR011",
                        Broker->DBName, "N"}),
            rows);
        std::vector<std::vector<std::string>> links;
        if (VarIsArray(rows))
            for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r) {
                std::vector<std::string> row = RowTexts(rows[r]);
                if (row.size() >= 10)
                    links.push_back(row);
            }
        // The first row decides. When its MR003 names a field, the row whose MR010 equals that
        // field's trimmed value is used instead, and no match means no link.
        const std::vector<std::string>* chosen = links.empty() ? nullptr : &links.front();
        if (chosen && !(*chosen)[1].empty()) {
            TField* discriminator = dataSet->FindField((*chosen)[1]);
            const std::string value = discriminator ? discriminator->AsString() : "";
            chosen = nullptr;
            for (const auto& row : links)
                if (!row[8].empty() && row[8] == Trim(value)) {
                    chosen = &row;
                    break;
                }
        }
        if (chosen) {
            condition = LinkCondition(*chosen, dataSet);
            // MR006 is the program the link opens.
            target = (*chosen)[4];
        }
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-FollowLink", error.Message(), "D");
    }
    Screen->SetCursor(crDefault);
    // The target program opens with the condition only when both are known.
    if (!condition.empty() && !target.empty())
        OpenProgram(target, condition);
}
