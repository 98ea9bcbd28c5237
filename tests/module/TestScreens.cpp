// libTSTI01C.so: a test screen on top of the module library libCLNI07C.so, which it links
// against. Loading it registers TTestScreen as the module's screen class.
#include "module/TestScreenProbe.h"

#include "module/DLLMTCtrller.h"
#include "screens/RadicalCF.h"

#include "platform/controls/Messages.h"

#include <cstdlib>
#include <iostream>

namespace {

// The probe is a function-local static, so it is built on first use. That includes the call from
// the registration lambda while the library loads, so every caller shares one instance.
TTestScreenProbe& Probe() {
    static TTestScreenProbe probe;
    return probe;
}

/// With CLN_TEST_SCREEN_TRACE set (the work center tests), the log also goes to stderr.
void Trace(const std::string& line) {
    // Every line goes to Log. It is copied to stderr only when the variable is set, whatever its
    // value.
    Probe().Log.push_back(line);
    if (std::getenv("CLN_TEST_SCREEN_TRACE"))
        std::cerr << "[test screen] " << line << "\n";
}

// An array is shown as (array). Any other value is shown as its string form in double quotes, so
// ABC becomes "ABC".
std::string Quoted(const Variant& value) {
    return value.IsArray() ? "(array)" : "\"" + VarToStr(value) + "\"";
}

class TTestScreen : public TfrmRadical {
    DECLARE_CLASS(TTestScreen, TfrmRadical)
    explicit TTestScreen(TComponent* owner) : TfrmRadical(owner) {
        // ScreensCreated counts every construction, but Screen keeps only the latest one. The
        // destructor clears Screen only while it still points at this object, so destroying an
        // older screen leaves a newer pointer in place.
        ++Probe().ScreensCreated;
        Probe().Screen = this;
    }
    ~TTestScreen() override {
        if (Probe().Screen == this)
            Probe().Screen = nullptr;
    }

    // The base start runs first and its result is ignored. The request is logged before it is
    // acted on, so even "refuse" and "throw" leave a StartProgram entry. The prefix checks use
    // distinct words, so one text matches at most one of them.
    bool StartProgram(const Variant& params) override {
        inherited::StartProgram(params);
        std::string request = VarToStr(StartParam4);
        Trace("StartProgram " + request);
        if (request == "refuse")
            return false;
        if (request == "throw")
            throw Exception("The test screen refuses to start");
        // substr(7) drops the seven letters of "launch:", so "launch:ABC" starts ABC.
        if (request.rfind("launch:", 0) == 0)
            Launch(request.substr(7));
        if (request == "close")
            PostMessage(Handle(), WM_CLOSE, 0, 0); // closes itself once the host's loop runs
        if (request.rfind("notice:", 0) == 0)
            SendNotice(request.substr(7));
        // "post:" is five characters long.
        if (request.rfind("post:", 0) == 0)
            PostTask(request.substr(5));
        // The keys begin after the first colon. Preview is told apart by letters 1 and 2:
        // "preview:" has r,e and "print:" has r,i. So "preview:A/1/2" prints A/1/2 as a preview.
        if (request.rfind("print:", 0) == 0 || request.rfind("preview:", 0) == 0)
            Print(request.substr(request.find(':') + 1), request[1] == 'r' && request[2] == 'e');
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
        // Start modes 7 and 8 end with ResultCode 1 and every other mode ends with 2. caFree makes
        // the closed screen free itself.
        ResultCode = StartMode == 7 || StartMode == 8 ? 1 : 2;
        action = caFree;
    }

private:
    /// Asks the host to start another program, as the module's program launch does.
    void Launch(const std::string& code) {
        // The window handle travels as a 64-bit integer next to the user, the company and the
        // program code.
        Variant context = VarArrayOf(
            {Session().UserID, Session().CompanyID, code, static_cast<long long>(Handle())});
        Variant options = VarArrayOf({0, 4, Variant()});
        Variant result;
        // Only the returned status is logged; result is not read.
        Variant status = HostManager().Call("ExecWork", ByRef{context}, Variant(""), ByRef{options},
                                            2, ByRef{result});
        Trace("ExecWork " + code + " answered " + VarToStr(status));
    }

    /// Sends the host's main window a message-centre notice for a key condition, as document
    /// screens do.
    void SendNotice(const std::string& condition) {
        std::string text = "VDLK:Test screen$$<font size=\"2\"><p>&nbsp</p> "
                           "<A href=\"vdlk://Velmora/" +
                           Session().CompanyID + "/TSTI01/query/" + condition +
                           "\"><p>key</p></font></A>";
        // When no window of that class exists, nothing is sent and the log records why.
        HWND host = FindWindow("KTR_Marvest_MainMenu");
        if (!host) {
            Trace("notice: no host window");
            return;
        }
        // The length counts the terminating zero, size()+1, so the receiver gets a complete C
        // string. The pointer refers to text, which stays alive until SendMessage returns.
        COPYDATASTRUCT data{0, static_cast<std::uint32_t>(text.size() + 1), text.c_str()};
        SendMessage(host, WM_COPYDATA, static_cast<WPARAM>(Handle()),
                    reinterpret_cast<LPARAM>(&data));
        Trace("notice sent");
    }

    /// Posts a message-centre task for a key condition, shaped as the broker posts it.
    void PostTask(const std::string& condition) {
        Variant context = VarArrayOf({Session().UserID, Session().CompanyID, "NTFY05", Variant()});
        std::string link = "<A href=\"vdlk://Velmora/" + Session().CompanyID + "/TSTI01/query/" +
                           condition + "\">Test screen</A>";
        // The task holds "0" and then a three-element array whose last element is the link.
        Variant task = VarArrayOf({"0", VarArrayOf({"", "", link})});
        Variant options = VarArrayOf({0, 4, Unassigned()});
        Variant result;
        Variant status = HostManager().Call("ExecWork", ByRef{context}, ByRef{task}, ByRef{options},
                                            2, ByRef{result});
        Trace("message-centre task answered " + VarToStr(status));
    }

    /// Asks the host to print the inspection "type/number/count" with the print program.
    void Print(const std::string& keys, bool preview) {
        std::vector<Variant> parts;
        // start <= size() keeps a trailing empty part. For example, "A/12/3" yields A, 12 and 3,
        // and the loop stops at start 7. "A/1/" yields A, 1 and an empty part, and an empty keys
        // text yields one empty part.
        for (std::size_t start = 0; start <= keys.size();) {
            std::size_t slash = std::min(keys.find('/', start), keys.size());
            parts.push_back(Variant(keys.substr(start, slash - start)));
            start = slash + 1;
        }
        Variant context = VarArrayOf(
            {Session().UserID, Session().CompanyID, "CLNP44", static_cast<long long>(Handle())});
        // The last option element carries the preview flag together with the split keys.
        Variant options = VarArrayOf({6, 0, VarArrayOf({preview, VarArrayOf(parts)})});
        Variant result;
        // Only Exception is caught and logged, so a refused print does not leave StartProgram;
        // other exception types pass through.
        try {
            HostManager().Call("ExecWork", ByRef{context}, Unassigned(), ByRef{options}, 0,
                               ByRef{result});
            Trace("print answered " + VarToStr(result));
        } catch (const Exception& error) {
            Trace("print refused: " + error.Message());
        }
    }
};

// The form file's event names resolve to these four handlers by name.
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
    // The original references are stored before the overwrite. ScreenClass holds the address of
    // frmRadicalClass itself, so a test can write through it to take the test screen away or put
    // it back.
    TTestScreenProbe& probe = Probe();
    probe.ControllerClass = &DLLControllerClass;
    probe.ScreenClass = &frmRadicalClass;
    probe.TestScreenClass = &TTestScreen::StaticClass();
    // From here on, the module creates TTestScreen wherever it creates its screen class.
    frmRadicalClass = probe.TestScreenClass;
    return true;
}();

} // namespace

// Because of C linkage, tests can look this function up by its plain name in the loaded library.
// It always returns the same single probe.
TTestScreenProbe* TestScreenProbe() {
    return &Probe();
}
