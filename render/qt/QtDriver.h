#pragma once
// The application driver over Qt 6 Widgets: the driver a person gets. Every shown form is a
// window; modal forms and message dialogs run in nested event loops until they have a modal
// result and may close; pop-up menus, file dialogs, opening files with the desktop, beeps,
// the hourglass cursor and the screen's metrics come from Qt. Its message loop is Qt's, with
// the platform's posted messages dispatched as soon as they are posted.
//
// The windows follow the forms: whenever a control asks to be painted again, after each
// piece of input and after each batch of posted messages, the driver brings every window in
// line with its form (new and freed controls, bounds, visibility, captions) and repaints it.
#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"

#include <QApplication>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TQtControlView;
class TQtFormWindow;

class TQtDriver : public TAppDriver {
public:
    /// Uses the running QApplication, or makes one (offscreen, VNC or the desktop, as
    /// QT_QPA_PLATFORM says).
    TQtDriver();
    ~TQtDriver() override;
    TQtDriver(const TQtDriver&) = delete;
    TQtDriver& operator=(const TQtDriver&) = delete;

    void RunModal(TCustomForm& form) override;
    void PopupMenu(TPopupMenu& menu, int x, int y) override;
    bool ChooseFile(TFileDialogRequest& request) override;
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory,
                     int showCommand) override;
    void Beep() override;
    void CursorChanged(TCursor cursor) override;
    void PaintNow(TCustomForm& form) override;
    int SystemMetric(int index) const override;
    void RunMessageLoop() override;

    /// The window of a form; nullptr while the form is not shown.
    TQtFormWindow* WindowOf(const TCustomForm* form) const;
    /// The view of a control; nullptr when it has none.
    TQtControlView* ViewOf(const TControl* control) const;
    /// The windows of the shown forms.
    std::vector<TQtFormWindow*> Windows() const;

    /// Brings every window in line with its form now.
    void SyncAll();
    /// Runs what a person's input does in the platform: an exception goes to the
    /// application's handler (an error dialog), then the windows follow the forms.
    void Input(const std::function<void()>& action);
    /// Whether the control has the platform's focus on the active form.
    bool HasFocus(const TControl* control) const;
    /// How many modal loops have begun: a piece of input that started one can tell.
    int ModalLoopsBegun() const { return modalLoopsBegun_; }

    // For the views and windows.
    TQtControlView* ViewFor(TControl* control, QWidget* parent);
    void Forget(TQtControlView* view);
    void Forget(TQtFormWindow* window);
    void Watch(TComponent* component);

private:
    class TFreeWatch;
    std::unique_ptr<QApplication> ownApplication_;
    /// Owns the queued calls to this driver: they are dropped when the driver goes.
    std::unique_ptr<QObject> queue_;
    std::unique_ptr<TFreeWatch> watch_;
    std::unordered_map<const TControl*, TQtControlView*> views_;
    std::unordered_map<const TCustomForm*, TQtFormWindow*> windows_;
    /// The forms running modally, innermost last; an entry is cleared when its form is freed.
    std::vector<TCustomForm*> modalForms_;
    int modalLoopsBegun_ = 0;
    bool syncQueued_ = false;
    bool dispatchQueued_ = false;
    bool syncing_ = false;

    void Freed(TComponent* component);
    void ScheduleSync();
    void ScheduleDispatch();
    void DispatchPosted();
    static void ShowUnexpected(const std::string& what);
    TQtFormWindow* EnsureWindow(TCustomForm* form);
    /// The window a newly shown form was opened from; nullptr when there is none.
    QWidget* OwnerWindowOf(const TCustomForm* form) const;
    /// Waits for and handles the next events.
    static void ProcessNextEvents();
};
