// clni07: the inspection screen run as a program of its own, without the work center. The
// screen logs in as the stand-alone user KT of company VAZevi65 on the site database VAZevi65
// (scripts/demo-site makes it beside the demo database). Its file name has no "Corvane" in it,
// which is how the screen knows it is not hosted.
#include "apps/clni07/StandAloneScreen.h"
#include "apps/workcenter/WorkCenterDriver.h"

#include "platform/rtl/Exceptions.h"

#include <exception>
#include <iostream>
#include <string>

namespace {

std::string UsageText() {
    return "usage: clni07 [--headless]\n"
           "Runs the cleanroom inspection screen without the work center, logged in as user KT\n"
           "of company VAZevi65 on the site database VAZevi65 (MARVEST_REGISTRY names the\n"
           "site's registry file). The screen is shown in\n" +
           WorkCenterDisplayHelp() + ".\n";
}

} // namespace

int main(int argc, char** argv) {
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--headless") {
            headless = true;
        } else if (argument == "--help" || argument == "-h") {
            std::cout << UsageText();
            return 0;
        } else {
            std::cerr << "clni07: unknown argument \"" << argument << "\"\n" << UsageText();
            return 2;
        }
    }
    try {
        return RunStandAloneScreen(headless, std::cerr);
    } catch (const Exception& error) {
        std::cerr << "clni07: " << error.Message() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "clni07: unexpected failure: " << error.what() << "\n";
        return 1;
    }
}
