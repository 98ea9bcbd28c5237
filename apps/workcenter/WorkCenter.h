#pragma once
// The work center: the host of program modules. It makes the host manager and its frame
// window, loads the module of the program it is asked for, drives the module's controller
// through the whole lifecycle (Open with the start array, SetMode, SetParams, showing the
// screen modeless or modal, the message loop, freeing the controller) and reports what each
// program handed back. Programs that a screen starts through the host manager run beside it.
#include "apps/workcenter/WorkCenterOptions.h"
#include "module/DLLMTCtrller.h"
#include "platform/controls/AppDriver.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class TWorkCenter {
public:
    /// `out` receives the report of each program; `log` the events and what the driver shows.
    TWorkCenter(TWorkCenterOptions options, std::ostream& out, std::ostream& log);
    ~TWorkCenter();
    TWorkCenter(const TWorkCenter&) = delete;
    TWorkCenter& operator=(const TWorkCenter&) = delete;

    /// Runs the program of the options to its end; the process's exit status.
    int Run();

private:
    struct TRunningProgram {
        std::string Code;
        TDLLBaseController* Controller;
    };

    TWorkCenterOptions options_;
    std::ostream& out_;
    std::ostream& log_;
    std::unique_ptr<TAppDriver> driver_;
    Variant manager_;
    HWND frame_ = 0;
    std::vector<TRunningProgram> programs_;

    void StartHost();
    void RunMainProgram();
    /// Loads the program's module, gets a controller and opens it; raises EProgramStartError.
    TDLLBaseController* OpenProgram(const std::string& code, const std::string& userID,
                                    const std::string& companyID, const Variant& startValue);
    /// The host manager's ExecWork: another program, shown beside the first; a status.
    int StartProgramFor(const Variant& context, const Variant& task);
    void LogEvent(const std::string& code, std::int32_t eventCode);
    void LogFrameMessage(const TMessage& message);
    /// Closes and frees every controller; with `report`, writes what each program handed back
    /// and lets a failure through, otherwise only logs failures.
    void CloseAll(bool report);
    void StopHost();
};

/// Writes the user's waiting pager messages to `out`, oldest first, and empties the queue;
/// answers 0, or 1 with the reason in `log` when the queue cannot be read.
int ShowWaitingMessages(const std::string& user, std::ostream& out, std::ostream& log);
