#include "outside/host/MessageCentre.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <regex>

namespace {

// Matched literally, case included, anywhere in the text; ParseVdlkLink skips its length to reach
// company/program/query/condition.
const char* const LinkStart = "vdlk://Velmora/";
constexpr std::size_t MaxCodeLength = 10;
constexpr std::size_t MaxConditionLength = 1000;

[[noreturn]] void Refuse(const std::string& why) {
    throw Exception("The notice's link is refused: " + why);
}

// True only for 1 to 10 letters or digits: "C01" passes, while "" and "C-01" do not.
bool IsCode(const std::string& text) {
    return !text.empty() && text.size() <= MaxCodeLength &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

/// name = 'text' | name = number, joined by "and": the key condition screens write.
bool IsKeyCondition(const std::string& condition) {
    // One clause is a name or table.name, then "=", then either a quoted text (a quote inside it
    // is written twice) or a number with an optional minus sign and decimals.
    static const std::string clause =
        R"(\s*[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)?\s*=\s*)"
        R"(('([^']|'')*'|-?[0-9]+(\.[0-9]+)?)\s*)";
    // Clauses are joined by "and" in any case, with whitespace on both sides, and regex_match
    // needs the whole text to fit. So "ORD.NO = 'O''1' and LINE = 2" passes, but "NO > 5" does
    // not.
    static const std::regex pattern(clause + "(\\s[Aa][Nn][Dd]\\s" + clause + ")*");
    return condition.size() <= MaxConditionLength && std::regex_match(condition, pattern);
}

// Drops every character from '<' up to the next '>', so "<b>Hi</b>" gives "Hi". Text after a '<'
// that is never closed is dropped as well.
std::string WithoutMarkup(const std::string& text) {
    std::string plain;
    bool inTag = false;
    for (char c : text) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            plain += c;
    }
    return Trim(StringReplace(plain, "&nbsp", " ", rfReplaceAll));
}

// Reads columns by position, so the indexes must follow NoticeColumns: NM001 number, NM002
// receiver, NM003 sender, NM004 time, NM005 to NM007 link, NM008 title, NM009 read flag. Read is
// true only when the flag is exactly "Y".
TNotice NoticeOf(const TSqlRow& row) {
    TNotice notice;
    notice.Number = row[0].AsInteger();
    notice.Receiver = VarToStr(row[1]);
    notice.Sender = VarToStr(row[2]);
    notice.Time = VarToStr(row[3]);
    notice.Link = {VarToStr(row[4]), VarToStr(row[5]), VarToStr(row[6])};
    notice.Title = VarToStr(row[7]);
    notice.Read = VarToStr(row[8]) == "Y";
    return notice;
}

const char* const NoticeColumns =
    "SELECT NM001, NM002, NM003, NM004, NM005, NM006, NM007, NM008, NM009 FROM NTFMSG ";

} // namespace

TVdlkLink ParseVdlkLink(const std::string& text) {
    std::size_t start = text.find(LinkStart);
    if (start == std::string::npos)
        Refuse("it holds no vdlk://Velmora/ link");
    start += std::string(LinkStart).size();
    std::size_t end = text.find('"', start);
    if (end == std::string::npos)
        Refuse("the link is not closed");
    std::string target = text.substr(start, end - start);
    std::size_t slash1 = target.find('/');
    // slash2 stays npos when there is no first slash, so one test refuses both cases.
    std::size_t slash2 = slash1 == std::string::npos ? slash1 : target.find('/', slash1 + 1);
    if (slash2 == std::string::npos || target.compare(slash2, 7, "/query/") != 0)
        Refuse("it does not lead to company/program/query/condition");
    TVdlkLink link;
    link.Company = target.substr(0, slash1);
    link.Program = UpperCase(target.substr(slash1 + 1, slash2 - slash1 - 1));
    // The condition runs to the closing quote, so it may contain slashes but never a double quote.
    link.Condition = Trim(target.substr(slash2 + 7));
    if (!IsCode(link.Company))
        Refuse("the company \"" + link.Company + "\" is not a code");
    if (!IsCode(link.Program))
        Refuse("the program \"" + link.Program + "\" is not a program code");
    if (!IsKeyCondition(link.Condition))
        Refuse("the condition \"" + link.Condition + "\" is not a document key");
    return link;
}

std::string NoticeTitle(const std::string& text) {
    // "VDLK:Order ready$$rest" gives "Order ready". Without "$$", everything after "VDLK:" is
    // taken.
    if (text.rfind("VDLK:", 0) == 0) {
        std::size_t end = text.find("$$");
        return Trim(text.substr(5, end == std::string::npos ? std::string::npos : end - 5));
    }
    return WithoutMarkup(text);
}

int TMessageCentre::Keep(const std::string& receiver, const std::string& sender,
                         const std::string& text) {
    if (receiver.empty())
        throw Exception("A notice needs a receiver");
    // Parsed before the transaction starts, so a refused text leaves NTFMSG untouched.
    TVdlkLink link = ParseVdlkLink(text);
    TSqlTransaction transaction(connection_);
    // One above the highest number kept, or 1 on an empty table. It is read inside the same
    // transaction as the insert.
    int number =
        connection_.Query("SELECT COALESCE(MAX(NM001), 0) + 1 FROM NTFMSG").Rows[0][0].AsInteger();
    connection_.Execute("INSERT INTO NTFMSG (NM001, NM002, NM003, NM004, NM005, NM006, NM007, "
                        "NM008, NM009) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'N')",
                        {number, receiver, sender, FormatDateTime("yyyymmddhhnnsszzz", Now()),
                         link.Company, link.Program, link.Condition, NoticeTitle(text)});
    transaction.Commit();
    return number;
}

std::vector<TNotice> TMessageCentre::List(const std::string& receiver) {
    std::vector<TNotice> notices;
    TSqlResult result = connection_.Query(
        std::string(NoticeColumns) + "WHERE NM002 = ? ORDER BY NM001 DESC", {receiver});
    for (const TSqlRow& row : result.Rows)
        notices.push_back(NoticeOf(row));
    return notices;
}

TNotice TMessageCentre::Open(const std::string& receiver, int number) {
    TSqlResult result = connection_.Query(
        std::string(NoticeColumns) + "WHERE NM001 = ? AND NM002 = ?", {number, receiver});
    if (result.Rows.empty())
        throw Exception(receiver + " has no notice " + std::to_string(number));
    TNotice notice = NoticeOf(result.Rows[0]);
    // A kept link was checked when it came in; check again, the table may have been edited.
    ParseVdlkLink(std::string(LinkStart) + notice.Link.Company + "/" + notice.Link.Program +
                  "/query/" + notice.Link.Condition + "\"");
    // Marked read only after the link passes the check, so a refused notice stays unread.
    connection_.Execute("UPDATE NTFMSG SET NM009 = 'Y' WHERE NM001 = ?", {number});
    notice.Read = true;
    return notice;
}
