#pragma once
// The work center's message centre: notices a screen sends ("VDLK:" texts with a vdlk:// link
// to a document) are kept per receiver in the site database's message list NTFMSG; opening
// one answers the program and query condition of its link, so the receiver sees the document.
//
// The link comes from another program and its condition ends up in a query, so only a key
// condition of the form the screens write is taken: name = 'text' or name = number, joined
// by "and". Anything else is refused before it is kept.
#include "platform/sql/SqlConnection.h"

#include <string>
#include <vector>

/// Where a vdlk:// link leads: vdlk://Velmora/<company>/<program>/query/<condition>.
struct TVdlkLink {
    std::string Company;
    std::string Program;
    std::string Condition;
};

/// The first vdlk:// link of a notice text; raises Exception saying why it is refused.
TVdlkLink ParseVdlkLink(const std::string& text);
/// What the list shows of a notice: the title of a "VDLK:<title>$$..." text, otherwise the
/// text without its mark-up.
std::string NoticeTitle(const std::string& text);

struct TNotice {
    int Number = 0;
    std::string Receiver;
    std::string Sender;
    std::string Time; ///< "YYYYMMDDhhmmsszzz"
    TVdlkLink Link;
    std::string Title;
    bool Read = false;
};

class TMessageCentre {
public:
    explicit TMessageCentre(TSqlConnection& connection) : connection_(connection) {}

    /// Keeps a notice for one receiver; answers its number. Raises when the link is refused.
    int Keep(const std::string& receiver, const std::string& sender, const std::string& text);
    /// The receiver's notices, newest first.
    std::vector<TNotice> List(const std::string& receiver);
    /// The receiver's notice of that number, marked read; raises when the receiver has none.
    TNotice Open(const std::string& receiver, int number);

private:
    TSqlConnection& connection_;
};
