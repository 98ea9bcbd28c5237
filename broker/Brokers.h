#pragma once
// TBrokers: the screen's single door to everything outside the module. Every screen owns one.
// It holds the session identity (user, company, database, program), the host manager handed
// over by the controller and the three objects obtained from it (validator, look-up window,
// counter), the program definition, the company's system parameters and the program's server
// data. Through it go the named server functions, the table-code + function-code checks and
// queries, document numbers, the host's small dialogs, every user message (ShowMsg: a message
// kind and a six-digit code whose text the host knows), notices and the start of other
// programs.
//
// The broker asks its owner for what only the screen knows (window, caption, code pages, the
// look-up protocol) through IBrokerScreen; an owner that is no IBrokerScreen counts as no
// screen: window 0, empty caption, no conversion, the system's code page.
//
// Remote calls are late-bound calls on the host's automation objects. A call on an object the
// broker does not hold, or one that fails, raises EOleException to the caller, except where an
// operation says it handles failures itself. A `result` parameter is an answer only: it is
// cleared on entry, unless the operation says it leaves it alone.
#include "platform/components/Classes.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/widgets/Dialogs.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TDataSet;

/// How the screen wants the next look-up answered.
inline constexpr int LookupModeWindow = 0; ///< open the host's look-up window
inline constexpr int LookupModeRecord = 1; ///< only record the request (a look-up combo asks)
inline constexpr int LookupModeReplay = 2; ///< answer with the value the combo returned

/// What the broker needs of the screen that owns it; the screen implements it.
class IBrokerScreen {
public:
    virtual ~IBrokerScreen() = default;
    /// The screen's window: the parent of the host's dialogs.
    virtual HWND ScreenHandle() = 0;
    /// The caption the broker's message dialogs take.
    virtual std::string ScreenCaption() const = 0;
    /// The user-interface conversion kind: 0 none, 2 texts shown in Traditional characters,
    /// 4 fonts only.
    virtual int ScreenUIConvertKind() const = 0;
    /// The user-interface code page as text: "936", "950", "437".
    virtual std::string ScreenUICodePage() const = 0;
    /// The look-up rights set, one bit per element: a look-up request carries whether element
    /// 2 or 8 is in it and whether element 1 or 4 is.
    virtual std::uint64_t ScreenLookupRights() const = 0;
    /// LookupModeWindow, LookupModeRecord or LookupModeReplay.
    virtual int ScreenLookupMode() const = 0;
    /// Keeps the look-up request recorded in LookupModeRecord.
    virtual void SetScreenLookupRequest(const Variant& request) = 0;
    /// The value a look-up is answered with in LookupModeReplay.
    virtual Variant ScreenLookupResult() const = 0;
};

/// ComponentFlags: which host objects ConnectComponents obtains.
inline constexpr std::uint8_t BrokerValidatorFlag = 2;
inline constexpr std::uint8_t BrokerLookupWindowFlag = 4;
inline constexpr std::uint8_t BrokerCounterFlag = 8;

class TBrokers : public TComponent {
    DECLARE_CLASS(TBrokers, TComponent)
    explicit TBrokers(TComponent* owner);

    // ---- session identity, filled by the screen's start ----

    /// Program code, upper case ("CLNI07").
    std::string ProgramID;
    std::string UserID;
    /// The server data's USER_GROUP, set by the screen once the data module has connected.
    std::string UserGroup;
    std::string CompanyID;
    /// SQL texts address tables as DBName + ".." + table.
    std::string DBName;

    /// Items 0-6 of the program definition: 0 name, 1 print program, 2 and 3 the program
    /// texts, 4-6 read by the sign-off workflow.
    std::array<std::string, 7> ProgramDef;
    /// Item 7 of the program definition is "Y".
    bool ProgramFlag = false;
    /// Item 8 of the program definition: "W" 1, "E" 2, "Z" 3, else 0.
    std::uint8_t ProgramMode = 0;

    /// The company's system parameters, name=value (names ignore case).
    TStringList SysParams;
    /// The program's server data, name=value; replaced by the data module on every connect.
    TStringList ServerData;

    /// Which host objects to obtain (BrokerValidatorFlag | ...); all at creation.
    std::uint8_t ComponentFlags = 15;
    /// The host manager, copied from the controller.
    Variant Manager;
    Variant LookupWindow;
    Variant Validator;
    Variant Counter;

    // ---- session set-up ----

    /// Obtains the host objects ComponentFlags asks for and does not hold yet, then loads the
    /// program definition. False without a host manager; on any failure three beeps and false.
    bool ConnectComponents();
    /// Reads the program definition ("ADMMB" "06"); the name is cleared first.
    void LoadProgramInfo();
    /// Reads the company's system parameters from the counter; false without a counter or
    /// when it answers nothing.
    bool LoadSysParams();

    // ---- accessors ----

    /// Empty when absent.
    std::string GetSysParam(const std::string& name) const;
    /// An empty value removes the parameter.
    void SetSysParam(const std::string& name, const std::string& value);
    std::string GetProgramName() const { return ProgramDef[0]; }
    /// The program that prints this program's documents.
    std::string GetPrintProgramID() const { return ProgramDef[1]; }
    /// Items 2 and 3 joined by ";".
    std::string GetProgramTexts() const { return ProgramDef[2] + ";" + ProgramDef[3]; }
    /// Server data MAX_RECORD as a number (0 when it is none), at most 40.
    int GetPacketRecords() const;
    /// The host manager's product number; raises when the call fails (callers use 3 then).
    int GetProductID() const;

    // ---- named server functions and table-code calls ----

    /// The counter's GETCOUNTER (function, params, [company, database]); Unassigned without a
    /// counter.
    void CallCounter(const std::string& functionName, const Variant& params, Variant& result);
    /// The validator's check of a table code and function code; false without a validator
    /// and on any failure.
    bool CheckValue(const std::string& tableCode, const std::string& functionCode,
                    const Variant& params, Variant& result);
    /// The validator's query of a table code and function code; failures as CheckValue.
    bool QueryData(const std::string& tableCode, const std::string& functionCode,
                   const Variant& params, Variant& result);
    /// The next document number for the key fields of the data set's current record. The
    /// field list names the key fields, the numbered one last; docDate is the document date
    /// in the company's date order without separators. "unKnow" when there is none or on any
    /// failure.
    void QueryMaxSeq(TDataSet* dataSet, const std::string& tableName, const std::string& fieldList,
                     const std::string& docDate, std::string& newNumber);

    // ---- messages ----

    /// The host's text of a message; empty without a host manager.
    std::string GetMessage(const std::string& kind, const std::string& code) const;
    /// Shows message `code` of `kind` ("T", "C", "D", "E", "I", "Q", "W"; the text may hold
    /// Format placeholders for `args`) and returns the modal result. Kind "W" answered with
    /// anything but OK raises the silent abort when abortOnCancel is set.
    int ShowMsg(const std::string& kind, const std::string& code,
                const std::vector<FormatArg>& args = {}, bool abortOnCancel = true,
                TMsgDlgBtn defaultButton = mbOK);

    // ---- the host's dialogs: nothing happens without a look-up window ----

    /// The host's look-up window on a table code and function code; result receives the
    /// chosen rows. While the screen records or replays a look-up, RecordF2Request answers.
    void OpenF2Window(const std::string& tableCode, const std::string& functionCode,
                      const Variant& params, const std::string& searchText, bool flag3, bool flag9,
                      HWND windowHandle, const std::string& text11, const std::string& text12,
                      const std::string& text13, Variant& result);
    /// Recording: hands the request to the screen and leaves result alone. Replay: result
    /// becomes the screen's returned value.
    void RecordF2Request(const std::string& tableCode, const std::string& functionCode,
                         const Variant& params, const std::string& searchText, bool flag3,
                         bool flag9, HWND windowHandle, const std::string& text11,
                         const std::string& text12, const std::string& text13, Variant& result);
    /// The host's calendar; returns the chosen date text.
    std::string InputDay(bool rocYears, const std::string& dateText);
    /// The host's common phrases; the chosen (possibly edited) text, empty when cancelled.
    std::string GetPhrase(const std::string& text);
    /// The host's character window. An empty user or company means the session's, a 0
    /// window the screen's.
    void ShowCharacters(int mode, bool flag, Variant& result, HWND windowHandle = 0,
                        const std::string& company = "", const std::string& user = "");
    /// The host's calculator; when it fails, message "E" "000032" and an empty result.
    std::string GetCalcValue(const std::string& text);

    // ---- notices and programs ----

    /// Kind 1 queues a sign-off job, 2 sends a pager message, 3 posts a message-centre task.
    bool SendNotice(int kind, const Variant& data);
    /// Starts another program through the host; returns the host's status (negative for an
    /// error, -1 without a host manager), reported to the user when showErrors is set.
    int RunProgram(const std::string& programCode, const Variant& param, bool showErrors,
                   Variant& result, const Variant& options = Variant());
    /// Asks the host to run the print program for the keys.
    void RunPrintJob(const Variant& context, const Variant& keys, Variant& result);
    /// The program's display name; the code itself when it has no program definition.
    std::string GetProgramTitle(const std::string& programCode);

private:
    IBrokerScreen* Screen() const;
    HWND WindowHandle() const;
    int UIConvertKind() const;
    std::string UICodePage() const;
    /// A program text (written in Simplified characters) as the screen shows it.
    std::string ToScreenText(const std::string& text) const;
    bool CallValidator(const char* method, const std::string& tableCode,
                       const std::string& functionCode, const Variant& params, Variant& result);
    /// The product number, or 3 when the host manager cannot tell.
    int ProductIDOr3() const;
    int ShowMessageDialog(std::string text, TMsgDlgType type, TMsgDlgButtons buttons,
                          TMsgDlgBtn defaultButton);
    bool QueueSignOffJob(const Variant& data);
    bool SendPagerMessage(const Variant& data);
    bool PostMessageCentreTask(const Variant& data);
};
