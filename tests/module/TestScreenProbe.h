#pragma once
// What the test screen library (libTSTI01C.so, built only for tests) shows the tests that
// load it: a log of what its screen went through and the module's class references. The
// library registers its screen class TTestScreen in the module's frmRadicalClass when it is
// loaded, the way a program's main block does.
//
// The test screen reacts to the further start value (element 4 of the start array):
// "refuse" makes its start operation answer false, "throw" makes it raise, and
// "launch:CODE" makes it ask the host manager to start program CODE.
#include "module/DLLMTCtrller.h"

#include <string>
#include <vector>

class TfrmRadical;

struct TTestScreenProbe {
    /// In order: "screen OnShow" and the other own handlers of the screen, "StartProgram",
    /// "UpdateButtons mask=M mode=S", and whatever the test adds (its events).
    std::vector<std::string> Log;
    /// The test screen while it exists.
    TfrmRadical* Screen = nullptr;
    int ScreensCreated = 0;
    /// The module's class references, so a test can take them away and put them back.
    TDLLControllerClass* ControllerClass = nullptr;
    const TClassInfo** ScreenClass = nullptr;
    const TClassInfo* TestScreenClass = nullptr;
};

extern "C" TTestScreenProbe* TestScreenProbe();
