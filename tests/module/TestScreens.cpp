// libTSTI01C.so: a test screen on top of the module library libCLNI07C.so, which it links
// against. Loading it registers TTestScreen as the module's screen class.
#include "module/TestScreenProbe.h"

#include "module/DLLMTCtrller.h"
#include "screens/RadicalCF.h"

#include <cstdlib>
#include <iostream>

namespace {

TTestScreenProbe& Probe() {
    static TTestScreenProbe probe;
    return probe;
}

/// With CLN_TEST_SCREEN_TRACE set (the work center tests), the log also goes to stderr.
void Trace(const std::string& line) {
    Probe().Log.push_back(line);
    if (std::getenv("CLN_TEST_SCREEN_TRACE"))
        std::cerr << "[test screen] " << line << "\n";
}

std::string Quoted(const Variant& value) {
    return value.IsArray() ? "(array)" : "\"" + VarToStr(value) + "\"";
}

class TTestScreen : public TfrmRadical {
    DECLARE_CLASS(TTestScreen, TfrmRadical)
    explicit TTestScreen(TComponent* owner) : TfrmRadical(owner) {
        ++Probe().ScreensCreated;
        Probe().Screen = this;
    }
    ~TTestScreen() override {
        if (Probe().Screen == this)
            Probe().Screen = nullptr;
    }

    bool StartProgram(const Variant& params) override {
        inherited::StartProgram(params);
        std::string request = VarToStr(StartParam4);
        Trace("StartProgram " + request);
        if (request == "refuse")
            return false;
        if (request == "throw")
            throw Exception("The test screen refuses to start");
        if (request.rfind("launch:", 0) == 0)
            Launch(request.substr(7));
        if (request == "close")
            PostMessage(Handle(), WM_CLOSE, 0, 0); // closes itself once the host's loop runs
        return true;
    }

    void UpdateButtons() override {
        Trace("UpdateButtons mask=" + std::to_string(FunctionMask) +
              " mode=" + std::to_string(StartMode));
    }

    void FormShow(TObject*) {
        Trace("screen OnShow mask=" + std::to_string(FunctionMask) +
              " mode=" + std::to_string(StartMode) + " param=" + Quoted(ModeParam) +
              " condition=\"" + StartCondition + "\" program=" + Session().ProgramID);
    }
    void FormHide(TObject*) { Trace("screen OnHide"); }
    void FormDestroy(TObject*) { Trace("screen OnDestroy"); }
    /// Like a document screen: a closed screen frees itself and reports how it ended.
    void FormClose(TObject*, TCloseAction& action) {
        Trace("screen OnClose");
        ResultCode = StartMode == 7 || StartMode == 8 ? 1 : 2;
        action = caFree;
    }

private:
    /// Asks the host to start another program, as the module's program launch does.
    void Launch(const std::string& code) {
        Variant context = VarArrayOf(
            {Session().UserID, Session().CompanyID, code, static_cast<long long>(Handle())});
        Variant options = VarArrayOf({0, 4, Variant()});
        Variant result;
        Variant status = HostManager().Call("ExecWork", ByRef{context}, Variant(""), ByRef{options},
                                            2, ByRef{result});
        Trace("ExecWork " + code + " answered " + VarToStr(status));
    }
};

const TClassInfo& TTestScreen::StaticClass() {
    return DescribeClass<TTestScreen>([](TClassBuilder<TTestScreen>& c) {
        c.FormFile("tests/module/forms/TestScreen.form");
        c.Method("FormShow", &TTestScreen::FormShow);
        c.Method("FormHide", &TTestScreen::FormHide);
        c.Method("FormDestroy", &TTestScreen::FormDestroy);
        c.Method("FormClose", &TTestScreen::FormClose);
    });
}
REGISTER_CLASS(TTestScreen)

/// The main block of this library.
[[maybe_unused]] const bool registered = [] {
    TTestScreenProbe& probe = Probe();
    probe.ControllerClass = &DLLControllerClass;
    probe.ScreenClass = &frmRadicalClass;
    probe.TestScreenClass = &TTestScreen::StaticClass();
    frmRadicalClass = probe.TestScreenClass;
    return true;
}();

} // namespace

TTestScreenProbe* TestScreenProbe() {
    return &Probe();
}
