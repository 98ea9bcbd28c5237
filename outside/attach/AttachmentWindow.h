#pragma once
// The attachment window "AnnexaC.Class1" as a program calls it:
//     Init ([company, user, program, key text, key field names, mode])
//     ParentHandle := the calling screen's window
//     ShowModal
// The key text and the key field names are joined by "||". Mode "1" lets the user add and
// delete files; any other mode only lists, opens and saves copies. The window works on the
// site database and the company and user the host logged into: a call for another company
// or user is refused with a message, so a program cannot file or read documents in their
// name.
#include "platform/rtl/Dispatch.h"

#include <string>

inline constexpr const char* AttachmentClassName = "AnnexaC.Class1";

/// Who the host logged in as, and into which database.
struct TAttachmentHost {
    std::string Company;
    std::string UserID;
    std::string DBName;
    /// The language folder of the client the texts come from ("TfrmAttachments.Lng"); empty:
    /// the built-in Simplified Chinese texts.
    std::string LangFolder;
};

DispatchPtr CreateAttachmentWindow(const TAttachmentHost& host);
/// Registers AttachmentClassName for the host's login.
void RegisterAttachmentClass(const TAttachmentHost& host);
