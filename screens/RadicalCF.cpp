/*
 * Base screen that makes its data module and broker at creation and, when no host loaded it,
 * starts itself stand-alone through StartProgram. StartProgram reads the start array (user,
 * company, database, host window, element 4), connects the broker, connects the data module's
 * server, turns the server's rights text into the RightsSet bits, then localizes the form and sets
 * its caption. F1 opens help, and F2, F3, F4 and F11, whether pressed or posted as messages, go to
 * the LookupF2 to LookupF11 hooks, whose versions here only focus the control. LookupMode is
 * shared state: window mode normally, record mode during GetBaseClassParam and replay mode during
 * SetReturn, reset by a scope guard each time. OpenLookupEx writes the rows chosen in the broker's
 * F2 window into the fields of the field's dataset.
 */
#include "screens/RadicalCF.h"

#include "data/RadicalCD.h"
#include "data/SocketConnection.h"
#include "platform/controls/AppDriver.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/MarvestINI.h"
#include "runtime/PropHelpers.h"
#include "screens/StandAloneLogin.h"

#include <cctype>

namespace {

/// A program of its own has no extension on Linux (".exe" elsewhere); a module is a ".so".
bool IsExecutableFile(const std::string& path) {
    // Taking the name first keeps a dot in a directory out of the test: "/opt/app/screen" gives ""
    // and counts as a program, "x.so" gives ".so" and does not.
    std::string ext = ExtractFileExt(ExtractFileName(path));
    return ext.empty() || SameText(ext, ".exe");
}

/// The module's file name as it would be spelt elsewhere: "libCLNI07C.so" -> "CLNI07C.so".
std::string WithoutLibraryPrefix(const std::string& name) {
    // The "lib" test is case-sensitive, so "LIBX.so" is returned unchanged; the size check keeps
    // substr(3) within the name.
    bool library =
        SameText(ExtractFileExt(name), ".so") && name.size() > 3 && name.compare(0, 3, "lib") == 0;
    return library ? name.substr(3) : name;
}

/// Element i of the start array; Empty past its end, so a short array never reads beyond it.
Variant StartElement(const Variant& params, int i) {
    if (!VarIsArray(params) || i > VarArrayHighBound(params, 1))
        return Variant();
    return params[i];
}

/// The n-th comma-separated element of a rights text; empty past the last one.
std::string RightsElement(const std::vector<std::string>& elements, std::size_t n) {
    return n < elements.size() ? elements[n] : std::string();
}

/// Character `position` (1-based) of an element equals `wanted`; a short element has none.
bool CharacterIs(const std::string& element, std::size_t position, char wanted) {
    return position >= 1 && position <= element.size() && element[position - 1] == wanted;
}

// Always returns at least one part: "" gives {""}, "a,,b" gives {"a","","b"} and a trailing comma
// gives a trailing empty part; at the last part comma is npos, and substr clamps the too-large
// length to the end of the text.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

constexpr std::uint64_t Bit(int n) {
    return std::uint64_t{1} << n;
}

// Both ends are included, so Bits(15, 29) sets 15 bits; first > last gives 0.
constexpr std::uint64_t Bits(int first, int last) {
    std::uint64_t set = 0;
    for (int n = first; n <= last; ++n)
        set |= Bit(n);
    return set;
}

// A null control gives false, because dynamic_cast of a null pointer yields null.
bool IsTextEdit(const TWinControl* control) {
    return dynamic_cast<const TCustomEdit*>(control) != nullptr;
}

} // namespace

// Describes the class to the runtime: the form file it loads and the methods it publishes by name,
// including the look-up entry points GetBaseClassParam and SetReturn next to the form events.
const TClassInfo& TfrmRadical::StaticClass() {
    return DescribeClass<TfrmRadical>([](TClassBuilder<TfrmRadical>& c) {
        c.FormFile("screens/RadicalCF.form");
        c.Method("FormCreate", &TfrmRadical::FormCreate);
        c.Method("FormShow", &TfrmRadical::FormShow);
        c.Method("FormPaint", &TfrmRadical::FormPaint);
        c.Method("FormResize", &TfrmRadical::FormResize);
        c.Method("FormClose", &TfrmRadical::FormClose);
        c.Method("FormKeyDown", &TfrmRadical::FormKeyDown);
        c.Method("FormKeyPress", &TfrmRadical::FormKeyPress);
        c.Method("GetBaseClassParam", &TfrmRadical::GetBaseClassParam);
        c.Method("SetReturn", &TfrmRadical::SetReturn);
    });
}
REGISTER_CLASS(TfrmRadical)

TfrmRadical::TfrmRadical(TComponent* owner) : TKTForm(owner) {}

// ---- creation and start ----------------------------------------------------------------------

void TfrmRadical::FormCreate(TObject* sender) {
    // The data module is made before anything else, so it exists when the stand-alone start below
    // reaches InitDataModule through StartProgram.
    CreateDataModule();
    TKTForm::FormCreate(sender);
    Broker = new TBrokers(this);
    TranslateOnShow = false;
    RightsSet = DefaultRightsSet;
    // 511 sets bits 0 to 8.
    FunctionMask = 511;
    StartCondition.clear();
    StartMode = 0;
    // This runs after Broker and the defaults above are set, because StartProgram uses both.
    if (!IsHosted())
        StartStandAlone();
    Application->SetHintPause(100);
    Application->SetHintHidePause(500000);
    // Every owned component that has an ImeName property gets it cleared.
    for (int i = 0; i < ComponentCount(); ++i)
        if (HasProperty(Components(i), "ImeName"))
            SetStrPropValue(Components(i), "ImeName", "");
    LookupMode = LookupModeWindow;
}

void TfrmRadical::CreateDataModule() {
    const TClassInfo* moduleClass = DataModuleClass();
    // Does nothing when no class is named or a module already exists, so a second call never makes
    // a second module.
    if (!moduleClass || DataModule)
        return;
    TComponent* created = moduleClass->Create(this);
    DataModule = dynamic_cast<TdmRadical*>(created);
    // An object of the wrong type is freed at once instead of being left among the form's
    // components, then the start fails with the exception.
    if (!DataModule) {
        created->Free();
        throw Exception("The data module class " + moduleClass->Name() + " is no TdmRadical");
    }
}

// Outside a host the screen plays its own host: it makes the host manager, connects it and
// starts with the fixed start array of a stand-alone run.
void TfrmRadical::StartStandAlone() {
    try {
        Variant manager = CreateOleObject(HostManagerProgID);
        SetHostManager(manager);
        manager.Call("Connect");
        // A refused start, like the exception below, sets CloseOnPaint, so the first paint closes
        // the form.
        CloseOnPaint = !StartProgram(
            VarArrayOf({StandAloneUserID, StandAloneCompanyID, StandAloneDatabase, 0, Variant()}));
    } catch (const Exception& error) {
        Application->MessageBox(error.Message(), "Error!!", MB_OK | MB_ICONERROR);
        CloseOnPaint = true;
    }
}

bool TfrmRadical::IsHosted() {
    // Once ProgramFile is known the answer comes from it: a name with no extension or ".exe" is a
    // program of its own, so not hosted.
    if (!ProgramFile.empty())
        return !IsExecutableFile(ProgramFile);
    std::string executable = GetModuleFileName();
    // An executable whose name contains CORVANE in any case counts as the host; ProgramFile then
    // stays empty and the test is repeated on the next call.
    if (UpperCase(ExtractFileName(executable)).find("CORVANE") != std::string::npos)
        return true;
    ProgramFile = executable;
    return false;
}

// Trace: "libCLNI07C.so" becomes "CLNI07C.so", end stops at the dot (7), the trailing "C" is
// dropped and "CLNI07" is returned; a name without digits gives "".
void TfrmRadical::GetProgramID(std::string& code) {
    code.clear();
    if (ProgramFile.empty())
        return;
    std::string name = WithoutLibraryPrefix(ExtractFileName(ProgramFile));
    std::size_t end = name.find('.');
    if (end == std::string::npos)
        end = name.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    code = UpperCase(name.substr(0, end));
}

bool TfrmRadical::StartProgram(const Variant& params) {
    Hide();
    if (!IsHosted()) {
        // Stand-alone, element 4 is an empty array (bounds 0..-1).
        StartParam4 = VarArrayCreate(0, -1);
    } else if (VarIsArray(params) && VarArrayHighBound(params, 1) > 3) {
        StartParam4 = params[4];
    } else {
        // Too short a start array: the user is told, and the screen closes itself once the
        // host's loop runs; the start goes on meanwhile.
        ShowMsg("E", "000038");
        PostMessage(Handle(), WM_CLOSE, 0, 0);
    }
    SetupScreen();

    // Missing elements come back as Empty from StartElement, so these become empty text instead of
    // failing.
    Broker->UserID = VarToStr(StartElement(params, 0));
    Broker->CompanyID = VarToStr(StartElement(params, 1));
    Broker->DBName = VarToStr(StartElement(params, 2));
    std::string programID;
    GetProgramID(programID);
    Broker->ProgramID = UpperCase(programID);
    Broker->ConnectComponents();
    Broker->LoadSysParams();

    InitDataModule();
    // Without its server the screen can neither show nor save a record; the user was told why
    // when the login was refused.
    if (DataModule && !DataModule->AppServer.IsDispatch())
        return false;
    LocalizeForm();
    LocalizeDataModule();

    // For a program name "Orders" and KTR002 "X" the caption is "Orders[X]".
    std::string caption = Broker->GetProgramName() + "[" + Broker->GetSysParam("KTR002") + "]";
    SetCaption(caption);
    if (GetSystemCodePage() == "950" && KtConverter)
        KtConverter->ConvertFormCaption(this);

    InitFieldDisplay();
    Variant window = StartElement(params, 3);
    // A missing or blank element gives 0, which RepaintHostWindow treats as no host window.
    HostWindow = window.IsBlank() ? 0 : static_cast<HWND>(window.AsInt64());
    std::string printProgram = Trim(Broker->GetPrintProgramID());
    // PrintProgram changes only when the broker names a non-blank print program.
    if (!printProgram.empty())
        PrintProgram = printProgram;
    QueryDBName = Broker->DBName;
    return true;
}

void TfrmRadical::SetupScreen() {
    TMarvestIniC settings;
    ProfilePath = settings.ProfilePath;
    IniFileName = settings.IniFileName;
    CreateGifBeforeSend = settings.CreateGifBeforeSendAX;
}

void TfrmRadical::InitDataModule() {
    // A SYS001 that is not an integer gives 1; LookupDate later passes DateOrder > 3 to the day
    // input.
    DateOrder = StrToIntDef(Broker->GetSysParam("SYS001"), 1);
    DateSeparator = Broker->GetSysParam("SYS002");
    if (!DataModule)
        return;
    DataModule->Broker = Broker;
    // When the server is not reached, the rights stay DefaultRightsSet from FormCreate and the
    // server data is not read.
    if (!DataModule->ConnectServer())
        return;
    Broker->UserGroup = Broker->ServerData.Values("USER_GROUP");
    ParseRights(Broker->ServerData.Values("POWER_DATA"), Broker->ServerData.Values("GROUP_LIST"),
                Broker->ServerData.Values("EX_POWER"));
    DataModule->DateOrder = DateOrder;
    DataModule->DateSeparator = DateSeparator;
    // A reply that is not an integer gives 0; larger values are cut to their low 8 bits by the
    // cast.
    SQLType = static_cast<std::uint8_t>(
        StrToIntDef(VarToStr(DataModule->AppServer.Call("WhatIs", "SQLTYPE")), 0));
}

// ---- rights ----------------------------------------------------------------------------------

void TfrmRadical::ParseRights(const std::string& powerData, const std::string& groupList,
                              const std::string& exPower) {
    // Bits 15 to 29 are the whole set for an empty rights text; a non-empty one replaces them
    // below.
    RightsSet = Bits(15, 29);
    GroupList = groupList;
    ExPower = exPower;
    if (powerData.empty()) {
        ShowMsg("E", "000004");
        return;
    }
    // A text with fewer than six elements answers only what it holds: a missing element, or
    // one too short for a position, gives no bit.
    std::vector<std::string> elements = SplitAtCommas(powerData);
    // Plain assignment, so bits 15 to 29 set above are dropped; element 0 is never read.
    RightsSet = Bits(0, 14) | Bit(RightsBit::Query);
    auto isYes = [](const std::string& e) { return e == "Y" || e == "y"; };
    if (isYes(RightsElement(elements, 1)))
        RightsSet |= Bit(30);
    if (isYes(RightsElement(elements, 2)))
        RightsSet |= Bit(RightsBit::RecordLevel);

    const std::string functions = RightsElement(elements, 3);
    struct Position {
        std::size_t Character;
        char Wanted;
        int RightBit;
    };
    // Character 7 gives GroupAFull for 'Y' or GroupARead for 'R', never both; position 1 is not
    // used. Trace: "aYYbbbR" sets Edit (2), Delete (3) and GroupARead (7); positions 8 to 12 lie
    // past its end and give nothing.
    const Position positions[] = {
        {7, 'Y', RightsBit::GroupAFull}, {8, 'Y', RightsBit::GroupBFull},
        {7, 'R', RightsBit::GroupARead}, {8, 'R', RightsBit::GroupBRead},
        {9, 'Y', RightsBit::Add},        {2, 'Y', RightsBit::Edit},
        {3, 'Y', RightsBit::Delete},     {4, 'Y', RightsBit::Approve},
        {5, 'Y', RightsBit::Unapprove},  {6, 'Y', RightsBit::Print},
        {10, 'Y', RightsBit::SignOff},   {11, 'Y', RightsBit::Pos11},
        {12, 'Y', RightsBit::Void},
    };
    for (const Position& p : positions)
        if (CharacterIs(functions, p.Character, p.Wanted))
            RightsSet |= Bit(p.RightBit);
    // The first seven characters of elements 4 and 5 map to seven bits in a row from OwnGroups and
    // OtherGroups; "NY" in element 4 sets OwnGroups + 1.
    for (std::size_t c = 1; c <= 7; ++c) {
        if (CharacterIs(RightsElement(elements, 4), c, 'Y'))
            RightsSet |= Bit(RightsBit::OwnGroups + static_cast<int>(c) - 1);
        if (CharacterIs(RightsElement(elements, 5), c, 'Y'))
            RightsSet |= Bit(RightsBit::OtherGroups + static_cast<int>(c) - 1);
    }
}

// ---- localisation and conversion -------------------------------------------------------------

void TfrmRadical::LocalizeForm() {
    // Code page conversion and translation come before the screen fonts are set to the converter's
    // kind.
    ConvertCodePage();
    TranslateSelf(true);
    int kind = GetUIConvertMode();
    TCodeConverter::SetFontForKind(kind, Screen->IconFont());
    TCodeConverter::SetFontForKind(kind, Screen->HintFont());
    TCodeConverter::SetFontForKind(kind, Screen->MenuFont());
    // The hint window takes the new font when hints are switched off and on again.
    Application->SetShowHint(false);
    Application->SetShowHint(true);
}

void TfrmRadical::LocalizeDataModule() {
    if (!DataModule)
        return;
    DataModule->LocalizeFields();
    TranslateModule(DataModule, true);
}

void TfrmRadical::ConvertText(int mode, const Variant& value, Variant& result) const {
    // Without a converter the value passes through unchanged.
    result = KtConverter ? KtConverter->ConvertVariant(mode, value) : value;
}

void TfrmRadical::ConvertDBText(const Variant& value, Variant& result) const {
    ConvertText(GetDBConvertMode(), value, result);
}

void TfrmRadical::ConvertUIText(const Variant& value, Variant& result) const {
    result = KtConverter ? KtConverter->ToScreen(value) : value;
}

void TfrmRadical::RevertUIText(const Variant& value, Variant& result) const {
    result = KtConverter ? KtConverter->FromScreen(value) : value;
}

int TfrmRadical::ShowMsg(const std::string& kind, const std::string& code,
                         const std::vector<FormatArg>& args) {
    return Broker->ShowMsg(kind, code, args, false);
}

// ---- data sources, programs, tool bars -------------------------------------------------------

void TfrmRadical::BindDataSource(TDataSource* source) {
    // A component is rebound only when its DataSource is another object with the same Name as
    // source; others, and a null source, are left alone.
    if (!source)
        return;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        if (PropType(component, "DataSource") != tkClass)
            continue;
        auto* current = dynamic_cast<TDataSource*>(GetObjectPropByName(component, "DataSource"));
        if (current && current != source && current->Name() == source->Name())
            SetObjectProp(component, "DataSource", source);
    }
}

void TfrmRadical::OpenProgram(const std::string& programID, const std::string& param) {
    Variant result;
    // The program's result is not used.
    Broker->RunProgram(programID, param, true, result, VarArrayOf({0, 0, Variant()}));
}

void TfrmRadical::GetProgramCaption(const std::string& programID, std::string& caption) {
    caption = Broker->GetProgramTitle(programID);
}

void TfrmRadical::ArrangeToolBar(TToolBar* toolBar) {
    if (!toolBar)
        return;
    // Visible buttons are packed from 0 in button order: widths 23 and 23 give lefts 0 and 23;
    // hidden buttons keep their Left.
    int left = 0;
    for (int i = 0; i < toolBar->ButtonCount(); ++i) {
        TToolButton* button = toolBar->Buttons(i);
        if (!button->Visible())
            continue;
        button->SetLeft(left);
        left += button->Width();
    }
}

// ---- keys, messages, show, paint, close ------------------------------------------------------

bool TfrmRadical::IsInGrid(const TControl* control) {
    // The control itself and each ancestor are checked; any data grid or string grid gives true.
    for (const TControl* c = control; c; c = c->Parent())
        if (dynamic_cast<const TDataGrid*>(c) || dynamic_cast<const TStringGrid*>(c))
            return true;
    return false;
}

void TfrmRadical::FocusLookupControl(TWinControl* control) {
    if (!control || !control->CanFocus())
        return;
    // A control inside a grid is not focused, nor one on another form or while this form is
    // hidden.
    if (control->Parent() && IsInGrid(control->Parent()))
        return;
    if (GetParentForm(control) == this && Visible())
        FocusControl(control);
}

// These hooks only focus the control here; the key is not read.
void TfrmRadical::LookupF2(Word&, TWinControl* control) {
    FocusLookupControl(control);
}

void TfrmRadical::LookupF3(Word&, TWinControl* control) {
    FocusLookupControl(control);
}

void TfrmRadical::LookupF4(Word&, TWinControl* control) {
    FocusLookupControl(control);
}

void TfrmRadical::LookupF11(Word&, TWinControl* control) {
    FocusLookupControl(control);
}

void TfrmRadical::FormKeyDown(TObject*, Word& key, TShiftState shift) {
    TWinControl* active = ActiveControl();
    switch (key) {
    case VK_F1:
        ShowHelp();
        return;
    case VK_F2:
        // F2, here and in WndProc, resets LookupMode to window mode before the hook; the other
        // keys leave the mode as it is.
        LookupMode = LookupModeWindow;
        LookupF2(key, active);
        return;
    case VK_F3:
        LookupF3(key, active);
        return;
    case VK_F4:
        LookupF4(key, active);
        return;
    case VK_F11:
        LookupF11(key, active);
        return;
    default:
        break;
    }
    // Only Ctrl+Alt+V with no other shift key opens the properties of ProgramFile.
    if (key == 'V' && shift == TShiftState{ssCtrl, ssAlt})
        ShellExecute(0, "properties", ProgramFile, "", "", 1);
}

void TfrmRadical::FormKeyPress(TObject*, char32_t& key) {
    // Enter moves to the next control like Tab, except inside a grid, where the grid gets it; key
    // is set to 0 so the control never receives the Enter.
    if (key != U'\r')
        return;
    TWinControl* active = ActiveControl();
    if (active && IsInGrid(active))
        return;
    key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmRadical::WndProc(TMessage& message) {
    // For the look-up messages LParam carries the control; for other messages the cast value is
    // not used.
    auto* control = reinterpret_cast<TWinControl*>(message.LParam);
    switch (message.Msg) {
    case WM_LOOKUP_F2: {
        Word key = VK_F2;
        LookupMode = LookupModeWindow;
        LookupF2(key, control);
        return;
    }
    case WM_LOOKUP_F3: {
        Word key = VK_F3;
        LookupF3(key, control);
        return;
    }
    case WM_LOOKUP_F4: {
        Word key = VK_F4;
        LookupF4(key, control);
        return;
    }
    case WM_LOOKUP_F11: {
        Word key = VK_F11;
        LookupF11(key, control);
        return;
    }
    default:
        break;
    }
    // Look-up messages stop above; all others go to the base, and after a move the host window is
    // repainted.
    TKTForm::WndProc(message);
    if (message.Msg == WM_MOVE)
        RepaintHostWindow();
}

void TfrmRadical::RepaintHostWindow() {
    if (HostWindow != 0 && IsWindow(HostWindow))
        SendMessage(HostWindow, WM_PAINT, 0, 0);
}

void TfrmRadical::FormShow(TObject* sender) {
    TKTForm::FormShow(sender);
    // A minimized form is restored before AfterFormShow runs.
    if (WindowState() == wsMinimized)
        SetWindowState(wsNormal);
    AfterFormShow();
    BringToFront();
}

void TfrmRadical::FormPaint(TObject*) {
    if (CloseOnPaint)
        Close();
}

void TfrmRadical::FormResize(TObject*) {
    RepaintHostWindow();
}

void TfrmRadical::FormClose(TObject*, TCloseAction&) {
    // Both connections are closed on close, each only when present and connected; with no data
    // module nothing is done.
    if (!DataModule)
        return;
    if (DataModule->MIDAS && DataModule->MIDAS->Connected())
        DataModule->MIDAS->SetConnected(false);
    if (DataModule->scLookUpData && DataModule->scLookUpData->Connected())
        DataModule->scLookUpData->SetConnected(false);
}

// ---- help ------------------------------------------------------------------------------------

void TfrmRadical::ShowHelp() {
    // The fourth character picks the topic prefix. Trace: "ABCI12" gives "1" + "1" + "12" =
    // "1112", "ABCA05" gives "6405"; any other kind shows no help.
    const std::string program = Broker->ProgramID;
    if (program.size() < 4)
        return;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(program[3])));
    std::string code;
    if (kind == 'I' || kind == 'Q')
        code = "1";
    else if (kind == 'A')
        code = "6";
    else if (kind == 'M')
        code = "8";
    else
        return;
    code += kind == 'I' ? "1" : "4";
    code += program.substr(program.size() - 2);
    std::string topic;
    GetHelpTopic(code, topic);
    if (HostManager().IsDispatch())
        HostManager().Call("CallHelp", VarArrayOf({program.substr(0, 3), topic}));
}

void TfrmRadical::GetHelpTopic(const std::string& prefix, std::string& topic) {
    // Default "11120000" for prefix "1112"; a control's own HelpContext replaces the whole topic,
    // prefix included.
    topic = prefix + "0000";
    TWinControl* control = ActiveControl();
    if (!Active() || !control)
        return;
    if (control->HelpContext() != 0) {
        topic = std::to_string(control->HelpContext());
        return;
    }
    // A field name with a digit at index 2 and at least 5 characters adds three characters: prefix
    // "1112", kind "2" and "AB045X" give "11122045".
    auto fieldTopic = [&](const std::string& kind, const std::string& fieldName) {
        if (fieldName.size() >= 5 && std::isdigit(static_cast<unsigned char>(fieldName[2])))
            topic = prefix + kind + fieldName.substr(2, 3);
    };
    // In a grid only a data grid's selected field picks the topic; a string grid keeps the
    // default.
    if (IsInGrid(control)) {
        for (TControl* c = control; c; c = c->Parent())
            if (auto* grid = dynamic_cast<TDataGrid*>(c)) {
                if (TField* field = grid->SelectedField())
                    fieldTopic("2", field->FieldName());
                return;
            }
        return;
    }
    if (!HasProperty(control, "DataField"))
        return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectPropByName(control, "DataSource"));
    if (source && source->DataSet() && source->DataSet()->Name() == "cdsMain")
        fieldTopic("1", GetStrPropValue(control, "DataField"));
}

// ---- look-ups --------------------------------------------------------------------------------

void TfrmRadical::GetBaseClassParam(TObject* child, TInteraParam& param) {
    // LookupParams is cleared first, so whatever LookupF2 leaves in it, Unassigned from the hook
    // here, goes to SetFF2OpenParam; the guard restores window mode on return or exception.
    LookupMode = LookupModeRecord;
    LookupParams = Unassigned();
    struct Reset {
        std::uint8_t& Mode;
        ~Reset() { Mode = LookupModeWindow; }
    } reset{LookupMode};
    Word key = VK_F2;
    LookupF2(key, dynamic_cast<TWinControl*>(child));
    param.SetFF2OpenParam(LookupParams);
    param.DateSeparator = DateSeparator;
    param.DateOrder = DateOrder;
    param.FieldGroupAVisible = HasRight(RightsBit::GroupAFull) || HasRight(RightsBit::GroupARead);
    param.FieldGroupBVisible = HasRight(RightsBit::GroupBFull) || HasRight(RightsBit::GroupBRead);
    param.FastInput = FastInput;
    // Both callbacks convert in place and call back into this form through the captured this.
    param.ConvertUI = [this](Variant& value) { ConvertUIText(Variant(value), value); };
    param.ConvertDB = [this](Variant& value) { ConvertDBText(Variant(value), value); };
    param.Caption = Caption();
    param.UICodePage = GetUICodePage();
}

void TfrmRadical::SetReturn(TObject* child, const TInteraReturn& rec) {
    // LookupF2 runs again with the chosen value in LookupResult, in replay mode until the guard
    // resets it.
    LookupMode = LookupModeReplay;
    LookupResult = rec.Value;
    struct Reset {
        std::uint8_t& Mode;
        ~Reset() { Mode = LookupModeWindow; }
    } reset{LookupMode};
    Word key = VK_F2;
    LookupF2(key, dynamic_cast<TWinControl*>(child));
}

void TfrmRadical::OpenLookup(TField* field, const std::string& tableCode, const Variant& params,
                             const std::string& functionCode) {
    // The field's own name is the whole field list, so the first column of each row goes into that
    // field.
    OpenLookupEx(field, field ? field->FieldName() : std::string(), false, false, params,
                 functionCode, tableCode);
}

void TfrmRadical::OpenLookupEx(TField* field, const std::string& fieldList, bool option9,
                               bool option3, const Variant& params, const std::string& functionCode,
                               const std::string& tableCode) {
    try {
        TWinControl* active = ActiveControl();
        TWinControl* editToFill = IsTextEdit(active) ? active : nullptr;
        std::string current;
        if (field && editToFill) {
            current = editToFill->Text();
            // Commas are removed from a float field's text: "1,234.5" is sent as "1234.5".
            if (field->DataType() == ftFloat)
                current = StringReplace(current, ",", "", rfReplaceAll);
        } else if (field) {
            current = field->Text();
        }
        Variant answer;
        Broker->OpenF2Window(tableCode, functionCode, params, current, option3, option9, Handle(),
                             "", "", "", answer);
        // With no array answer, or no field, nothing is written.
        if (!VarIsArray(answer) || !field)
            return;
        const VariantArray& rows = answer.Array();
        TDataSet* dataSet = field->DataSet();
        for (int r = 0; r < rows.Count(); ++r) {
            WriteLookupRow(field, fieldList, rows.At(rows.LowBound() + r), editToFill);
            // With one row the current record is filled but not posted; with n > 1 rows each is
            // posted and followed by an Append, so n records are posted and a new record is left
            // open.
            if (rows.Count() > 1) {
                dataSet->Post();
                dataSet->Append();
            }
        }
    } catch (const Exception& error) {
        // Logged, then rethrown, so the caller still gets the exception.
        WriteAlertLog("Class RadicalCF-461", error.Message(), "D");
        throw;
    }
}

void TfrmRadical::WriteLookupRow(TField* field, const std::string& fieldList, const Variant& row,
                                 TWinControl*& editToFill) {
    if (!VarIsArray(row))
        return;
    const VariantArray& columns = row.Array();
    std::vector<std::string> names = SplitAtCommas(fieldList);
    // Names and columns pair by position up to the shorter list; a name with no field skips its
    // column.
    for (std::size_t i = 0; i < names.size() && static_cast<int>(i) < columns.Count(); ++i) {
        TField* target = field->DataSet()->FindField(Trim(names[i]));
        if (!target)
            continue;
        std::string value = VarToStr(columns.At(columns.LowBound() + static_cast<int>(i)));
        // The edit the user looked up from shows the value at once (only the first field).
        if (editToFill) {
            if (auto* edit = dynamic_cast<TCustomEdit*>(editToFill)) {
                edit->SetText(value);
                edit->SelectAll();
            }
            // editToFill is passed by reference, so clearing it here keeps later fields and rows
            // out of the edit.
            editToFill = nullptr;
        }
        AssignFieldText(target, value, false);
    }
}

void TfrmRadical::LookupDate(TField* field) {
    if (!field)
        return;
    // Starts from today, unless a date field holds a nonzero date or a text field holds a valid
    // YMD text; an empty answer leaves the field alone.
    double start = Date();
    if (field->DataType() == ftDate || field->DataType() == ftDateTime) {
        if (!field->IsNull() && field->AsDateTime() != 0)
            start = field->AsDateTime();
    } else if (!field->IsNull() && !field->AsString().empty()) {
        if (IsValidYMD(field->AsString()))
            start = YMDToDate(field->AsString());
    }
    std::string answer = Broker->InputDay(DateOrder > 3, FormatDateTime("yyyymmdd", start));
    if (!answer.empty())
        field->SetText(answer);
}

void TfrmRadical::LookupPhrase(TField* field) {
    if (!field)
        return;
    // The field's current text is passed in; an empty answer changes nothing.
    std::string answer = Broker->GetPhrase(field->AsString());
    if (answer.empty())
        return;
    // A phrase the field cannot hold is refused whole, never cut to fit.
    if (!FieldCanHold(field, answer)) {
        ShowMsg("E", "000032", {FieldTooLongMessage(field, answer)});
        return;
    }
    AssignFieldText(field, answer, false);
}
