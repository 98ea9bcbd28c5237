#pragma once
// The host manager "CorvaneWorkCenter.Manager": the automation object a host hands to the
// module's controller (and that a screen running without a host creates itself). The module
// checks its DependencyVersion, obtains the validator, look-up window and counter from it,
// and asks it to start other programs, print and show help.
//
// What only the running host can do - start another program, show help - it asks of the
// host through THostServices; a service the host did not supply answers with an automation
// error. Printing runs the print program (InspectionPrint) on the database the host logged
// into; a message-centre task goes to the host's message list. Message texts come from the message
// table SYSMSG of the database the host logged into (THostServices::DBName), unless the host
// supplies them.
#include "outside/host/HostDispatch.h"
#include "outside/host/SiteConnections.h"

#include <functional>
#include <string>

inline constexpr const char* HostManagerClassName = "CorvaneWorkCenter.Manager";
/// The version of the host contract this manager keeps; the module runs only with 8000.
inline constexpr int HostDependencyVersion = 8000;
/// The product number look-up requests carry.
inline constexpr int HostProductID = 3;

/// ExecWork's options: element 0 says what is asked.
inline constexpr int ExecWorkStartProgram = 0;
inline constexpr int ExecWorkPrint = 6;
inline constexpr int ExecWorkRenderImages = 11;
/// The program code of the host's message centre: a task for it is a notice to keep.
inline constexpr const char* MessageCentreProgramCode = "NTFY05";

struct THostServices {
    /// Starts the program named by context element 2 with the task argument; returns the
    /// status (0 started, -1 no program file, -2 not loadable, -6 refused its start, -7 other).
    std::function<int(const Variant& context, const Variant& task, const Variant& options, int mode,
                      Variant& result)>
        StartProgram;
    /// Shows the help topic of a program prefix ("CLN", "1107").
    std::function<void(const std::string& prefix, const std::string& topic)> ShowHelp;
    /// The text of a message (kind letter, six-digit code); when given, it answers
    /// GetMessage instead of the message table.
    std::function<std::string(const std::string& kind, const std::string& code)> MessageText;
    /// The database the host logged into: its message table answers GetMessage, and the
    /// counter and the look-up window read system parameters and phrases there. Empty: no
    /// message table, and those two use the database named like the company.
    std::string DBName;
    /// The company the host logged into: the validator numbers documents by its date order.
    /// Empty: the company named like the database a call names.
    std::string Company;
    /// The user the host logged in: the counter answers and stores this user's settings only.
    /// Empty: nobody logged in (a screen running without a host).
    std::string UserID;
    /// The host's interface code page: "437" shows the English message texts, any other the
    /// Simplified Chinese ones.
    std::string UICodePage = "936";
    /// The folder print files go into; empty: "Marvest/Print" under the user's home folder.
    std::string PrintFolder;
    /// Sends a print file to the system printer; answers the printer, empty when there is
    /// none. Not given: the CUPS default destination.
    std::function<std::string(const std::string& pdfFile, const std::string& title)> Printer;
    /// Opens a file with the desktop. Not given: the application driver's shell call.
    std::function<void(const std::string& file)> OpenFile;
    /// Keeps a message-centre task (context, task); answers the status ExecWork returns.
    std::function<int(const Variant& context, const Variant& task)> PostNotice;
};

class THostManager : public THostDispatch {
public:
    explicit THostManager(THostServices services = {});
    /// Whether Connect was called (a screen running without a host connects its manager).
    bool Connected() const { return connected_; }

private:
    THostServices services_;
    TSiteConnectionsPtr connections_;
    bool connected_ = false;
    DispatchPtr validator_;
    DispatchPtr lookupWindow_;
    DispatchPtr counter_;

    Variant GetMessage(const DispatchArgs& args);
    Variant ExecWork(DispatchArgs& args);
    /// ExecWork [6, 0, keys]: runs the print program of the context; answers True printed.
    Variant Print(const Variant& context, const Variant& keys);
    /// Draws the pictures of a document for the sign-off workflow (ExecWork [11, 0, request]).
    void RenderImages(const Variant& context, const Variant& request);
    Variant CallHelp(const DispatchArgs& args);
    std::string MessageFromTable(const std::string& kind, const std::string& code);
    /// The object, made on first use and kept for the manager's life.
    static Variant Kept(DispatchPtr& object, const std::function<DispatchPtr()>& create);
};

/// Registers HostManagerClassName, so CreateOleObject makes managers with these services.
void RegisterHostManagerClass(THostServices services = {});
