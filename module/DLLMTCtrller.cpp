/*
 * Implements the controller a host program drives to run one screen of this module. GetController
 * builds a controller through DLLControllerClass. Open creates the screen from frmRadicalClass,
 * checks the host's version and hooks the screen's show, hide, destroy and close events, so each
 * runs the screen's own handler and then reports an event code to the host through Notify.
 * SetParams and SetMode feed start data to an open screen, and CloseScreen, ShowModal and
 * destruction free it. screen_ is the shared state: every operation tests it, and DoDestroy clears
 * it when the screen goes.
 */
#include "module/DLLMTCtrller.h"

#include "platform/rtl/FileUtils.h"
#include "platform/widgets/Dialogs.h"
#include "screens/RadicalCF.h"

namespace {

TDLLBaseController* CreateDLLMTCtrller() {
    return NewObject<TDLLMTCtrller>();
}

std::string InternalError(const std::string& variableName) {
    return "KTR DLL Internal Error :\rNot Assign \"" + variableName + "\" varible";
}

/// A host right (its own bit order) and the FunctionMask bit it grants.
struct TRightMapping {
    std::int32_t HostBit;
    std::uint16_t MaskBit;
};
// Host bits 2 and 8 cross over: host delete (2) governs mask bit 8 and host edit (8) governs mask
// bit 2. The other bits map to themselves.
constexpr TRightMapping RightsMapping[] = {
    {1, 1},     // add
    {2, 8},     // delete
    {4, 4},     // query
    {8, 2},     // edit
    {16, 16},   // print
    {32, 32},   // approve
    {64, 64},   // unapprove
    {128, 128}, // void
};

/// A host mode code and the screen's start mode; some modes carry a parameter.
struct TModeMapping {
    std::int32_t HostMode;
    std::uint8_t StartMode;
    bool TakesModeParam;
};
// Host modes 10, 12 and 13 become start modes 9, 10 and 11. Only modes 7, 8 and 10 hand their mode
// parameter to the screen.
constexpr TModeMapping ModeMapping[] = {
    {1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 4, false},   {5, 5, false},
    {7, 7, true},  {8, 8, true},  {10, 9, true}, {12, 10, false}, {13, 11, false},
};

/// Any other host mode starts the screen normally.
TModeMapping MappingOf(std::int32_t hostMode) {
    for (const TModeMapping& mapping : ModeMapping)
        if (mapping.HostMode == hostMode)
            return mapping;
    // For example, mode 6 yields start mode 0 and no parameter.
    return {hostMode, 0, false};
}

/// Tells the user, then raises with the same text.
[[noreturn]] void RefuseVersion(const std::string& text) {
    ShowMessage(text);
    throw Exception(text);
}

} // namespace

TDLLControllerClass DLLControllerClass = &CreateDLLMTCtrller;
const TClassInfo* frmRadicalClass = nullptr;

// Each call makes a new controller, which the host frees.
TDLLBaseController* GetController() {
    if (!DLLControllerClass)
        throw Exception(InternalError("DLLControllerClass"));
    return DLLControllerClass();
}

void CheckHostVersion(const Variant& manager) {
    const std::string hostTooOld = "CorvaneWorkCenter version too old,please update!";
    // A refusal raised inside this block is caught by the handler below. The user then sees its
    // text and afterwards hostTooOld, and the raised text is hostTooOld followed by the refusal's
    // message. A Call that fails ends the same way.
    try {
        if (manager.Call("DependencyVersion").AsInteger() > RequiredHostVersion)
            RefuseVersion("This program's version is too old, please update.");
        if (manager.Call("DependencyVersion").AsInteger() < RequiredHostVersion)
            RefuseVersion("CorvaneWorkCenter version too old,please update.");
    } catch (const Exception& error) {
        ShowMessage(hostTooOld);
        throw Exception(hostTooOld + error.Message());
    }
}

// ---- TDLLBaseController ------------------------------------------------------------------

const TClassInfo& TDLLBaseController::StaticClass() {
    return DescribeClass<TDLLBaseController>([](TClassBuilder<TDLLBaseController>&) {});
}

void TDLLBaseController::DoCreate() {
    Notify(EventScreenCreated);
}

void TDLLBaseController::DoShow(TObject*) {
    Notify(EventScreenShown);
}

void TDLLBaseController::DoHide(TObject*) {
    Notify(EventScreenHidden);
}

void TDLLBaseController::DoDestroy(TObject*) {
    Notify(EventScreenDestroyed);
}

void TDLLBaseController::DoClose(TObject*, TCloseAction&) {
    Notify(EventScreenClosed);
}

void TDLLBaseController::Notify(std::int32_t eventCode) {
    OnNotify(eventCode, this);
}

void TDLLBaseController::SpareOperation() {}

// ---- TDLLMTCtrller -----------------------------------------------------------------------

const TClassInfo& TDLLMTCtrller::StaticClass() {
    return DescribeClass<TDLLMTCtrller>([](TClassBuilder<TDLLMTCtrller>&) {});
}

// The screen is closed while the controller is still whole, so the host receives the closed and
// destroyed events before the base class tears down.
void TDLLMTCtrller::BeforeDestruction() {
    CloseScreen(false);
    inherited::BeforeDestruction();
}

TDLLMTCtrller::~TDLLMTCtrller() {
    // Only reached with a screen when the host deleted the controller instead of freeing it;
    // nothing may escape a destructor.
    try {
        CloseScreen(false);
    } catch (...) {
    }
}

void TDLLMTCtrller::GetScreenText(std::string& text) {
    if (screen_)
        text = screen_->ScreenText;
}

bool TDLLMTCtrller::GetVisible() {
    return screen_ && screen_->Visible();
}

void TDLLMTCtrller::SetVisible(bool value) {
    if (!screen_)
        return;
    // Showing a form also makes it the active form, at the top of the Z order.
    screen_->SetVisible(value);
    // screen_ is tested again because showing runs the hooked OnShow chain, and a screen freed
    // there has cleared screen_ through DoDestroy.
    if (value && screen_ && screen_->WindowState() == wsMinimized)
        screen_->SetWindowState(wsNormal);
}

HWND TDLLMTCtrller::GetHandle() {
    return screen_ ? screen_->Handle() : 0;
}

std::int32_t TDLLMTCtrller::Open(const Variant& params) {
    Variant startParams = params;
    std::int32_t result = -1;
    // A second Open reuses the existing screen and only starts it again.
    if (!screen_) {
        screen_ = CreateScreen();
        screen_->SetProgramFile(GetModuleFileNameOf(&frmRadicalClass));
        // A refused host leaves screen_ set, without a host manager and without hooked events, and
        // the exception reaches the caller of Open.
        CheckHostVersion(Manager);
        screen_->SetHostManager(Manager);
        DoCreate();
        HookScreenEvents();
    }
    // StartProgram's answer decides the result: true gives 0 and false gives -1.
    if (screen_->StartProgram(startParams))
        result = 0;
    return result;
}

TfrmRadical* TDLLMTCtrller::CreateScreen() {
    if (!frmRadicalClass)
        throw Exception(InternalError("frmRadicalClass"));
    TComponent* created = frmRadicalClass->Create(nullptr);
    if (auto* screen = dynamic_cast<TfrmRadical*>(created))
        return screen;
    // A created object of another class is freed before raising, so a wrong frmRadicalClass leaves
    // no stray component.
    created->Free();
    throw Exception("The screen class " + frmRadicalClass->Name() + " is no TfrmRadical");
}

void TDLLMTCtrller::HookScreenEvents() {
    // Each previous handler is kept so the controller's Do* methods can run it before notifying
    // the host.
    savedOnShow_ = screen_->OnShow;
    screen_->OnShow = TNotifyEvent(this, &TDLLMTCtrller::DoShow);
    savedOnHide_ = screen_->OnHide;
    screen_->OnHide = TNotifyEvent(this, &TDLLMTCtrller::DoHide);
    savedOnDestroy_ = screen_->OnDestroy;
    screen_->OnDestroy = TNotifyEvent(this, &TDLLMTCtrller::DoDestroy);
    savedOnClose_ = screen_->OnClose;
    screen_->OnClose = TCloseEvent(this, &TDLLMTCtrller::DoClose);
}

std::int32_t TDLLMTCtrller::SetParams(const Variant& params) {
    if (!screen_ || !VarIsArray(params))
        return -1;
    try {
        // Element 0 is ignored. For example, [0, "A = 1"] sets only StartCondition, while [0, ["A
        // = ?", 5]] sets StartCondition to "A = ?" and StartValue to 5. Any Exception while
        // reading the array yields -1.
        const Variant& condition = params[1];
        if (!VarIsArray(condition)) {
            screen_->StartCondition = VarToStr(condition);
        } else {
            screen_->StartCondition = VarToStr(condition[0]);
            screen_->StartValue = condition[1];
        }
        return 0;
    } catch (const Exception&) {
        return -1;
    }
}

std::int32_t TDLLMTCtrller::SetMode(std::int32_t mode, std::int32_t rights,
                                    const Variant& modeParam) {
    if (!screen_)
        return -1;
    // Rights are only ever taken away: a set host bit leaves the mask as it is.
    for (const TRightMapping& right : RightsMapping)
        if ((rights & right.HostBit) == 0)
            screen_->FunctionMask &= static_cast<std::uint16_t>(~right.MaskBit);
    // The buttons are refreshed once all bits are cleared and before the start mode is set.
    screen_->UpdateButtons();
    TModeMapping mapping = MappingOf(mode);
    screen_->StartMode = mapping.StartMode;
    if (mapping.TakesModeParam)
        screen_->ModeParam = modeParam;
    return 0;
}

void TDLLMTCtrller::ShowModal(Variant& result) {
    if (!screen_)
        return;
    screen_->ShowModal();
    // screen_ is tested again because the modal run can end with the screen freed, which clears
    // screen_.
    if (screen_)
        result = screen_->ReturnData;
    CloseScreen(false);
}

void TDLLMTCtrller::CloseScreen(bool silent) {
    // IsDestroying stops a second free when this is reached during the screen's own destruction.
    if (!screen_ || screen_->IsDestroying())
        return;
    if (!silent) {
        TCloseAction action = caHide; // whatever the handlers choose, the screen goes
        // The close goes through the hooked chain, so the screen's handler runs and the host hears
        // EventScreenClosed before the screen is freed.
        DoClose(screen_, action);
    }
    // Freeing runs the hooked OnDestroy; a screen that was never hooked (its host failed
    // the version check) is forgotten here.
    if (TfrmRadical* screen = screen_) {
        screen->Free();
        screen_ = nullptr;
    }
}

std::int32_t TDLLMTCtrller::GetSessionInfo(Variant& info) {
    if (!screen_)
        return -1;
    TScreenSession session = screen_->Session();
    info = VarArrayOf({session.UserID, session.CompanyID, session.ProgramID, session.ProgramName});
    return 0;
}

bool TDLLMTCtrller::IsClosed() {
    return screen_ == nullptr;
}

void TDLLMTCtrller::DoShow(TObject* sender) {
    savedOnShow_(sender);
    inherited::DoShow(sender);
}

void TDLLMTCtrller::DoHide(TObject* sender) {
    savedOnHide_(sender);
    inherited::DoHide(sender);
}

void TDLLMTCtrller::DoDestroy(TObject* sender) {
    // The screen is going whatever its handlers do: forget it on the way out.
    struct ForgetScreen {
        TfrmRadical*& Screen;
        ~ForgetScreen() { Screen = nullptr; }
    } forget{screen_};
    if (!screen_)
        return;
    // The results are copied before any handler runs, so the host can read ResultCode and
    // ReturnValue after the screen is gone.
    ResultCode = screen_->ResultCode;
    ReturnValue = screen_->ReturnData;
    savedOnDestroy_(sender);
    inherited::DoDestroy(sender);
}

void TDLLMTCtrller::DoClose(TObject* sender, TCloseAction& action) {
    // The screen's own close handler runs first and may change action; the host is notified
    // afterwards.
    savedOnClose_(sender, action);
    inherited::DoClose(sender, action);
}
