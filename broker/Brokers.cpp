/*
 * Puts a screen's business-code calls through host automation objects held in Variant fields:
 * Manager, and the Validator, LookupWindow and Counter objects that ConnectComponents fetches from
 * Manager. The owning component, when it implements IBrokerScreen, supplies the window handle,
 * code page, caption and look-up mode. Each screen-dependent accessor falls back to a default
 * without one. Message texts come from Manager and are converted, padded and formatted before a
 * dialog styled by those screen settings shows them. Look-up requests either go to LookupWindow or
 * are recorded or replayed through the screen, and notices and program starts go through Manager's
 * ExecWork or Counter.
 */
#include "broker/Brokers.h"

#include "localisation/CodePageTables.h"
#include "platform/controls/AppDriver.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/widgets/StdCtrls.h"
#include "runtime/LibStrs.h"

#include <algorithm>
#include <memory>

namespace {

// The class name CreateOleObject is given in SendPagerMessage.
const char* const PagerProgID = "KTRPagerC.Class1";
/// The host's message centre, a program of its own.
const char* const MessageCentreProgram = "NTFY05";

/// What each message kind looks like.
struct MessageKind {
    const char* Kind;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
};

// ShowMsg looks the kind up here. A kind not listed keeps mtCustom with an OK button alone.
const MessageKind kMessageKinds[] = {
    {"T", mtError, {mbYes, mbNo, mbCancel, mbYesToAll}},
    {"C", mtWarning, {mbOK, mbCancel}},
    {"D", mtWarning, {mbYes, mbNo, mbCancel}},
    {"E", mtError, {mbOK}},
    {"I", mtInformation, {mbOK}},
    {"Q", mtConfirmation, {mbOK, mbCancel}},
    {"W", mtWarning, {mbOK, mbCancel}},
};

/// The report of a failed program start by its status -1..-7.
const char* const kStartFailures[] = {
    "[%s]作业程序文档不存在!",
    "[%s]作业程序文档装入失败!",
    "[%s]作业程序启动时无法录入公用元件!",
    "[%s]作业程序启动时取作业权限错误!",
    "[%s]作业程序无运行作业权限!",
    "[%s]作业程序起始化错误!",
    "[%s]作业程序发生不可预知的错误!",
};

// The code page as decimal text, the form compared with "950" and "437".
std::string SystemCodePageText() {
    return std::to_string(SystemCodePage());
}

// The handle is widened to long long so the Variant carries its full value.
Variant HandleValue(HWND handle) {
    return Variant(static_cast<long long>(handle));
}

// Tests one bit: a set of 0x14 (bits 2 and 4) answers true for elements 2 and 4 only.
bool HasElement(std::uint64_t set, int element) {
    return ((set >> element) & 1U) != 0;
}

/// Element i of a one-dimensional array as text; empty past its end.
std::string ItemText(const VariantArray& items, int i) {
    // HighBound is inclusive, so a short array yields empty texts instead of a failed read.
    return i <= items.HighBound() ? VarToStr(items.At(i)) : std::string();
}

// "W" gives 1, "E" 2, "Z" 3; any other code, the empty one included, gives 0.
std::uint8_t ProgramModeOf(const std::string& code) {
    if (code == "W")
        return 1;
    if (code == "E")
        return 2;
    if (code == "Z")
        return 3;
    return 0;
}

/// The names of a comma-separated field list, trimmed.
std::vector<std::string> SplitFieldList(const std::string& fieldList) {
    // Each pass takes one item off the front of `rest`: "TA001, TA002,TA003" gives TA001, TA002
    // and TA003.
    std::vector<std::string> names;
    std::string rest = fieldList;
    while (!rest.empty())
        names.push_back(Trim(CutFirstItem(rest, ",")));
    return names;
}

} // namespace

// The builder is empty, so the class is registered with no members described.
const TClassInfo& TBrokers::StaticClass() {
    return DescribeClass<TBrokers>([](TClassBuilder<TBrokers>&) {});
}
REGISTER_CLASS(TBrokers)

TBrokers::TBrokers(TComponent* owner) : TComponent(owner) {}

// ---- what the screen tells ---------------------------------------------------------------

IBrokerScreen* TBrokers::Screen() const {
    // Null when the owner is missing or does not implement IBrokerScreen. The accessors below then
    // answer 0, 0 and the system code page.
    return dynamic_cast<IBrokerScreen*>(Owner());
}

HWND TBrokers::WindowHandle() const {
    IBrokerScreen* screen = Screen();
    return screen ? screen->ScreenHandle() : 0;
}

int TBrokers::UIConvertKind() const {
    IBrokerScreen* screen = Screen();
    return screen ? screen->ScreenUIConvertKind() : 0;
}

std::string TBrokers::UICodePage() const {
    IBrokerScreen* screen = Screen();
    return screen ? screen->ScreenUICodePage() : SystemCodePageText();
}

// Only convert kind 2 converts the text; every other kind passes it through unchanged.
std::string TBrokers::ToScreenText(const std::string& text) const {
    return UIConvertKind() == 2 ? GBToBig5Utf8(text) : text;
}

// ---- session set-up ----------------------------------------------------------------------

bool TBrokers::ConnectComponents() {
    // Manager must already hold a dispatch object; the other host objects are fetched from it.
    if (!Manager.IsDispatch())
        return false;
    // Member pointers let one loop fetch each optional host object by its flag and getter name.
    struct HostObject {
        std::uint8_t Flag;
        Variant TBrokers::*Field;
        const char* Getter;
    };
    const HostObject objects[] = {
        {BrokerValidatorFlag, &TBrokers::Validator, "Com_Validator"},
        {BrokerLookupWindowFlag, &TBrokers::LookupWindow, "Com_F2Window"},
        {BrokerCounterFlag, &TBrokers::Counter, "Com_Counter"},
    };
    try {
        for (const HostObject& object : objects) {
            Variant& field = this->*object.Field;
            // An object is fetched only when its flag is set and it is not yet connected, so a
            // second call keeps objects already held.
            if ((ComponentFlags & object.Flag) != 0 && !field.IsDispatch())
                field = Manager.Call(object.Getter);
        }
        // Runs after the fetch because it reads through Validator.
        LoadProgramInfo();
        return true;
    } catch (const Exception&) {
        // Any exception, from a getter or from LoadProgramInfo, gives three beeps and false.
        // Objects fetched before the failure stay assigned.
        for (int i = 0; i < 3; ++i)
            MessageBeep();
        return false;
    }
}

void TBrokers::LoadProgramInfo() {
    // Only item 0 is cleared; the other items keep earlier values when the look-up fails.
    ProgramDef[0].clear();
    Variant definition;
    if (!CheckValue("ADMMB", "06", VarArrayOf({ProgramID, DBName}), definition) ||
        !definition.IsArray())
        return;
    const VariantArray& items = definition.Array();
    // Copies as many items as ProgramDef holds, and missing items become empty texts.
    for (int i = 0; i < static_cast<int>(ProgramDef.size()); ++i)
        ProgramDef[i] = ItemText(items, i);
    ProgramFlag = ItemText(items, 7) == "Y";
    ProgramMode = ProgramModeOf(ItemText(items, 8));
    // An English interface has the program's English name in item 9.
    if (items.HighBound() >= 9 && UICodePage() == "437")
        ProgramDef[0] = ItemText(items, 9);
}

bool TBrokers::LoadSysParams() {
    // Tests for an empty Variant, not for a dispatch object as CallCounter does.
    if (Counter.IsEmpty())
        return false;
    Variant company = CompanyID;
    Variant params = Counter.Call("GetSysInfo", ByRef{company});
    if (params.IsBlank())
        return false;
    const VariantArray& pairs = params.Array();
    // The answer is two-dimensional, with row 0 holding names and row 1 values: At(0, i) = "X" and
    // At(1, i) = "1" set parameter X to 1.
    for (int i = pairs.LowBound(2); i <= pairs.HighBound(2); ++i)
        SetSysParam(VarToStr(pairs.At(0, i)), VarToStr(pairs.At(1, i)));
    return true;
}

// ---- accessors ---------------------------------------------------------------------------

std::string TBrokers::GetSysParam(const std::string& name) const {
    return SysParams.Values(name);
}

void TBrokers::SetSysParam(const std::string& name, const std::string& value) {
    SysParams.SetValues(name, value);
}

int TBrokers::GetPacketRecords() const {
    // A missing or non-numeric MAX_RECORD gives 0, and larger values are capped: "100" gives 40,
    // "25" gives 25.
    return std::min(StrToIntDef(ServerData.Values("MAX_RECORD"), 0), 40);
}

int TBrokers::GetProductID() const {
    // Throws whatever the Manager call throws; ProductIDOr3 is the form that never does.
    return Manager.Call("ProductID").AsInteger();
}

int TBrokers::ProductIDOr3() const {
    try {
        return GetProductID();
    } catch (const Exception&) {
        return 3;
    }
}

// ---- named server functions and table-code calls -----------------------------------------

void TBrokers::CallCounter(const std::string& functionName, const Variant& params,
                           Variant& result) {
    // Reset first, so callers see Unassigned when Counter is not connected.
    result = Unassigned();
    if (!Counter.IsDispatch())
        return;
    // Copies, because the arguments go by reference and the callee may write into them; the
    // caller's values stay untouched.
    Variant function = functionName;
    Variant arguments = params;
    result = Counter.Call("GETCOUNTER", ByRef{function}, ByRef{arguments},
                          VarArrayOf({CompanyID, DBName}));
}

bool TBrokers::CallValidator(const char* method, const std::string& tableCode,
                             const std::string& functionCode, const Variant& params,
                             Variant& result) {
    // Answers false when Validator is missing or the call throws; otherwise the callee's answer,
    // with `result` filled by reference.
    result = Unassigned();
    if (!Validator.IsDispatch())
        return false;
    try {
        Variant dbName = DBName;
        Variant arguments = params;
        return Validator
            .Call(method, tableCode, functionCode, ByRef{dbName}, ByRef{arguments}, ByRef{result})
            .AsBoolean();
    } catch (const Exception&) {
        return false;
    }
}

bool TBrokers::CheckValue(const std::string& tableCode, const std::string& functionCode,
                          const Variant& params, Variant& result) {
    return CallValidator("CheckValue", tableCode, functionCode, params, result);
}

bool TBrokers::QueryData(const std::string& tableCode, const std::string& functionCode,
                         const Variant& params, Variant& result) {
    return CallValidator("QueryData", tableCode, functionCode, params, result);
}

void TBrokers::QueryMaxSeq(TDataSet* dataSet, const std::string& tableName,
                           const std::string& fieldList, const std::string& docDate,
                           std::string& newNumber) {
    // "unKnow" is the answer on every path that finds no number.
    newNumber = "unKnow";
    try {
        // The key values of every field but the numbered one, then an empty place for it.
        std::vector<std::string> names = SplitFieldList(fieldList);
        // The last field is the numbered one: "TA001,TA002" gives one key. VarArrayCreate(0,
        // keyCount) holds keyCount + 1 elements, and the last is left empty for the number. An
        // empty list still gives a one-element array.
        int keyCount = std::max(static_cast<int>(names.size()) - 1, 0);
        Variant keyValues = VarArrayCreate(0, keyCount);
        for (int i = 0; i < keyCount; ++i) {
            // A null data set with keys to read returns with "unKnow"; with no keys the data set
            // is never touched.
            if (!dataSet)
                return;
            keyValues[i] = dataSet->FieldByName(names[i])->AsString();
        }
        Variant table = tableName;
        Variant fields = fieldList;
        Variant date = docDate;
        Variant program = ProgramID;
        Variant dbName = DBName;
        Variant number = std::string();
        bool found = Validator
                         .Call("QueryMaxSeq", ByRef{table}, ByRef{fields}, ByRef{keyValues},
                               ByRef{date}, ByRef{program}, ByRef{dbName}, ByRef{number})
                         .AsBoolean();
        // The number is copied only when the server answers true.
        if (found)
            newNumber = VarToStr(number);
    } catch (const Exception&) {
        newNumber = "unKnow";
    }
}

// ---- messages ----------------------------------------------------------------------------

std::string TBrokers::GetMessage(const std::string& kind, const std::string& code) const {
    if (!Manager.IsDispatch())
        return "";
    return VarToStr(Manager.Call("GetMessage", kind, code));
}

int TBrokers::ShowMsg(const std::string& kind, const std::string& code,
                      const std::vector<FormatArg>& args, bool abortOnCancel,
                      TMsgDlgBtn defaultButton) {
    // "T" is an error the user may go on after: the text of the error, then the question.
    bool question = kind == "T";
    // "T" shows the text of the "E" message of the same code, followed by a question.
    std::string text = GetMessage(question ? "E" : kind, code);
    if (UIConvertKind() == 2)
        text = GBToBig5Utf8(text);
    // Four spaces are added when either the screen's or the system's code page is 950.
    if (UICodePage() == "950" || SystemCodePageText() == "950")
        text += "    ";
    // A space is added before FormatArgs fills the arguments in.
    text = FormatArgs(text + " ", args);
    if (question)
        text += "\r\n" + ToScreenText("是否继续?");

    TMsgDlgType type = mtCustom;
    TMsgDlgButtons buttons{mbOK};
    // There is no break, but the kinds are distinct, so at most one entry matches.
    for (const MessageKind& entry : kMessageKinds)
        if (kind == entry.Kind) {
            type = entry.Type;
            buttons = entry.Buttons;
        }
    int result = ShowMessageDialog(text, type, buttons, defaultButton);
    // Only a "W" message with abortOnCancel calls Abort, and only when the user did not choose OK.
    if (kind == "W" && result != mrOk && abortOnCancel)
        Abort();
    return result;
}

int TBrokers::ShowMessageDialog(std::string text, TMsgDlgType type, TMsgDlgButtons buttons,
                                TMsgDlgBtn defaultButton) {
    // The text is padded unless the convert kind is 0 and the system code page is 936.
    if (UIConvertKind() != 0 || SystemCodePage() != 936)
        text += "      ";
    // TFreeObject frees the dialog on every exit, exceptions from ShowModal included.
    std::unique_ptr<TMessageForm, TFreeObject> dialog(CreateMessageDialog(text, type, buttons));
    IBrokerScreen* screen = Screen();
    dialog->SetCaption(screen ? screen->ScreenCaption() : std::string());
    // Code page 437 keeps the dialog's own captions; any other replaces each caption by the
    // converted DialogButtonCaption of its name.
    bool chineseCaptions = UICodePage() != "437";
    std::string defaultName = MsgDlgButtonName(defaultButton);
    for (TButton* button : dialog->Buttons()) {
        if (chineseCaptions)
            button->SetCaption(ToScreenText(DialogButtonCaption(button->Name())));
        // Only the button named after defaultButton becomes the default, first in tab order and
        // focused.
        bool isDefault = button->Name() == defaultName;
        button->SetDefault(isDefault);
        if (isDefault) {
            button->SetTabOrder(0);
            dialog->SetActiveControl(button);
        }
    }
    dialog->Font()->SetName("SimSun");
    // The charset follows the convert kind: 136 for kind 2, 134 otherwise.
    dialog->Font()->SetCharset(UIConvertKind() == 2 ? 136 : 134);
    return dialog->ShowModal();
}

// ---- the host's dialogs ------------------------------------------------------------------

void TBrokers::OpenF2Window(const std::string& tableCode, const std::string& functionCode,
                            const Variant& params, const std::string& searchText, bool flag3,
                            bool flag9, HWND windowHandle, const std::string& text11,
                            const std::string& text12, const std::string& text13, Variant& result) {
    // A screen in any mode but the window one records or replays instead. Without a screen, the
    // look-up window is used.
    result = Unassigned();
    IBrokerScreen* screen = Screen();
    if (screen && screen->ScreenLookupMode() != LookupModeWindow) {
        RecordF2Request(tableCode, functionCode, params, searchText, flag3, flag9, windowHandle,
                        text11, text12, text13, result);
        return;
    }
    if (!LookupWindow.IsDispatch())
        return;
    // Items 15 and 16 come from the screen's rights: bit 2 or 8 sets the first, bit 1 or 4 the
    // second. Rights of 16 (bit 4) give false and true. Without a screen both are false.
    std::uint64_t rights = screen ? screen->ScreenLookupRights() : 0;
    Variant request = VarArrayOf({
        tableCode,
        functionCode,
        params,
        flag3,
        searchText,
        CompanyID,
        DBName,
        HandleValue(windowHandle != 0 ? windowHandle : WindowHandle()),
        1,
        flag9,
        ProductIDOr3(),
        text11,
        text12,
        text13,
        std::string(),
        HasElement(rights, 2) || HasElement(rights, 8),
        HasElement(rights, 1) || HasElement(rights, 4),
        Manager,
        UserID,
    });
    // The request goes by reference, and the look-up window's answer becomes `result`.
    result = LookupWindow.Call("F2GetData", ByRef{request});
}

void TBrokers::RecordF2Request(const std::string& tableCode, const std::string& functionCode,
                               const Variant& params, const std::string& searchText, bool flag3,
                               bool flag9, HWND windowHandle, const std::string& text11,
                               const std::string& text12, const std::string& text13,
                               Variant& result) {
    IBrokerScreen* screen = Screen();
    if (!screen)
        return;
    // Replay hands back the stored result with no call. Record stores the request and leaves
    // `result` as it came in, as does any other mode.
    if (screen->ScreenLookupMode() == LookupModeReplay) {
        result = screen->ScreenLookupResult();
        return;
    }
    if (screen->ScreenLookupMode() != LookupModeRecord)
        return;
    // An empty text11 records all three texts as empty Variants, even when text12 or text13 hold
    // text.
    bool withTexts = !text11.empty();
    auto textOrNothing = [withTexts](const std::string& text) {
        return withTexts ? Variant(text) : Variant();
    };
    screen->SetScreenLookupRequest(VarArrayOf({
        tableCode,
        functionCode,
        params,
        1,
        searchText,
        DBName,
        ProductIDOr3(),
        textOrNothing(text11),
        textOrNothing(text12),
        textOrNothing(text13),
        std::string(),
        Variant(),
        Variant(),
        "9",
    }));
}

std::string TBrokers::InputDay(bool rocYears, const std::string& dateText) {
    if (!LookupWindow.IsDispatch())
        return "";
    return VarToStr(LookupWindow.Call("ShowInputDay", VarArrayOf({rocYears, dateText, DBName})));
}

std::string TBrokers::GetPhrase(const std::string& text) {
    if (!LookupWindow.IsDispatch())
        return "";
    Variant phrase = text;
    // The chosen phrase comes back through `phrase`; a negative answer gives empty text.
    int chosen =
        LookupWindow
            .Call("GetPhrase2", UserID, CompanyID, HandleValue(WindowHandle()), ByRef{phrase})
            .AsInteger();
    return chosen < 0 ? std::string() : VarToStr(phrase);
}

void TBrokers::ShowCharacters(int mode, bool flag, Variant& result, HWND windowHandle,
                              const std::string& company, const std::string& user) {
    result = Unassigned();
    if (!LookupWindow.IsDispatch())
        return;
    // An empty company or user falls back to the session's own.
    Variant userArg = user.empty() ? UserID : user;
    Variant companyArg = company.empty() ? CompanyID : company;
    Variant modeArg = mode;
    // Here the handle goes as decimal text, not as the numeric Variant HandleValue makes.
    Variant window = std::to_string(windowHandle != 0 ? windowHandle : WindowHandle());
    result = LookupWindow.Call("ShowCharaters", ByRef{userArg}, ByRef{companyArg}, ByRef{modeArg},
                               flag, ByRef{window});
}

std::string TBrokers::GetCalcValue(const std::string& text) {
    if (!LookupWindow.IsDispatch())
        return "";
    // Any exception is reported as message 000032, and the answer is empty text.
    try {
        Variant value = text;
        return VarToStr(
            LookupWindow.Call("GetCalcValue", ByRef{value}, HandleValue(WindowHandle())));
    } catch (const Exception&) {
        // An old look-up library lacks the calculator.
        ShowMsg("E", "000032", {ToScreenText("请更新PickboxC.dll")});
        return "";
    }
}

// ---- notices -----------------------------------------------------------------------------

bool TBrokers::SendNotice(int kind, const Variant& data) {
    // Kinds 1 to 3 pick a channel; any other kind answers false.
    switch (kind) {
    case 1:
        return QueueSignOffJob(data);
    case 2:
        return SendPagerMessage(data);
    case 3:
        return PostMessageCentreTask(data);
    default:
        return false;
    }
}

bool TBrokers::QueueSignOffJob(const Variant& data) {
    // A "§" in program definition item 5 marks programs signed off by the second procedure.
    std::string operation = ProgramDef[5].find("§") != std::string::npos ? "SP8" : "SP7";
    try {
        // A high bound of 13 (14 items) is the short form. The long form ends the job with items
        // 14 and 15 and passes items 12 and 13 in the request before the operation.
        bool shortForm = VarArrayHighBound(data, 1) == 13;
        Variant job = VarArrayOf({
            UserID,
            CompanyID,
            ProgramID,
            VarToStr(data[1]),
            VarToStr(data[2]),
            data[0],
            data[3],
            data[4],
            data[5],
            data[6],
            data[7],
            data[8],
            data[9],
            data[10],
            data[11],
            data[shortForm ? 12 : 14],
            data[shortForm ? 13 : 15],
        });
        Variant request =
            shortForm ? VarArrayOf({CompanyID, ProgramID, data[6], UserID, job, "N", "", Null(),
                                    Null(), "", "936", operation})
                      : VarArrayOf({CompanyID, ProgramID, data[6], UserID, job, "N", "", Null(),
                                    Null(), "", "936", data[12], data[13], operation});
        Variant status;
        // The request travels inside a one-element array.
        CallCounter("INSERTAXJOB", VarArrayOf({request}), status);
        // A blank status throws, and the handler below turns that into false with no message.
        if (status.IsBlank())
            throw Exception("UnDefined Error from Counter");
        // Status 0 reports success and answers true; 1 and 2 show their errors; any other status
        // throws and so answers false.
        switch (status.AsInteger()) {
        case 0:
            ShowMsg("I", "200007");
            return true;
        case 1:
            ShowMsg("E", "200128");
            return false;
        case 2:
            ShowMsg("E", "200129");
            return false;
        default:
            throw Exception("UnDefined Error from Counter");
        }
    } catch (const Exception&) {
        return false;
    }
}

bool TBrokers::SendPagerMessage(const Variant& data) {
    // A pager object is made on each call and released by Clear whether or not it was created.
    Variant pager = CreateOleObject(PagerProgID);
    if (pager.IsDispatch()) {
        Variant user = UserID;
        pager.Call("ShowSendCorvane", ByRef{user}, VarArrayOf({CompanyID, ProgramID}), data[0],
                   Unassigned());
    }
    pager.Clear();
    return true;
}

bool TBrokers::PostMessageCentreTask(const Variant& data) {
    Variant context = VarArrayOf({UserID, CompanyID, MessageCentreProgram, Variant()});
    // The link joins the company, the program, the data as text and the program's title.
    std::string link = "<A href=\"vdlk://Velmora/" + CompanyID + "/" + ProgramID + "/query/" +
                       VarToStr(data) + "\">" + GetProgramTitle(ProgramID) + "</A>";
    Variant task = VarArrayOf({"0", VarArrayOf({"", "", link})});
    Variant options = VarArrayOf({0, 4, Variant()});
    Variant mode = 2;
    Variant result;
    Manager.Call("ExecWork", ByRef{context}, ByRef{task}, ByRef{options}, ByRef{mode},
                 ByRef{result});
    return false;
}

// ---- programs ----------------------------------------------------------------------------

int TBrokers::RunProgram(const std::string& programCode, const Variant& param, bool showErrors,
                         Variant& result, const Variant& options) {
    result = Unassigned();
    // No Manager gives -1, the same status as the first start failure, with `result` Unassigned.
    if (Manager.IsBlank())
        return -1;
    Variant context = VarArrayOf({UserID, CompanyID, programCode, HandleValue(WindowHandle())});
    Variant task = param;
    // Without options, the same defaults PostMessageCentreTask passes.
    Variant request = options.IsBlank() ? VarArrayOf({0, 4, Variant()}) : options;
    Variant mode = 2;
    int status = Manager
                     .Call("ExecWork", ByRef{context}, ByRef{task}, ByRef{request}, ByRef{mode},
                           ByRef{result})
                     .AsInteger();
    if (showErrors && status < 0) {
        // Status -1 to -7 picks its report: -3 gives index 2. A lower status gives an empty
        // report.
        std::string report = status >= -7 ? kStartFailures[-status - 1] : "";
        std::string title = GetProgramTitle(programCode);
        if (UIConvertKind() == 2) {
            report = GBToBig5Utf8(report);
            title = GBToBig5Utf8(title);
        }
        ShowMsg("E", "000032", {Format(report, title)});
    }
    return status;
}

void TBrokers::RunPrintJob(const Variant& context, const Variant& keys, Variant& result) {
    result = Unassigned();
    Variant printContext = context;
    Variant options = VarArrayOf({6, 0, keys});
    // Unlike the other ExecWork calls, the task (Unassigned) and the mode (0) go by value.
    Manager.Call("ExecWork", ByRef{printContext}, Unassigned(), ByRef{options}, 0, ByRef{result});
}

std::string TBrokers::GetProgramTitle(const std::string& programCode) {
    Variant rows;
    // Without Counter, `rows` stays Unassigned and the check below answers the code itself.
    CallCounter("SimpleSQL",
                VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001=" +
                                QuotedStr(programCode),
                            "MB002,MB011,MB012,MB013", DBName, "N"}),
                rows);
    // An empty or malformed answer gives the program code itself as the title.
    if (!rows.IsArray() || rows.Array().Count() == 0 || !rows[0].IsArray())
        return programCode;
    // An English interface shows the English name (MB011).
    return VarToStr(rows[0][UICodePage() == "437" ? 1 : 0]);
}
