/*
 * Turns argv into TWorkCenterOptions in one pass. Bare flags set booleans, an argument not
 * starting with -- is the single program code, and every other --name takes its value after '=' or
 * from the next argument. Numbers are range-checked and program codes are limited to letters and
 * digits. After the pass, cross-checks reject a program code given beside a notice or sign-off
 * job, a return without an opinion, and a line that asks for nothing. Every rejection is an
 * EUsageError; UsageText builds the matching help text.
 */
#include "apps/workcenter/WorkCenterOptions.h"

#include "apps/workcenter/ProgramModules.h"
#include "apps/workcenter/WorkCenterDriver.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace {

// from_chars must consume the whole text, and the result must lie in [low, high]. For --mode, "12"
// passes, while "12x", "+3", " 5" and "14" all fail; a value past int's range also fails, because
// from_chars then reports an error.
int ParseInteger(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw EUsageError(option + " takes a number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

/// Program codes are letters and digits only, so a code never leads out of the programs folder.
std::string ProgramCodeOf(const std::string& text) {
    // isalnum gets each character as unsigned char. An empty text or "../x" throws, and "clni07"
    // is returned as "CLNI07".
    bool valid = !text.empty() && std::all_of(text.begin(), text.end(),
                                              [](unsigned char c) { return std::isalnum(c); });
    if (!valid)
        throw EUsageError("A program code is letters and digits, such as CLNI07, not \"" + text +
                          "\"");
    return UpperCase(text);
}

/// A comma-separated list of user codes.
std::vector<std::string> ReceiversOf(const std::string& text) {
    std::vector<std::string> receivers;
    std::size_t start = 0;
    // The <= bound lets the field after the last comma be read. For "a,b" the loop reads "a", then
    // reads "b" with the comma position clamped to the size, and stops when start reaches size+1.
    // An empty text or a trailing comma yields an empty field and throws.
    while (start <= text.size()) {
        std::size_t comma = std::min(text.find(',', start), text.size());
        std::string user = Trim(text.substr(start, comma - start));
        if (user.empty())
            throw EUsageError("--notify takes user codes separated by commas, not \"" + text +
                              "\"");
        receivers.push_back(user);
        start = comma + 1;
    }
    return receivers;
}

} // namespace

TWorkCenterOptions ParseCommandLine(int argc, const char* const* argv) {
    TWorkCenterOptions options;
    // The login name is the default user; a --user anywhere on the line replaces it.
    options.UserID = GetUserName();
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            options.Help = true;
            continue;
        }
        if (argument == "--modal") {
            options.Modal = true;
            continue;
        }
        if (argument == "--headless") {
            options.Headless = true;
            continue;
        }
        if (argument == "--messages") {
            options.ShowMessages = true;
            continue;
        }
        if (argument == "--notices") {
            options.ShowNotices = true;
            continue;
        }
        if (argument == "--signoff") {
            options.ShowSignOffInbox = true;
            continue;
        }
        // Anything not beginning with -- is taken as a program code, so a single-dash option such
        // as -v fails in ProgramCodeOf instead of being reported as an unknown option.
        if (argument.rfind("--", 0) != 0) {
            if (!options.ProgramCode.empty())
                throw EUsageError("Only one program can be started, not also \"" + argument + "\"");
            options.ProgramCode = ProgramCodeOf(argument);
            continue;
        }
        // --name value, or --name=value.
        std::string name = argument;
        std::string value;
        // Splitting at the first '=' keeps any later '=' in the value: --condition=A=1 gives A=1.
        // Without '=', the next argument is taken whatever it is, so "--user --modal" makes the
        // user "--modal".
        if (std::size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            throw EUsageError(name + " needs a value");
        }
        // Repeated options overwrite: the last --user or --mode wins, and each --notify replaces
        // the receiver list instead of adding to it.
        if (name == "--user")
            options.UserID = value;
        else if (name == "--company")
            options.CompanyID = value;
        else if (name == "--database")
            options.Database = value;
        else if (name == "--rights")
            options.Rights = ParseInteger(name, value, 0, 255);
        else if (name == "--mode")
            options.Mode = ParseInteger(name, value, 0, 13);
        else if (name == "--mode-param")
            options.ModeParam = value;
        else if (name == "--condition") {
            // HasCondition tells "--condition=" with an empty value apart from no condition at
            // all.
            options.HasCondition = true;
            options.Condition = value;
        } else if (name == "--extra") {
            options.HasExtra = true;
            options.Extra = value;
        } else if (name == "--programs")
            options.ProgramsFolder = value;
        else if (name == "--notify")
            options.NoticeReceivers = ReceiversOf(value);
        else if (name == "--open-notice")
            options.OpenNotice = ParseInteger(name, value, 1, 2147483647);
        else if (name == "--open-signoff")
            options.OpenSignOff = ParseInteger(name, value, 1, 2147483647);
        else if (name == "--approve-signoff")
            options.ApproveSignOff = ParseInteger(name, value, 1, 2147483647);
        else if (name == "--return-signoff")
            options.ReturnSignOff = ParseInteger(name, value, 1, 2147483647);
        else if (name == "--opinion")
            options.Opinion = value;
        else
            throw EUsageError("Unknown option " + name + " (see --help)");
    }
    // These checks run after the loop, so option order does not matter: a program code is refused
    // whether it comes before or after --open-notice.
    if (options.OpenNotice && !options.ProgramCode.empty())
        throw EUsageError("--open-notice starts the notice's program, not also " +
                          options.ProgramCode);
    if ((options.OpenSignOff || options.ApproveSignOff || options.ReturnSignOff) &&
        !options.ProgramCode.empty())
        throw EUsageError("A sign-off job names its own program, not also " + options.ProgramCode);
    // Approving accepts an empty opinion; only a return must give one.
    if (options.ReturnSignOff && options.Opinion.empty())
        throw EUsageError("--return-signoff needs the --opinion that says why");
    // Help alone passes this check, but any other line without a program or a listing command,
    // such as one with only --user, is an error.
    if (options.ProgramCode.empty() && !options.Help && !options.ShowMessages &&
        !options.ShowNotices && !options.OpenNotice && !options.ShowSignOffInbox &&
        !options.OpenSignOff && !options.ApproveSignOff && !options.ReturnSignOff)
        throw EUsageError("Which program? Name its code, such as CLNI07 (see --help)");
    return options;
}

std::string UsageText() {
    // The default programs folder and the display paragraph are computed on each call, so the help
    // shows DefaultProgramsFolder and WorkCenterDisplayHelp as they are at that moment.
    return "Usage: CorvaneWorkCenter [options] PROGRAM\n"
           "       CorvaneWorkCenter [--user CODE] --messages\n"
           "       CorvaneWorkCenter [--user CODE] --database NAME --notices\n"
           "       CorvaneWorkCenter [--user CODE] --database NAME --open-notice N\n"
           "       CorvaneWorkCenter [--user CODE] --database NAME --signoff\n"
           "       CorvaneWorkCenter [--user CODE] --database NAME --open-signoff N\n"
           "       CorvaneWorkCenter [--user CODE] --database NAME --approve-signoff N "
           "[--opinion TEXT]\n"
           "       CorvaneWorkCenter [--user CODE] --database NAME --return-signoff N "
           "--opinion TEXT\n"
           "\n"
           "Starts the program PROGRAM (a program code such as CLNI07) from its module\n"
           "lib<PROGRAM>C.so in the programs folder, shows its screen and, when the screen is\n"
           "closed, reports the result code and return value the program handed back.\n"
           "\n"
           "Options:\n"
           "  --user CODE        user code (default: the login name)\n"
           "  --company CODE     company code\n"
           "  --database NAME    database name\n"
           "  --rights N         the rights granted, 0..255 (default 255, all): 1 add, 2 delete,\n"
           "                     4 query, 8 edit, 16 print, 32 approve, 64 unapprove, 128 void\n"
           "  --mode N           start mode (default 0, normal): 1..5 as given, 7 and 8 with\n"
           "                     --mode-param, 10 (with --mode-param), 12, 13\n"
           "  --mode-param TEXT  the parameter of start modes 7, 8 and 10\n"
           "  --condition TEXT   a query condition the screen opens with\n"
           "  --extra TEXT       a further start value handed to the program\n"
           "  --modal            run the screen modally\n"
           "  --headless         no windows, even when a display exists (for scripts)\n"
           "  --messages         show the user's waiting pager messages and empty the queue\n"
           "  --notices          list the user's notices of the message centre (* unread)\n"
           "  --open-notice N    open notice N: start its program with its query condition\n"
           "  --signoff          the sign-off jobs waiting for the user: the inbox window,\n"
           "                     or the list on standard output without windows\n"
           "  --open-signoff N   open the document of sign-off job N, read-only\n"
           "  --approve-signoff N  approve sign-off job N (its action is carried out)\n"
           "  --return-signoff N   return sign-off job N to its sender with --opinion\n"
           "  --opinion TEXT     the approver's opinion\n"
           "  --notify USERS     who receives the notices the screens send (user codes\n"
           "                     separated by commas; default: the user)\n"
           "  --programs FOLDER  the programs folder (default: " +
           DefaultProgramsFolder() +
           ")\n"
           "  --help             this text\n"
           "\n"
           "Display: " +
           WorkCenterDisplayHelp() +
           ".\n"
           "\n"
           "Exit status: 0 when the program ran and closed, 1 when it could not be loaded or\n"
           "started, 2 for a bad command line.\n";
}
