/*
 * TMissingDriver turns every call that would wait for a person into an EAppDriverMissing that
 * names what was asked for. It still answers screen metrics from DefaultSystemMetric and ignores
 * beeps. The free functions GetSystemMetrics, ShellExecute and MessageBeep forward to whatever
 * driver Application currently holds.
 */
#include "platform/controls/AppDriver.h"

#include "platform/controls/Forms.h"

#include <algorithm>
#include <cctype>

namespace {

// Marked noreturn, so the overrides with a return value (ChooseFile, ShellExecute) need no return
// statement after calling it.
[[noreturn]] void NoDriver(const std::string& what) {
    throw EAppDriverMissing("no application driver installed: " + what +
                            " cannot be shown to anybody");
}

} // namespace

void TMissingDriver::RunModal(TCustomForm& form) {
    NoDriver("the modal form " + form.ClassName());
}

void TMissingDriver::PopupMenu(TPopupMenu& menu, int, int) {
    NoDriver("the pop-up menu " + menu.Name());
}

bool TMissingDriver::ChooseFile(TFileDialogRequest& request) {
    NoDriver(request.Save ? "a save file dialog" : "an open file dialog");
}

int TMissingDriver::ShellExecute(const std::string&, const std::string& file, const std::string&,
                                 const std::string&, int) {
    NoDriver("opening " + file);
}

// Beeps are dropped instead of raising, so code that only beeps keeps running without a driver.
void TMissingDriver::Beep() {}

int TMissingDriver::SystemMetric(int index) const {
    return DefaultSystemMetric(index);
}

void TMissingDriver::RunMessageLoop() {
    NoDriver("the message loop");
}

int DefaultSystemMetric(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return 1280;
    case SM_CYSCREEN:
        return 1024;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    default:
        // Any index not listed here, including unknown ones, yields 0.
        return 0;
    }
}

int GetSystemMetrics(int index) {
    return Application->Driver().SystemMetric(index);
}

int ShellExecute(HWND, const std::string& verb, const std::string& file,
                 const std::string& parameters, const std::string& directory, int showCommand) {
    // The system browser started with a page: here the desktop opens the page itself.
    std::string name = file.substr(
        file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The page in the parameters becomes the file and no parameters are passed on; with empty
    // parameters the browser path itself goes to the driver.
    if (name == "iexplore.exe" && !parameters.empty())
        return Application->Driver().ShellExecute(verb, parameters, "", directory, showCommand);
    return Application->Driver().ShellExecute(verb, file, parameters, directory, showCommand);
}

void MessageBeep(unsigned) {
    Application->Driver().Beep();
}
