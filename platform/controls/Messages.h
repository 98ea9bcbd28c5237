#pragma once
// Window handles and window messages without a windowing system. A windowed control gets
// a handle from a process-wide registry; messages are delivered synchronously (SendMessage,
// or Perform on the control itself) or queued (PostMessage) until the application's message
// loop dispatches them. FindWindow finds a top-level window by its window class name, which
// is how the module finds its host's main window.
#include <cstdint>
#include <functional>
#include <string>

using HWND = std::intptr_t; ///< 0 means "no window"
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Standard messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
/// The first message number free for a program's own messages (WM_USER + n).
inline constexpr UINT WM_USER = 0x0400;

// Messages of the component library itself.
inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_RELEASE = CM_BASE + 33; ///< a form frees itself

/// First number handed out by RegisterWindowMessage.
inline constexpr UINT WM_REGISTERED_FIRST = 0xC000;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

/// The data of WM_COPYDATA; LParam points at it for the duration of the SendMessage.
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

/// What a window handle leads to: windowed controls and utility windows.
class TWindowTarget {
public:
    virtual ~TWindowTarget() = default;
    virtual void WndProc(TMessage& message) = 0;
    /// The window class name FindWindow looks for.
    virtual std::string WindowClassName() const = 0;
    virtual std::string WindowText() const { return ""; }
    /// Only top-level windows are found by FindWindow.
    virtual bool IsTopLevelWindow() const { return true; }
};

/// Gives the target a new handle; the target must release it before it goes away.
HWND AllocateWindowHandle(TWindowTarget* target);
void ReleaseWindowHandle(HWND handle);
/// The target of a handle; nullptr for an unknown or released handle.
TWindowTarget* FindWindowTarget(HWND handle);
bool IsWindow(HWND handle);

/// Delivers at once and returns the window's result; 0 for an unknown handle.
LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
/// Queues the message; false for an unknown handle. A message whose window is gone by the
/// time it is dispatched is dropped.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
/// Called after each message is queued; a message loop that waits for its own events
/// installs it to wake up and dispatch (nullptr removes it).
void SetMessagePostedHook(std::function<void()> hook);
/// Dispatches the queued messages in order (including those posted meanwhile); returns how
/// many were delivered. The application's message loop calls it.
int DispatchPostedMessages();
/// Whether messages are waiting.
bool HasPostedMessages();
/// Drops every queued message (used when a test starts afresh).
void ClearPostedMessages();

/// The first top-level window with the class name (and the caption, when one is given).
HWND FindWindow(const std::string& className, const std::string& windowName = "");

/// A message number unique to the name for the life of the process (the same name gives
/// the same number).
UINT RegisterWindowMessage(const std::string& name);

/// A utility window that hands its messages to a function (for objects that are no control).
HWND AllocateHWnd(std::function<void(TMessage&)> handler,
                  const std::string& className = "TPUtilWindow");
void DeallocateHWnd(HWND handle);
