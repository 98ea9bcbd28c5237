#pragma once
// The module's boundary with its host: the controller the host drives, the two class
// references the library sets when it is loaded, and the export GetController.
//
// The host calls the controller's operations through its table of virtual operations and
// reads and writes the four public fields of TDLLBaseController directly, so the order of
// both is part of the contract with the host and must not change.
#include "platform/components/Methods.h"
#include "platform/components/TypInfo.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>

class TfrmRadical;
class TDLLBaseController;

/// The host's event callback: (EventCode, Sender = the controller).
using TDLLNotifyEvent = TEvent<std::int32_t, TObject*>;

/// A reference to a controller class: creates an instance of it.
using TDLLControllerClass = TDLLBaseController* (*)();

/// Event codes the controller sends to OnNotify.
inline constexpr std::int32_t EventScreenCreated = 0x100;
inline constexpr std::int32_t EventScreenShown = 0x110;
inline constexpr std::int32_t EventScreenHidden = 0x120;
inline constexpr std::int32_t EventScreenDestroyed = 0x130;
inline constexpr std::int32_t EventScreenClosed = 0x140;

/// The DependencyVersion a host manager must answer for the module to run.
inline constexpr int RequiredHostVersion = 8000;

/// The controller as the host sees it. The first eleven operations belong to the concrete
/// controller; the last seven have bodies here.
class TDLLBaseController : public TObject {
    DECLARE_CLASS(TDLLBaseController, TObject)

    /// The screen's text for the host; without a screen `text` is left unchanged.
    virtual void GetScreenText(std::string& text) = 0;
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool value) = 0;
    virtual HWND GetHandle() = 0;
    /// Creates the screen when there is none and starts it; 0 when it accepted the start
    /// array, -1 otherwise. A missing screen class or a host of the wrong version raises.
    virtual std::int32_t Open(const Variant& params) = 0;
    /// Hands [anything, condition] or [anything, [condition, value]] to the screen; 0 or -1.
    virtual std::int32_t SetParams(const Variant& params) = 0;
    /// Withdraws the rights whose host bits are clear and sets the start mode; 0 or -1.
    virtual std::int32_t SetMode(std::int32_t mode, std::int32_t rights,
                                 const Variant& modeParam) = 0;
    /// Runs the screen modally, hands back its ReturnData and closes it.
    virtual void ShowModal(Variant& result) = 0;
    /// Closes (unless silent) and frees the screen.
    virtual void CloseScreen(bool silent) = 0;
    /// [user code, company code, program code, program name]; 0, or -1 without a screen.
    virtual std::int32_t GetSessionInfo(Variant& info) = 0;
    virtual bool IsClosed() = 0;
    virtual void DoCreate();
    virtual void DoShow(TObject* sender);
    virtual void DoHide(TObject* sender);
    virtual void DoDestroy(TObject* sender);
    virtual void DoClose(TObject* sender, TCloseAction& action);
    virtual void Notify(std::int32_t eventCode);
    virtual void SpareOperation();

    /// The host manager; the host writes it before Open.
    Variant Manager;
    /// The screen's ResultCode and ReturnData, copied when the screen is destroyed.
    std::int32_t ResultCode = 0;
    Variant ReturnValue;
    /// The host's event callback; may stay empty.
    TDLLNotifyEvent OnNotify;
};

/// The controller of this module: owns at most one screen, created from frmRadicalClass.
class TDLLMTCtrller : public TDLLBaseController {
    DECLARE_CLASS(TDLLMTCtrller, TDLLBaseController)
    TDLLMTCtrller() = default;
    /// Freeing the controller closes an open screen first.
    void BeforeDestruction() override;
    ~TDLLMTCtrller() override;

    void GetScreenText(std::string& text) override;
    bool GetVisible() override;
    void SetVisible(bool value) override;
    HWND GetHandle() override;
    std::int32_t Open(const Variant& params) override;
    std::int32_t SetParams(const Variant& params) override;
    std::int32_t SetMode(std::int32_t mode, std::int32_t rights, const Variant& modeParam) override;
    void ShowModal(Variant& result) override;
    void CloseScreen(bool silent) override;
    std::int32_t GetSessionInfo(Variant& info) override;
    bool IsClosed() override;
    void DoShow(TObject* sender) override;
    void DoHide(TObject* sender) override;
    void DoDestroy(TObject* sender) override;
    void DoClose(TObject* sender, TCloseAction& action) override;

private:
    TfrmRadical* screen_ = nullptr;
    TNotifyEvent savedOnShow_;
    TNotifyEvent savedOnHide_;
    TNotifyEvent savedOnDestroy_;
    TCloseEvent savedOnClose_;

    TfrmRadical* CreateScreen();
    void HookScreenEvents();
};

/// The controller class GetController instantiates: TDLLMTCtrller from the library's load on.
extern TDLLControllerClass DLLControllerClass;
/// The screen class Open creates (a TfrmRadical descendant); the library's main block sets it.
extern const TClassInfo* frmRadicalClass;

/// Raises when the host manager's DependencyVersion is not RequiredHostVersion, after
/// telling the user; a manager that cannot answer counts as too old a host.
void CheckHostVersion(const Variant& manager);

// The export the host finds with dlsym. Host and module share one object model: the host
// loads the module into its own process, both link the same shared platform library (one
// class registry, one application, one window registry) and the same C++ run-time, so the
// controller object, strings, variants, method pairs and exceptions cross the boundary as
// they are. The host includes this header and calls the controller's virtual operations;
// it frees the controller with Free(), which closes an open screen first.
extern "C" {
/// A new controller of DLLControllerClass; raises when no controller class is registered.
TDLLBaseController* GetController();
}
