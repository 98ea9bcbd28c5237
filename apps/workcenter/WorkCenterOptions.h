#pragma once
// The work center's command line: which program to start, for whom, with which rights and
// start mode, and where the program modules are.
#include "platform/rtl/Exceptions.h"

#include <string>
#include <vector>

/// A command line the work center cannot run.
class EUsageError : public Exception {
    using Exception::Exception;
};

struct TWorkCenterOptions {
    /// The program code, upper case ("CLNI07").
    std::string ProgramCode;
    std::string UserID;
    std::string CompanyID;
    std::string Database;
    /// The host's rights bits (1 add, 2 delete, 4 query, 8 edit, 16 print, 32 approve,
    /// 64 unapprove, 128 void); all of them unless narrowed.
    int Rights = 255;
    /// The host's start mode code; 0 starts normally.
    int Mode = 0;
    std::string ModeParam;
    bool HasCondition = false;
    std::string Condition;
    /// Element 4 of the start array; Empty unless given.
    bool HasExtra = false;
    std::string Extra;
    bool Modal = false;
    /// No windows even when a display exists: the headless driver answers for the person.
    bool Headless = false;
    /// Empty: the default programs folder.
    std::string ProgramsFolder;
    bool Help = false;
    /// Shows the user's waiting pager messages and empties the queue, instead of a program.
    bool ShowMessages = false;
    /// Who receives the notices this session's screens send; the user when empty.
    std::vector<std::string> NoticeReceivers;
    /// Lists the user's notices of the message centre, instead of a program.
    bool ShowNotices = false;
    /// The notice to open (its program with its condition); 0: none.
    int OpenNotice = 0;
    /// Lists the sign-off jobs waiting for the user, instead of a program.
    bool ShowSignOffInbox = false;
    /// The user's sign-off job to open (its document, read-only); 0: none.
    int OpenSignOff = 0;
    /// The user's sign-off job to approve or to return with the opinion; 0: none.
    int ApproveSignOff = 0;
    int ReturnSignOff = 0;
    std::string Opinion;
};

/// Reads the arguments after the program name; raises EUsageError for a bad command line.
TWorkCenterOptions ParseCommandLine(int argc, const char* const* argv);
/// The --help text.
std::string UsageText();
