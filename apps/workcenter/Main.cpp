// CorvaneWorkCenter: the host program of the module. Its file name contains "Corvane", which
// is how a module's screen knows it runs hosted rather than as a program of its own.
#include "apps/workcenter/WorkCenter.h"
#include "apps/workcenter/WorkCenterDriver.h"
#include "apps/workcenter/WorkCenterNotices.h"
#include "apps/workcenter/WorkCenterOptions.h"
#include "apps/workcenter/WorkCenterSignOff.h"

#include <exception>
#include <iostream>

// Parses the command line and runs exactly one mode, checked in a fixed order. The order is help,
// waiting messages, notices, then the sign-off inbox (a window with a display, text otherwise).
// After that comes a sign-off decision, and otherwise a hosted program run. Usage errors exit with
// 2, and unexpected failures with 1.
int main(int argc, char** argv) {
    try {
        TWorkCenterOptions options = ParseCommandLine(argc, argv);
        if (options.Help) {
            std::cout << UsageText();
            return 0;
        }
        if (options.ShowMessages)
            return ShowWaitingMessages(options.UserID, std::cout, std::cerr);
        if (options.ShowNotices)
            return ShowNotices(options, std::cout, std::cerr);
        if (options.ShowSignOffInbox)
            return DisplayAvailable() && !options.Headless
                       ? ShowSignOffWindow(options, std::cerr)
                       : ShowSignOffInbox(options, std::cout, std::cerr);
        if (options.ApproveSignOff || options.ReturnSignOff)
            return DecideSignOff(options, std::cout, std::cerr);
        // A sign-off job or notice named on the line is resolved before the work center is built,
        // so one that cannot be resolved ends the run with 1 before any host starts.
        if (options.OpenSignOff) {
            try {
                ResolveSignOffJob(options);
            } catch (const Exception& error) {
                std::cerr << "CorvaneWorkCenter: " << error.Message() << "\n";
                return 1;
            }
        }
        if (options.OpenNotice) {
            try {
                ResolveNotice(options);
            } catch (const Exception& error) {
                std::cerr << "CorvaneWorkCenter: " << error.Message() << "\n";
                return 1;
            }
        }
        return TWorkCenter(options, std::cout, std::cerr).Run();
    } catch (const EUsageError& error) {
        std::cerr << "CorvaneWorkCenter: " << error.Message() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "CorvaneWorkCenter: unexpected failure: " << error.what() << "\n";
        return 1;
    } catch (...) {
        // Catching everything else keeps any thrown value from escaping main.
        std::cerr << "CorvaneWorkCenter: unexpected failure of an unknown kind\n";
        return 1;
    }
}
