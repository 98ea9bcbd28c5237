#include "screens/RadicalCF.h"

#include "platform/rtl/Dispatch.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <cctype>

namespace {

/// A program of its own has no extension on Linux (".exe" elsewhere); a module is a ".so".
bool IsExecutableFile(const std::string& path) {
    std::string ext = ExtractFileExt(ExtractFileName(path));
    return ext.empty() || SameText(ext, ".exe");
}

/// The module's file name as it would be spelt elsewhere: "libCLNI07C.so" -> "CLNI07C.so".
std::string WithoutLibraryPrefix(const std::string& name) {
    bool library =
        SameText(ExtractFileExt(name), ".so") && name.size() > 3 && name.compare(0, 3, "lib") == 0;
    return library ? name.substr(3) : name;
}

} // namespace

const TClassInfo& TfrmRadical::StaticClass() {
    return DescribeClass<TfrmRadical>([](TClassBuilder<TfrmRadical>& c) {
        c.FormFile("screens/RadicalCF.form");
        c.Method("FormCreate", &TfrmRadical::FormCreate);
        c.Method("FormPaint", &TfrmRadical::FormPaint);
    });
}
REGISTER_CLASS(TfrmRadical)

TfrmRadical::TfrmRadical(TComponent* owner) : TForm(owner) {}

void TfrmRadical::FormCreate(TObject*) {
    FunctionMask = 511;
    StartCondition.clear();
    StartMode = 0;
    if (!IsHosted())
        StartStandAlone();
    Application->SetHintPause(100);
    Application->SetHintHidePause(500000);
}

// Outside a host the screen plays its own host: it makes the host manager, connects it and
// starts with the fixed start array of a stand-alone run.
void TfrmRadical::StartStandAlone() {
    try {
        Variant manager = CreateOleObject(HostManagerProgID);
        SetHostManager(manager);
        manager.Call("Connect");
        CloseOnPaint = !StartProgram(VarArrayOf({"KT", "VAZevi65", "VAZevi65", 0, Variant()}));
    } catch (const Exception& error) {
        Application->MessageBox(error.Message(), "Error!!", MB_OK | MB_ICONERROR);
        CloseOnPaint = true;
    }
}

void TfrmRadical::FormPaint(TObject*) {
    if (CloseOnPaint)
        Close();
}

bool TfrmRadical::IsHosted() {
    if (!ProgramFile.empty())
        return !IsExecutableFile(ProgramFile);
    std::string executable = GetModuleFileName();
    if (UpperCase(ExtractFileName(executable)).find("CORVANE") != std::string::npos)
        return true;
    ProgramFile = executable;
    return false;
}

void TfrmRadical::GetProgramID(std::string& code) {
    code.clear();
    if (ProgramFile.empty())
        return;
    std::string name = WithoutLibraryPrefix(ExtractFileName(ProgramFile));
    std::size_t end = name.find('.');
    if (end == std::string::npos)
        end = name.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    code = UpperCase(name.substr(0, end));
}

bool TfrmRadical::StartProgram(const Variant& params) {
    Hide();
    if (!IsHosted()) {
        StartParam4 = VarArrayCreate(0, -1);
    } else if (VarArrayHighBound(params, 1) > 3) {
        StartParam4 = params[4];
    } else {
        // Too short a start array: the screen closes itself once the host's loop runs (the
        // broker's message E 000038 goes with it once the screen has a broker).
        PostMessage(Handle(), WM_CLOSE, 0, 0);
    }
    session_.UserID = VarToStr(params[0]);
    session_.CompanyID = VarToStr(params[1]);
    session_.DBName = VarToStr(params[2]);
    GetProgramID(session_.ProgramID);
    HostWindow = static_cast<HWND>(params[3].AsInt64());
    return true;
}
