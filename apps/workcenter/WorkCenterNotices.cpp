/*
 * Opens the site database named by --database on each call and works on the message centre there:
 * it keeps a notice for each receiver, lists a user's notices, and opens one to turn its link into
 * program options. Database errors surface as Exception. KeepNotice and ShowNotices catch them and
 * answer a status, while ResolveNotice lets them through to its caller.
 */
#include "apps/workcenter/WorkCenterNotices.h"

#include "outside/host/MessageCentre.h"
#include "outside/host/SiteConnections.h"

#include <vector>

namespace {

TSqlConnection& SiteDatabase(TSiteConnections& connections, const TWorkCenterOptions& options) {
    if (options.Database.empty())
        throw Exception("The message list is on the site database: name it with --database");
    return connections.Connection(options.Database);
}

// A stamp of at least 14 characters, such as 20240315093005, becomes 2024-03-15 09:30:05; shorter
// text is shown unchanged.
std::string TimeText(const std::string& stamp) {
    if (stamp.size() < 14)
        return stamp;
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
           stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
}

} // namespace

int KeepNotice(const TWorkCenterOptions& options, const std::string& text, std::ostream& log) {
    std::vector<std::string> receivers = options.NoticeReceivers;
    if (receivers.empty())
        receivers.push_back(options.UserID);
    try {
        TSiteConnections connections;
        TMessageCentre centre(SiteDatabase(connections, options));
        for (const std::string& receiver : receivers) {
            // A failure at any receiver ends the loop, so the later receivers get nothing and the
            // call answers -7.
            int number = centre.Keep(receiver, options.UserID, text);
            log << "[host] notice " << number << " kept for " << receiver << "\n";
        }
        return 0;
    } catch (const Exception& error) {
        log << "[host] notice not kept: " << error.Message() << "\n";
        return -7;
    }
}

int ShowNotices(const TWorkCenterOptions& options, std::ostream& out, std::ostream& log) {
    try {
        TSiteConnections connections;
        std::vector<TNotice> notices =
            TMessageCentre(SiteDatabase(connections, options)).List(options.UserID);
        if (notices.empty())
            out << "No notices for " << options.UserID << ".\n";
        for (const TNotice& notice : notices)
            out << notice.Number << (notice.Read ? "  " : " *") << " " << TimeText(notice.Time)
                << " from " << notice.Sender << ": " << notice.Title << " (" << notice.Link.Program
                << ", " << notice.Link.Condition << ")\n";
        return 0;
    } catch (const Exception& error) {
        log << "CorvaneWorkCenter: " << error.Message() << "\n";
        return 1;
    }
}

void ResolveNotice(TWorkCenterOptions& options) {
    TSiteConnections connections;
    TNotice notice =
        TMessageCentre(SiteDatabase(connections, options)).Open(options.UserID, options.OpenNotice);
    options.ProgramCode = notice.Link.Program;
    // A company given on the command line wins over the company in the notice's link.
    if (options.CompanyID.empty())
        options.CompanyID = notice.Link.Company;
    options.HasCondition = true;
    options.Condition = notice.Link.Condition;
}
