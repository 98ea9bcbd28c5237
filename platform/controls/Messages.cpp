/*
 * Keeps one process-wide registry that maps window handles to the targets that receive their
 * messages, together with a queue of posted messages and the table of registered message names.
 * SendMessage looks up the target and calls its WndProc at once. PostMessage checks the handle,
 * queues the message and calls the posted hook; DispatchPostedMessages later drains the queue and
 * looks each handle up again. Utility windows are the only targets the registry owns: AllocateHWnd
 * creates one, and DeallocateHWnd releases its handle and destroys it.
 */
#include "platform/controls/Messages.h"

#include <deque>
#include <map>
#include <memory>

namespace {

struct PostedMessage {
    HWND Handle;
    TMessage Message;
};

// Targets does not own its targets. UtilityWindows owns the utility windows, and each of their raw
// pointers is also entered in Targets.
struct WindowRegistry {
    std::map<HWND, TWindowTarget*> Targets;
    // Handles start at a non-zero value and rise by 4, e.g. 0x10010 then 0x10014, so 0 stays free
    // to mean "no window" and a released handle is not handed out again.
    HWND NextHandle = 0x10010;
    std::deque<PostedMessage> Queue;
    std::map<std::string, UINT> RegisteredMessages;
    std::map<HWND, std::unique_ptr<TWindowTarget>> UtilityWindows;
};

// A function-local static is built on first use, so code that runs during static initialisation
// can already allocate handles.
WindowRegistry& Registry() {
    static WindowRegistry registry;
    return registry;
}

// Forwards every message to the stored function. IsTopLevelWindow keeps its default of true, so
// FindWindow can find a utility window by its class name.
class UtilityWindow : public TWindowTarget {
public:
    UtilityWindow(std::function<void(TMessage&)> handler, std::string className)
        : handler_(std::move(handler)), className_(std::move(className)) {}
    void WndProc(TMessage& message) override { handler_(message); }
    std::string WindowClassName() const override { return className_; }

private:
    std::function<void(TMessage&)> handler_;
    std::string className_;
};

} // namespace

HWND AllocateWindowHandle(TWindowTarget* target) {
    auto& registry = Registry();
    HWND handle = registry.NextHandle;
    registry.NextHandle += 4;
    registry.Targets[handle] = target;
    return handle;
}

void ReleaseWindowHandle(HWND handle) {
    Registry().Targets.erase(handle);
}

TWindowTarget* FindWindowTarget(HWND handle) {
    auto& targets = Registry().Targets;
    auto found = targets.find(handle);
    return found == targets.end() ? nullptr : found->second;
}

bool IsWindow(HWND handle) {
    return FindWindowTarget(handle) != nullptr;
}

// Result starts at 0, so a window that leaves it alone answers 0, the same as an unknown handle.
LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWindowTarget* target = FindWindowTarget(handle);
    if (!target)
        return 0;
    TMessage message{msg, wParam, lParam, 0};
    target->WndProc(message);
    return message.Result;
}

namespace {

std::function<void()>& MessagePostedHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SetMessagePostedHook(std::function<void()> hook) {
    MessagePostedHook() = std::move(hook);
}

// The handle is checked here and again when the message is dispatched, because the window may be
// released in between.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(handle))
        return false;
    Registry().Queue.push_back({handle, TMessage{msg, wParam, lParam, 0}});
    // The hook runs after the push, so a loop it wakes already sees the message waiting.
    if (MessagePostedHook())
        MessagePostedHook()();
    return true;
}

int DispatchPostedMessages() {
    int delivered = 0;
    auto& queue = Registry().Queue;
    while (!queue.empty()) {
        // The message is copied and popped before WndProc runs, so a handler that posts or clears
        // messages does not disturb the one being delivered. Because the loop re-tests empty(),
        // messages posted during dispatch are delivered in the same call.
        PostedMessage posted = queue.front();
        queue.pop_front();
        TWindowTarget* target = FindWindowTarget(posted.Handle);
        if (!target)
            continue;
        target->WndProc(posted.Message);
        ++delivered;
    }
    return delivered;
}

bool HasPostedMessages() {
    return !Registry().Queue.empty();
}

void ClearPostedMessages() {
    Registry().Queue.clear();
}

// std::map visits handles in ascending order, so "first" means the lowest live handle. An empty
// windowName matches any caption.
HWND FindWindow(const std::string& className, const std::string& windowName) {
    for (const auto& [handle, target] : Registry().Targets) {
        if (!target->IsTopLevelWindow() || target->WindowClassName() != className)
            continue;
        if (windowName.empty() || target->WindowText() == windowName)
            return handle;
    }
    return 0;
}

UINT RegisterWindowMessage(const std::string& name) {
    auto& registered = Registry().RegisteredMessages;
    auto found = registered.find(name);
    if (found != registered.end())
        return found->second;
    // Names are never removed, so the first new name gets WM_REGISTERED_FIRST, the second
    // WM_REGISTERED_FIRST + 1, and so on, and no number is given out twice.
    UINT number = WM_REGISTERED_FIRST + static_cast<UINT>(registered.size());
    registered[name] = number;
    return number;
}

HWND AllocateHWnd(std::function<void(TMessage&)> handler, const std::string& className) {
    auto window = std::make_unique<UtilityWindow>(std::move(handler), className);
    HWND handle = AllocateWindowHandle(window.get());
    Registry().UtilityWindows[handle] = std::move(window);
    return handle;
}

// The handle is released before the object is destroyed. An unknown handle erases nothing from
// either map.
void DeallocateHWnd(HWND handle) {
    ReleaseWindowHandle(handle);
    Registry().UtilityWindows.erase(handle);
}
