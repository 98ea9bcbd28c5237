#pragma once
// The pager "KTRPagerC.Class1": a program hands it a short message about a document (a
// sign-off to look at, a record changed) in the name of its user, the sender. The pager's
// send window asks the sender whom to send it to (and lets the text be changed); each
// recipient has a queue: a text file in the folder "Pager" under the client root, one message
// per line, oldest first, which the work center shows and empties. Lines are
//     time TAB sender TAB company TAB program TAB text
// with the time as "yyyy-mm-dd hh:nn:ss" and tab, line break and backslash inside a field
// written as \t, \n, \r and \\.
#include "platform/rtl/Dispatch.h"

#include <string>
#include <vector>

inline constexpr const char* PagerClassName = "KTRPagerC.Class1";

struct TPagerMessage {
    std::string Time;
    std::string Sender;
    std::string Company;
    std::string Program;
    std::string Text;
};

/// The queue file of a user, "<code>.txt", different for every user code: ASCII letters,
/// digits and '-' stay, any other byte is written "_" and two hex digits ("a.b" -> "a_2Eb").
/// Raises EOleException without a client root or for an empty user.
std::string PagerQueueFile(const std::string& user);
/// Appends a message (its Time is now) to the recipient's queue; EOleException when it cannot.
void QueuePagerMessage(const std::string& recipient, const TPagerMessage& message);
/// The messages queued for a user, oldest first; none when the queue does not exist.
std::vector<TPagerMessage> ReadPagerQueue(const std::string& user);
/// The messages queued for a user, oldest first, and the queue emptied.
std::vector<TPagerMessage> TakePagerQueue(const std::string& user);

/// A pager object answering ShowSendCorvane (var sender, [company, program], text, unused):
/// shows the send window; on Send queues the text for each recipient and returns true (false
/// when cancelled or nobody was named); raises EOleException when it cannot queue.
DispatchPtr CreatePager();
/// Registers PagerClassName, so CreateOleObject makes pagers.
void RegisterPagerClass();
