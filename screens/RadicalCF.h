#pragma once
// TfrmRadical, the root of the screen ladder: every document screen of the module derives
// from it. The module's controller creates the registered screen class, hands it the module's
// file name, narrows its function mask, sets its start mode and parameters, and starts it
// with the host's start array; the screen hands back a result code and return data.
//
// The screen owns its broker (the door to the host and the servers) and its data module (the
// class DataModuleClass names, made when the screen is created). StartProgram runs the start
// in a fixed order: identity, host objects, program definition, system parameters, data
// module connection, rights, conversion and translation, caption, field display.
//
// An heir whose form file binds its own OnCreate, OnShow, OnClose, OnKeyDown or OnKeyPress
// handler calls the handler of this class first (the broker is made in FormCreate).
//
// Hooks for the heirs (each calls the inherited operation first): LookupF2..LookupF11 decide
// per control what a look-up key opens; AfterFormShow runs at every show; InitDataModule,
// SetupScreen, InitFieldDisplay and LoadLayout are steps of the start; UpdateButtons refreshes
// the commands after every change; DataModuleClass names the screen's data module.
#include "broker/Brokers.h"
#include "platform/controls/InteraParam.h"
#include "platform/controls/Messages.h"
#include "screens/KTForm.h"

#include <cstdint>
#include <string>

class TdmRadical;
class TDataSource;
class TField;
class TToolBar;

/// The ProgID of the host manager a screen creates itself when it runs stand-alone.
inline constexpr const char* HostManagerProgID = "CorvaneWorkCenter.Manager";

/// The identity a screen runs under, as the broker holds it once the screen started.
struct TScreenSession {
    std::string UserID;
    std::string CompanyID;
    std::string DBName;
    std::string ProgramID;
    /// The program's display name from its program definition; empty until it is loaded.
    std::string ProgramName;
};

/// The rights set before any rights are parsed: bits 0..14 and 22..59.
inline constexpr std::uint64_t DefaultRightsSet = 0x0FFFFFFFFFC07FFFULL;

/// Bits of the rights set (see ParseRights).
namespace RightsBit {
inline constexpr int RecordLevel = 31;
inline constexpr int GroupAFull = 32;
inline constexpr int GroupBFull = 33;
inline constexpr int GroupARead = 34;
inline constexpr int GroupBRead = 35;
inline constexpr int Add = 36;
inline constexpr int Query = 37;
inline constexpr int Edit = 38;
inline constexpr int Delete = 39;
inline constexpr int Approve = 40;
inline constexpr int Unapprove = 41;
inline constexpr int Print = 42;
inline constexpr int SignOff = 43;
inline constexpr int Pos11 = 44;
inline constexpr int Void = 45;
/// The record-level rights of the user's groups start here (+1 edit ... +6 void), and of
/// the other groups seven bits later.
inline constexpr int OwnGroups = 46;
inline constexpr int OtherGroups = 53;
} // namespace RightsBit

/// The user messages a control sends its screen, with the control in LParam.
inline constexpr UINT WM_LOOKUP_F2 = WM_USER + 10;
inline constexpr UINT WM_LOOKUP_F3 = WM_USER + 11;
inline constexpr UINT WM_LOOKUP_F4 = WM_USER + 12;
inline constexpr UINT WM_LOOKUP_F11 = WM_USER + 13;

class TfrmRadical : public TKTForm, public IBrokerScreen {
    DECLARE_CLASS(TfrmRadical, TKTForm)
    explicit TfrmRadical(TComponent* owner);

    /// The screen's data module; nullptr in a bare screen.
    TdmRadical* DataModule = nullptr;
    /// The screen's broker, made at creation.
    TBrokers* Broker = nullptr;

    /// Date order kind 1..5 (system parameter SYS001) and separator (SYS002).
    int DateOrder = 1;
    std::string DateSeparator;
    /// The user's rights for this program, bits 0..63 (see ParseRights).
    std::uint64_t RightsSet = DefaultRightsSet;
    /// Functions the host allows: bit 0 add, 1 edit, 2 query, 3 delete, 4 print, 5 approve,
    /// 6 unapprove, 7 void; all nine low bits at creation, cleared bit by bit by the controller.
    std::uint16_t FunctionMask = 511;
    /// The database kind the application server reports.
    std::uint8_t SQLType = 0;
    /// Start mode set by the controller: 0 normal, 1..11 as the host asked.
    std::uint8_t StartMode = 0;
    /// Parameter of start modes 7, 8 and 9.
    Variant ModeParam;
    /// Query condition and value the host hands over, run once the screen is shown.
    std::string StartCondition;
    Variant StartValue;
    /// Element 4 of the start array; an empty array when the screen runs stand-alone.
    Variant StartParam4;
    /// Element 3 of the start array: the host's frame window, repainted when the screen moves.
    HWND HostWindow = 0;
    /// GROUP_LIST and EX_POWER of the server data.
    std::string GroupList;
    std::string ExPower;
    /// The program that prints this program's documents.
    std::string PrintProgram;
    /// The module's file, or the executable's when the screen runs stand-alone.
    std::string ProgramFile;
    /// From the client settings, copied by SetupScreen.
    std::string ProfilePath;
    std::string IniFileName;
    std::string CreateGifBeforeSend;
    /// The database name the query dialog's SQL texts use.
    std::string QueryDBName;
    /// LookupModeWindow, LookupModeRecord (GetBaseClassParam) or LookupModeReplay (SetReturn).
    std::uint8_t LookupMode = LookupModeWindow;
    /// The user's fuzzy-input setting, handed to the look-up combo box.
    bool FastInput = false;
    /// What the host reads when the screen is destroyed.
    int ResultCode = 0;
    Variant ReturnData;
    /// A text for the host; the screens of this module leave it empty.
    std::string ScreenText;
    /// The screen closes at its next paint (a stand-alone start failed).
    bool CloseOnPaint = false;
    /// The look-up request recorded while a combo asks, and the value it hands back.
    Variant LookupParams;
    Variant LookupResult;

    // ---- virtual operations, in slot order ----

    /// At this level: focus the control when it can take focus and is not in a grid.
    virtual void LookupF2(Word& key, TWinControl* control);
    virtual void LookupF3(Word& key, TWinControl* control);
    virtual void LookupF4(Word& key, TWinControl* control);
    virtual void LookupF11(Word& key, TWinControl* control);
    /// Runs at every show of the screen.
    virtual void AfterFormShow() {}
    /// The last step of the start: field access and display.
    virtual void InitFieldDisplay() {}
    /// Date settings, data module connection, rights and database kind.
    virtual void InitDataModule();
    /// Copies ProfilePath, IniFileName and CreateGifBeforeSend from the client settings.
    virtual void SetupScreen();
    /// Starts another program through the host.
    virtual void OpenProgram(const std::string& programID, const std::string& param);
    virtual void GetProgramCaption(const std::string& programID, std::string& caption);
    virtual void LoadLayout() {}
    virtual void SetupUDF() {}
    /// Starts the screen with the host's start array [user, company, database, host window,
    /// further value]; true when the screen accepted it. Raises what the start raises.
    virtual bool StartProgram(const Variant& params);
    /// Refreshes tool buttons and menus from the state, rights and function mask.
    virtual void UpdateButtons() {}
    /// The class of the screen's data module; nullptr for none.
    virtual const TClassInfo* DataModuleClass() const { return nullptr; }
    /// The program code from the program file: "libCLNI07C.so" gives "CLNI07".
    virtual void GetProgramID(std::string& code);
    /// The help topic of the active control: Prefix + "0000", or a field's topic.
    virtual void GetHelpTopic(const std::string& prefix, std::string& topic);

    // ---- the look-up combo box's calls ----

    /// Collects what a look-up for `child` would ask, without showing anything.
    void GetBaseClassParam(TObject* child, TInteraParam& param);
    /// Applies the value the combo returned, as if the look-up window had answered it.
    void SetReturn(TObject* child, const TInteraReturn& rec);

    // ---- look-ups for the screens ----

    void OpenLookup(TField* field, const std::string& tableCode, const Variant& params,
                    const std::string& functionCode);
    /// The host's look-up window; each answered row goes into the fields of `fieldList`
    /// (column i into the i-th name); several rows append a record each.
    void OpenLookupEx(TField* field, const std::string& fieldList, bool option9, bool option3,
                      const Variant& params, const std::string& functionCode,
                      const std::string& tableCode);
    void LookupDate(TField* field);
    void LookupPhrase(TField* field);

    // ---- other operations ----

    /// Turns the server data's POWER_DATA into RightsSet; stores GroupList and ExPower.
    void ParseRights(const std::string& powerData, const std::string& groupList,
                     const std::string& exPower);
    bool HasRight(int bit) const { return ((RightsSet >> bit) & 1U) != 0; }
    /// Whether the screen runs inside a host: by the program file when it is set, otherwise
    /// by the running executable's name (a host's name contains "Corvane"); a stand-alone
    /// screen takes the executable as its program file.
    bool IsHosted();
    void SetProgramFile(const std::string& name) { ProgramFile = name; }
    /// Points every component bound to a data source of that name at `source`.
    void BindDataSource(TDataSource* source);
    void LocalizeForm();
    void LocalizeDataModule();
    void ConvertText(int mode, const Variant& value, Variant& result) const;
    void ConvertDBText(const Variant& value, Variant& result) const;
    void ConvertUIText(const Variant& value, Variant& result) const;
    void RevertUIText(const Variant& value, Variant& result) const;
    /// F1: the host's help for the program and the active control.
    void ShowHelp();
    /// Places the visible buttons left to right without gaps.
    static void ArrangeToolBar(TToolBar* toolBar);

    /// The host manager the screen's remote calls go through (held by the broker).
    void SetHostManager(const Variant& manager) { Broker->Manager = manager; }
    const Variant& HostManager() const { return Broker->Manager; }
    /// The identity and program name as the broker holds them.
    TScreenSession Session() const {
        return {Broker->UserID, Broker->CompanyID, Broker->DBName, Broker->ProgramID,
                Broker->GetProgramName()};
    }

    // ---- what the broker asks of its screen ----
    HWND ScreenHandle() override { return Handle(); }
    std::string ScreenCaption() const override { return Caption(); }
    int ScreenUIConvertKind() const override { return GetUIConvertMode(); }
    std::string ScreenUICodePage() const override { return GetUICodePage(); }
    std::uint64_t ScreenLookupRights() const override { return RightsSet; }
    int ScreenLookupMode() const override { return LookupMode; }
    void SetScreenLookupRequest(const Variant& request) override { LookupParams = request; }
    Variant ScreenLookupResult() const override { return LookupResult; }

    // Handlers bound by the form file.
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormPaint(TObject* sender);
    void FormResize(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyPress(TObject* sender, char32_t& key);

    void WndProc(TMessage& message) override;

protected:
    /// Focuses the control when it can take the focus and is not inside a grid.
    void FocusLookupControl(TWinControl* control);
    /// Whether the control is a grid or lies inside one.
    static bool IsInGrid(const TControl* control);
    /// Shows a message through the broker.
    int ShowMsg(const std::string& kind, const std::string& code,
                const std::vector<FormatArg>& args = {});

private:
    void StartStandAlone();
    void CreateDataModule();
    void RepaintHostWindow();
    void WriteLookupRow(TField* field, const std::string& fieldList, const Variant& row,
                        TWinControl*& editToFill);
};
