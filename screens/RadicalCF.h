#pragma once
// TfrmRadical, the root of the screen ladder: every document screen of the module derives
// from it. The module's controller creates the registered screen class, hands it the module's
// file name, narrows its function mask, sets its start mode and parameters, and starts it
// with the host's start array; the screen hands back a result code and return data.
//
// This level holds what the controller and the host rely on: the function mask, start mode
// and parameters, the returned values, the start operation, and the decision whether the
// screen runs inside a host or as a program of its own. The rest of the base form (broker,
// data module, rights parsing, look-ups, localisation) extends this class in place: heirs
// override the virtual operations and call the inherited one first.
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>

/// The ProgID of the host manager a screen creates itself when it runs stand-alone.
inline constexpr const char* HostManagerProgID = "CorvaneWorkCenter.Manager";

/// The identity a screen runs under, as the host's start array and the program file give it.
struct TScreenSession {
    std::string UserID;
    std::string CompanyID;
    std::string DBName;
    std::string ProgramID;
    /// The program's display name from its program definition; empty until it is loaded.
    std::string ProgramName;
};

class TfrmRadical : public TForm {
    DECLARE_CLASS(TfrmRadical, TForm)
    explicit TfrmRadical(TComponent* owner);

    /// Functions the host allows: bit 0 add, 1 edit, 2 query, 3 delete, 4 print, 5 approve,
    /// 6 unapprove, 7 void; all nine low bits at creation, cleared bit by bit by the controller.
    std::uint16_t FunctionMask = 511;
    /// Start mode set by the controller: 0 normal, 1..11 as the host asked.
    std::uint8_t StartMode = 0;
    /// Parameter of start modes 7, 8 and 9.
    Variant ModeParam;
    /// Query condition and value the host hands over, run once the screen is shown.
    std::string StartCondition;
    Variant StartValue;
    /// Element 4 of the start array; an empty array when the screen runs stand-alone.
    Variant StartParam4;
    /// Element 3 of the start array: the host's frame window.
    HWND HostWindow = 0;
    /// The module's file, or the executable's when the screen runs stand-alone.
    std::string ProgramFile;
    /// What the host reads when the screen is destroyed.
    int ResultCode = 0;
    Variant ReturnData;
    /// A text for the host; the screens of this module leave it empty.
    std::string ScreenText;
    /// The screen closes at its next paint (a stand-alone start failed).
    bool CloseOnPaint = false;

    /// Starts the screen with the host's start array [user, company, database, host window,
    /// further value]; true when the screen accepted it. Raises what the start raises.
    virtual bool StartProgram(const Variant& params);
    /// Refreshes tool buttons and menus from the state, rights and function mask.
    virtual void UpdateButtons() {}
    /// The program code from the program file: "libCLNI07C.so" gives "CLNI07".
    virtual void GetProgramID(std::string& code);

    /// Whether the screen runs inside a host: by the program file when it is set, otherwise
    /// by the running executable's name (a host's name contains "Corvane"); a stand-alone
    /// screen takes the executable as its program file.
    bool IsHosted();
    void SetProgramFile(const std::string& name) { ProgramFile = name; }

    /// The host manager the screen's remote calls go through.
    void SetHostManager(const Variant& manager) { hostManager_ = manager; }
    const Variant& HostManager() const { return hostManager_; }
    const TScreenSession& Session() const { return session_; }

    // Handlers bound by the form file.
    void FormCreate(TObject* sender);
    void FormPaint(TObject* sender);

private:
    Variant hostManager_;
    TScreenSession session_;

    void StartStandAlone();
};
