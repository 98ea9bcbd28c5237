/*
 * Hosts program modules. Run starts the host services, opens the main program and runs the message
 * loop, then closes and frees every opened program. StartHost installs the driver, registers the
 * outside components with callbacks into this object and creates the hidden frame window. Programs
 * opened later, by the main program or through the StartProgram callback, share the manager, the
 * frame and programs_. CloseAll empties programs_ from the newest program back. StopHost, run by
 * the destructor, undoes StartHost. ShowWaitingMessages stands apart and prints a user's pager
 * queue.
 */
#include "apps/workcenter/WorkCenter.h"

#include "apps/workcenter/ClientSettings.h"
#include "apps/workcenter/OutsideComponents.h"
#include "apps/workcenter/ProgramModules.h"
#include "apps/workcenter/WorkCenterDriver.h"
#include "apps/workcenter/WorkCenterNotices.h"
#include "outside/host/HostManager.h"
#include "outside/pager/Pager.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <sstream>

namespace {

/// The window class the module looks for when it sends its host a copy-data message.
constexpr const char* FrameWindowClass = "KTR_Marvest_MainMenu";

std::string EventName(std::int32_t eventCode) {
    switch (eventCode) {
    case EventScreenCreated:
        return "screen created";
    case EventScreenShown:
        return "screen shown";
    case EventScreenHidden:
        return "screen hidden";
    case EventScreenDestroyed:
        return "screen destroyed";
    case EventScreenClosed:
        return "screen closed";
    default:
        return "unknown event";
    }
}

/// Texts from a module may break lines with a lone carriage return.
std::string OneLinePerLine(std::string text) {
    // Pairs are replaced first; otherwise "a\r\nb" would become "a\n\nb", with an empty line
    // between.
    text = StringReplace(text, "\r\n", "\n", rfReplaceAll);
    return StringReplace(text, "\r", "\n", rfReplaceAll);
}

std::string DescribeValue(const Variant& value) {
    switch (value.Type()) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::String:
        return "\"" + value.AsString() + "\"";
    case VarType::Dispatch:
        return "(automation object)";
    case VarType::Array: {
        const VariantArray& array = value.Array();
        // Arrays with more than one dimension are summarised by their count instead of being
        // listed.
        if (array.DimCount() != 1)
            return "(array of " + std::to_string(array.Count()) + " values)";
        std::string text = "[";
        // The separator test looks at the text built so far, which is longer than "[" once an item
        // was added, so ["a", 2] gets a comma only between items.
        for (const Variant& item : array.Items())
            text += (text.size() > 1 ? ", " : "") + DescribeValue(item);
        return text + "]";
    }
    default:
        return value.AsString();
    }
}

} // namespace

TWorkCenter::TWorkCenter(TWorkCenterOptions options, std::ostream& out, std::ostream& log)
    : options_(std::move(options)), out_(out), log_(log) {
    // An empty programs folder means the default folder beside the executable.
    if (options_.ProgramsFolder.empty())
        options_.ProgramsFolder = DefaultProgramsFolder();
}

TWorkCenter::~TWorkCenter() {
    // Run never stops the host itself, so the components stay registered until this object is
    // destroyed.
    StopHost();
}

int TWorkCenter::Run() {
    try {
        StartHost();
        RunMainProgram();
        // When reporting, a close failure rethrows into the catch below. That call closes the
        // remaining programs without reporting, and Run answers 1.
        CloseAll(true);
        return 0;
    } catch (const Exception& error) {
        log_ << "CorvaneWorkCenter: " << OneLinePerLine(error.Message()) << "\n";
        CloseAll(false);
        return 1;
    }
}

void TWorkCenter::StartHost() {
    driver_ = CreateWorkCenterDriver(log_, options_.Headless);
    Application->SetDriver(driver_.get());
    Application->SetTitle("CorvaneWorkCenter");
    log_ << "[host] display: "
         << StringReplace(WorkCenterDriverDescription(options_.Headless), "\n", " ", rfReplaceAll)
         << "\n";
    THostServices services;
    // Only the context and the task are used; the program's start status is the answer given back
    // to the host manager.
    services.StartProgram = [this](const Variant& context, const Variant& task, const Variant&, int,
                                   Variant&) { return StartProgramFor(context, task); };
    services.ShowHelp = [this](const std::string& prefix, const std::string& topic) {
        log_ << "[host] help topic " << prefix << " " << topic
             << " asked for; this work center has no help viewer\n";
    };
    services.PostNotice = [this](const Variant&, const Variant& task) {
        std::string link; // a task of another shape holds no link, and is refused for that
        try {
            link = VarToStr(task[1][2]);
        } catch (const Exception&) {
        }
        return KeepNotice(options_, link, log_);
    };
    services.DBName = options_.Database;
    services.Company = options_.CompanyID;
    services.UserID = options_.UserID;
    // Registration has to come before CreateOleObject, which creates the host manager class
    // registered here.
    RegisterOutsideComponents(std::move(services));
    manager_ = CreateOleObject(HostManagerClassName);
    // The frame's handle is what OpenProgram passes to each module in its start array.
    frame_ =
        AllocateHWnd([this](TMessage& message) { LogFrameMessage(message); }, FrameWindowClass);
}

void TWorkCenter::StopHost() {
    if (frame_)
        DeallocateHWnd(frame_);
    frame_ = 0;
    manager_.Clear();
    // The registered host manager refers to this work center.
    UnregisterOutsideComponents();
    if (driver_)
        Application->SetDriver(nullptr);
    driver_.reset();
}

void TWorkCenter::RunMainProgram() {
    const std::string& code = options_.ProgramCode;
    // Without an extra value, the module gets an Empty variant as the last start item.
    Variant startValue = options_.HasExtra ? Variant(options_.Extra) : Variant();
    TDLLBaseController* controller =
        OpenProgram(code, options_.UserID, options_.CompanyID, startValue);
    // Any non-zero answer counts as a refusal and makes Run answer 1. The controller is already in
    // programs_, so CloseAll still closes it.
    if (controller->SetMode(options_.Mode, options_.Rights, Variant(options_.ModeParam)) != 0)
        throw EProgramStartError(StatusStartRefused, "Program " + code + " refused its start mode");
    // The condition goes in the second slot of a two-item array whose first slot is left Empty.
    if (options_.HasCondition &&
        controller->SetParams(VarArrayOf({Variant(), Variant(options_.Condition)})) != 0)
        throw EProgramStartError(StatusStartRefused,
                                 "Program " + code + " refused its start condition");
    if (options_.Modal) {
        Variant result;
        // The modal result is only logged, and the message loop still runs afterwards for any
        // forms left open.
        controller->ShowModal(result);
        log_ << "[" << code << "] modal run returned " << DescribeValue(result) << "\n";
    } else {
        controller->SetVisible(true);
    }
    driver_->RunMessageLoop();
}

TDLLBaseController* TWorkCenter::OpenProgram(const std::string& code, const std::string& userID,
                                             const std::string& companyID,
                                             const Variant& startValue) {
    std::string path = ModuleFileName(options_.ProgramsFolder, code);
    log_ << "[host] loading " << path << "\n";
    TGetController getController = LoadProgramModule(path);
    TDLLBaseController* controller = nullptr;
    try {
        controller = getController();
    } catch (const Exception& error) {
        throw EProgramStartError(StatusNotLoadable,
                                 "The module " + path + " gave no controller: " + error.Message());
    }
    // A controller is recorded as soon as it exists, so even one whose Open fails or is refused is
    // later closed by CloseAll.
    programs_.push_back({code, controller});
    // The manager and the notify hook are in place before Open runs.
    controller->Manager = manager_;
    controller->OnNotify = TDLLNotifyEvent(
        [this, code](std::int32_t eventCode, TObject*) { LogEvent(code, eventCode); });
    // The start array holds user, company, database, the frame handle as an integer and the start
    // value, in that order.
    Variant start = VarArrayOf({Variant(userID), Variant(companyID), Variant(options_.Database),
                                Variant(static_cast<long long>(frame_)), startValue});
    std::int32_t status = 0;
    try {
        status = controller->Open(start);
    } catch (const Exception& error) {
        throw EProgramStartError(StatusStartRefused,
                                 "Program " + code + " could not be opened: " + error.Message());
    }
    if (status != 0)
        throw EProgramStartError(StatusStartRefused,
                                 "Program " + code + " refused its start parameters");
    Variant session;
    // Session information is only logged, and only when the module answers 0.
    if (controller->GetSessionInfo(session) == 0)
        log_ << "[" << code << "] opened: session " << DescribeValue(session) << "\n";
    return controller;
}

int TWorkCenter::StartProgramFor(const Variant& context, const Variant& task) {
    // The context holds user, company and program code in its first three items. The code is
    // upper-cased, so a request for clni07 loads libCLNI07C.so.
    std::string code = UpperCase(VarToStr(context[2]));
    log_ << "[host] program " << code << " asked for\n";
    try {
        TDLLBaseController* controller =
            OpenProgram(code, VarToStr(context[0]), VarToStr(context[1]), task);
        // A requested program starts in mode 0 with the host's rights and no mode parameter.
        controller->SetMode(0, options_.Rights, Variant());
        controller->SetVisible(true);
        return 0;
    } catch (const EProgramStartError& error) {
        log_ << "[host] " << OneLinePerLine(error.Message()) << "\n";
        // The status goes back through the host manager: -1 no file, -2 not loadable, -6 refused,
        // and -7 for any other failure.
        return error.Status();
    } catch (const Exception& error) {
        log_ << "[host] " << OneLinePerLine(error.Message()) << "\n";
        return StatusUnexpected;
    }
}

void TWorkCenter::LogEvent(const std::string& code, std::int32_t eventCode) {
    log_ << "[" << code << "] event " << eventCode << ": " << EventName(eventCode) << "\n";
}

void TWorkCenter::LogFrameMessage(const TMessage& message) {
    // Only copy-data messages with a data pointer are read; every other frame message is ignored.
    if (message.Msg != WM_COPYDATA || !message.LParam)
        return;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
    // cbData is a byte count, so the text ends there, and a sent terminator is dropped: "abc" plus
    // a terminator with cbData 4 logs abc.
    std::string text(static_cast<const char*>(data->lpData), data->cbData);
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    log_ << "[host] copy-data from window " << message.WParam << ": " << text << "\n";
    // rfind from position 0 tests only the start, so just texts beginning with the prefix are also
    // kept as notices.
    if (text.rfind("VDLK:", 0) == 0)
        KeepNotice(options_, text, log_);
}

void TWorkCenter::CloseAll(bool report) {
    while (!programs_.empty()) {
        // Taking from the back closes the newest program first, so one started by the main program
        // closes before it.
        TRunningProgram program = programs_.back();
        programs_.pop_back();
        try {
            // Closing first lets the host read what the screen handed back before it frees
            // the controller.
            program.Controller->CloseScreen(false);
            if (report)
                out_ << program.Code << ": ResultCode=" << program.Controller->ResultCode
                     << " ReturnValue=" << DescribeValue(program.Controller->ReturnValue) << "\n";
            program.Controller->Free();
        } catch (const Exception& error) {
            // The failed program is already off the list, so when not reporting the loop goes on
            // with the next one.
            log_ << "[" << program.Code << "] closing failed: " << OneLinePerLine(error.Message())
                 << "\n";
            if (report)
                throw;
        }
    }
}

int ShowWaitingMessages(const std::string& user, std::ostream& out, std::ostream& log) {
    std::vector<TPagerMessage> messages;
    try {
        // A failure to take the queue ends this mode with 1 before anything is printed.
        messages = TakePagerQueue(user);
    } catch (const Exception& error) {
        log << "CorvaneWorkCenter: " << OneLinePerLine(error.Message()) << "\n";
        return 1;
    }
    if (messages.empty())
        out << "No messages for " << user << ".\n";
    for (const TPagerMessage& message : messages) {
        out << message.Time << " from " << message.Sender;
        if (!message.Company.empty() || !message.Program.empty())
            out << " (" << message.Company << ", " << message.Program << ")";
        out << ":\n";
        // Each text line is indented by four spaces under its header, after lone carriage returns
        // have been turned into line breaks.
        std::istringstream lines(OneLinePerLine(message.Text));
        for (std::string line; std::getline(lines, line);)
            out << "    " << line << "\n";
    }
    return 0;
}
