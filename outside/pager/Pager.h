#pragma once
// The pager "KTRPagerC.Class1": a program hands it a short message about a document (a
// sign-off to look at, a record changed) in the name of its user. The pager keeps one queue
// per user: a text file "<user>.txt" in the folder "Pager" under the client root, one message
// per line, oldest first, so the work center can deliver and show them. Lines are
//     time TAB company TAB program TAB text
// with the time as "yyyy-mm-dd hh:nn:ss" and tab, line break and backslash inside a field
// written as \t, \n, \r and \\.
#include "platform/rtl/Dispatch.h"

#include <string>
#include <vector>

inline constexpr const char* PagerClassName = "KTRPagerC.Class1";

struct TPagerMessage {
    std::string Time;
    std::string Company;
    std::string Program;
    std::string Text;
};

/// The queue file of a user. Characters other than letters, digits, '-' and '_' become '_'
/// in the file name. Raises EOleException without a client root or for an empty user.
std::string PagerQueueFile(const std::string& user);
/// The messages queued for a user, oldest first; none when the queue does not exist.
std::vector<TPagerMessage> ReadPagerQueue(const std::string& user);

/// A pager object answering ShowSendCorvane (var user, [company, program], text, unused):
/// queues the text for the user and returns true; raises EOleException when it cannot.
DispatchPtr CreatePager();
/// Registers PagerClassName, so CreateOleObject makes pagers.
void RegisterPagerClass();
