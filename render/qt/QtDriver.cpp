/*
 * Puts the platform's forms on screen as Qt windows and runs its modal loops, menus, dialogs and
 * message loop on Qt's event loop. The driver keeps two maps, control to view and form to window,
 * filled by EnsureWindow and ViewFor during SyncAll and emptied by Freed when a free notification
 * arrives through TFreeWatch. Invalidations and posted messages only set a flag and queue one call
 * on queue_, so a burst of them costs one SyncAll or one dispatch. Input wraps every piece of user
 * input: it routes exceptions to the application and then always runs SyncAll, so the windows
 * match the forms after each action.
 */
#include "render/qt/QtDriver.h"

#include "render/qt/QtControlView.h"
#include "render/qt/QtFonts.h"
#include "render/qt/QtFormWindow.h"
#include "render/qt/QtMenus.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QUrl>

namespace {

// What ShellExecute answers: above 32 success, 2 no such file, 31 nothing to open it with.
constexpr int ShellOpened = 42;
constexpr int ShellFileNotFound = 2;
constexpr int ShellNoAssociation = 31;

/// Qt needs its argument count and vector for the life of the application.
int applicationArgc = 1;
char applicationName[] = "CorvaneWorkCenter";
char* applicationArgv[] = {applicationName, nullptr};

/// "Excel files|*.xls;*.xlsx|All|*.*" as "Excel files (*.xls *.xlsx);;All (*)".
QString QtFilter(const std::string& filter) {
    QStringList parts = ToQString(filter).split('|');
    QStringList filters;
    // Labels and patterns alternate, and a trailing label with no patterns is dropped: "A|*.txt|B"
    // gives "A (*.txt)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        patterns.replace("*.*", "*");
        filters << parts[i] + " (" + patterns + ")";
    }
    return filters.join(";;");
}

// Anything with a scheme separator, or starting with "mailto:", is handed to the desktop as a URL;
// everything else is a path resolved against the directory argument.
bool IsUrl(const std::string& file) {
    return file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
}

} // namespace

/// Tells the driver when a form or control it shows is freed.
class TQtDriver::TFreeWatch : public TComponent {
    DECLARE_CLASS(TFreeWatch, TComponent)
    explicit TFreeWatch(std::function<void(TComponent*)> freed)
        : TComponent(nullptr), freed_(std::move(freed)) {}
    // Only removals reach the callback, after the base class has done its own bookkeeping; the
    // component is still the one being freed.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove && freed_)
            freed_(component);
    }

private:
    std::function<void(TComponent*)> freed_;
};

const TClassInfo& TQtDriver::TFreeWatch::StaticClass() {
    return DescribeClass<TFreeWatch>([](TClassBuilder<TFreeWatch>&) {});
}

// An application is made only when none runs yet, so a host that made its own keeps it.
// Invalidating a control repaints its view and queues a sync; posting a message queues a dispatch.
TQtDriver::TQtDriver() {
    if (!QApplication::instance())
        ownApplication_ = std::make_unique<QApplication>(applicationArgc, applicationArgv);
    queue_ = std::make_unique<QObject>();
    watch_ = std::make_unique<TFreeWatch>([this](TComponent* component) { Freed(component); });
    InstallQtTextMeasure();
    SetInvalidateHandler([this](TControl* control) {
        if (TQtControlView* view = ViewOf(control))
            view->update();
        ScheduleSync();
    });
    SetMessagePostedHook([this] { ScheduleDispatch(); });
}

TQtDriver::~TQtDriver() {
    // The hooks go first so nothing calls back into a driver that is being taken apart.
    SetInvalidateHandler(nullptr);
    SetMessagePostedHook(nullptr);
    SetTextMeasure(nullptr);
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // The list is copied because each window's destructor calls Forget, which erases from windows_
    // while the loop would still be walking it.
    std::vector<TQtFormWindow*> windows = Windows();
    for (TQtFormWindow* window : windows)
        delete window;
    views_.clear();
    watch_.reset();
    queue_.reset();
    // Runs the deleteLater calls that Detach queued, while Qt is still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The body ends before the members go, so the fonts are dropped before ownApplication_
    // destroys the QApplication.
    ClearQtFontCache();
}

// ---- windows and views ---------------------------------------------------------------

TQtFormWindow* TQtDriver::WindowOf(const TCustomForm* form) const {
    auto found = windows_.find(form);
    return found == windows_.end() ? nullptr : found->second;
}

TQtControlView* TQtDriver::ViewOf(const TControl* control) const {
    auto found = views_.find(control);
    return found == views_.end() ? nullptr : found->second;
}

std::vector<TQtFormWindow*> TQtDriver::Windows() const {
    std::vector<TQtFormWindow*> windows;
    for (auto& [form, window] : windows_)
        windows.push_back(window);
    return windows;
}

// A control keeps one view for its whole life; when it has moved to another parent, the same view
// is reparented rather than rebuilt.
TQtControlView* TQtDriver::ViewFor(TControl* control, QWidget* parent) {
    TQtControlView* view = ViewOf(control);
    if (!view) {
        view = new TQtControlView(*this, control, parent);
        views_[control] = view;
        Watch(control);
    } else if (view->parentWidget() != parent) {
        view->setParent(parent);
    }
    return view;
}

void TQtDriver::Watch(TComponent* component) {
    component->FreeNotification(watch_.get());
}

void TQtDriver::Forget(TQtControlView* view) {
    // The entry is erased only while the map still points at this view, so a view being deleted
    // cannot remove a newer view's entry.
    if (TControl* control = view->Control(); control && ViewOf(control) == view)
        views_.erase(control);
}

void TQtDriver::Forget(TQtFormWindow* window) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
        if (it->second == window) {
            windows_.erase(it);
            return;
        }
}

// A form is also a control, and its client view is registered under it, so freeing a form runs
// both branches. Each entry is erased before Detach, so a later Forget finds nothing. For
// components that are not controls the cast gives nullptr and neither lookup finds anything.
void TQtDriver::Freed(TComponent* component) {
    auto* control = dynamic_cast<TControl*>(component);
    if (TQtControlView* view = ViewOf(control)) {
        views_.erase(control);
        view->Detach();
    }
    auto* form = dynamic_cast<TCustomForm*>(component);
    // The slot is cleared, not removed, so the levels that outer RunModal calls index stay valid.
    for (TCustomForm*& modal : modalForms_)
        if (modal == form)
            modal = nullptr;
    if (TQtFormWindow* window = WindowOf(form)) {
        windows_.erase(form);
        window->Detach();
    }
}

TQtFormWindow* TQtDriver::EnsureWindow(TCustomForm* form) {
    if (TQtFormWindow* window = WindowOf(form))
        return window;
    auto* window = new TQtFormWindow(*this, form);
    windows_[form] = window;
    // Registering the client view under the form lets an invalidation of the form repaint its
    // client area, and lets Freed detach that view.
    views_[form] = window->ClientView();
    Watch(form);
    return window;
}

QWidget* TQtDriver::OwnerWindowOf(const TCustomForm* form) const {
    // The screen keeps its forms topmost first: the first other shown one is the owner.
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* other = Screen->Forms(i);
        if (other != form && other->Visible() && !other->IsDestroying())
            if (TQtFormWindow* window = WindowOf(other))
                return window;
    }
    return nullptr;
}

void TQtDriver::SyncAll() {
    // A sync started from input handled during a sync returns at once. syncQueued_ is cleared
    // before the work, so an invalidation during this sync queues another one.
    if (syncing_)
        return;
    syncing_ = true;
    syncQueued_ = false;
    try {
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* form = Screen->Forms(i);
            // A form placed inside another control is drawn there, not in a window.
            if (form->IsDestroying() || form->IsLoading() || form->Parent())
                continue;
            TQtFormWindow* window = WindowOf(form);
            if (!form->Visible()) {
                if (window && window->isVisible())
                    window->hide();
                continue;
            }
            bool first = !window;
            window = EnsureWindow(form);
            window->Sync();
            // Shown only when new or hidden, so a visible window is not re-shown and re-activated
            // on every sync.
            if (first || !window->isVisible())
                window->ShowForm(OwnerWindowOf(form));
        }
    } catch (...) {
        // The flag is reset before rethrowing, or every later sync would return at once.
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

void TQtDriver::ScheduleSync() {
    // Many invalidations before the queued call runs share that one call.
    if (syncQueued_)
        return;
    syncQueued_ = true;
    QMetaObject::invokeMethod(
        queue_.get(), [this] { SyncAll(); }, Qt::QueuedConnection);
}

void TQtDriver::ScheduleDispatch() {
    if (dispatchQueued_)
        return;
    dispatchQueued_ = true;
    QMetaObject::invokeMethod(
        queue_.get(), [this] { DispatchPosted(); }, Qt::QueuedConnection);
}

void TQtDriver::DispatchPosted() {
    // The flag is cleared before processing, so a message posted while the queue is being handled
    // schedules another dispatch.
    dispatchQueued_ = false;
    Input([] { Application->ProcessMessages(); });
}

void TQtDriver::Input(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& error) {
        Application->HandleException(error);
    } catch (const std::exception& error) {
        // Not the program's own kind of error (a broken invariant): show it rather than let
        // it unwind through Qt's event loop, which cannot pass exceptions on.
        ShowUnexpected(error.what());
    }
    // Runs whether the action succeeded or threw.
    SyncAll();
}

void TQtDriver::ShowUnexpected(const std::string& what) {
    try {
        Application->MessageBox(what, "", MB_OK | MB_ICONERROR);
    } catch (const std::exception& error) {
        qCritical("%s (and it could not be shown: %s)", what.c_str(), error.what());
    }
}

bool TQtDriver::HasFocus(const TControl* control) const {
    auto* windowed = dynamic_cast<const TWinControl*>(control);
    // A form itself never counts; only controls inside a form can report the focus.
    return windowed && !dynamic_cast<const TCustomForm*>(control) && windowed->Focused();
}

// ---- the driver ----------------------------------------------------------------------

void TQtDriver::ProcessNextEvents() {
    QEventLoop loop;
    // Blocks until at least one event arrives, then handles the pending ones.
    loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void TQtDriver::RunModal(TCustomForm& form) {
    SyncAll();
    if (TQtFormWindow* window = WindowOf(&form); window && !window->isVisible())
        window->ShowForm(OwnerWindowOf(&form));
    // The form may be freed while it runs (its owner closed): then the loop ends.
    modalForms_.push_back(&form);
    ++modalLoopsBegun_;
    // The loop indexes its level instead of holding a reference, because a nested RunModal pushes
    // onto the same vector and may move its storage.
    std::size_t level = modalForms_.size() - 1;
    while (modalForms_[level]) {
        // Ending the application gives a waiting form a cancel result, so the loop can finish.
        if (Application->Terminated() && form.ModalResult() == mrNone)
            form.SetModalResult(mrCancel);
        if (form.ModalResult() != mrNone) {
            bool closed = false;
            // CloseModal can refuse, and then the loop keeps waiting. The action can also free the
            // form, which is why the slot is checked again.
            Input([&] { closed = form.CloseModal(); });
            if (closed || !modalForms_[level])
                break;
        }
        ProcessNextEvents();
    }
    bool freed = !modalForms_[level];
    modalForms_.resize(level);
    // A freed form is not touched again: the reference would dangle.
    if (freed)
        return;
    if (TQtFormWindow* open = WindowOf(&form))
        open->hide();
}

void TQtDriver::PopupMenu(TPopupMenu& menu, int x, int y) {
    QMenu popup;
    TMenuItem* chosen = nullptr;
    // The callback only records the item while the menu runs; it is clicked after the menu has
    // closed, through Input.
    FillQMenu(popup, *menu.Items(), [&chosen](TMenuItem* item) { chosen = item; });
    // The platform's screen point counts from the form's origin; put it over its window.
    QPoint at(x, y);
    if (TCustomForm* form = Screen->ActiveForm())
        if (TQtFormWindow* window = WindowOf(form))
            at = window->ClientView()->mapToGlobal(QPoint(x - form->Left(), y - form->Top()));
    popup.exec(at);
    if (chosen)
        Input([chosen] { chosen->Click(); });
}

bool TQtDriver::ChooseFile(TFileDialogRequest& request) {
    QString directory = ToQString(request.InitialDir);
    // With a file name, it is joined to the directory; an absolute name stays as it is under
    // QDir::filePath.
    QString start = request.FileName.empty()
                        ? directory
                        : QDir(directory).filePath(ToQString(request.FileName));
    QFileDialog dialog(nullptr, ToQString(request.Title), start, QtFilter(request.Filter));
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(ToQString(request.DefaultExt));
    dialog.setWindowModality(Qt::ApplicationModal);
    // A cancel, or an empty selection, returns false and leaves FileName as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.FileName = FromQString(dialog.selectedFiles().front());
    return true;
}

int TQtDriver::ShellExecute(const std::string& verb, const std::string& file,
                            const std::string& parameters, const std::string& directory, int) {
    QUrl url;
    if (IsUrl(file)) {
        url = QUrl(ToQString(file));
    } else {
        QFileInfo info(QDir(ToQString(directory)), ToQString(file));
        // A missing file is reported before the desktop is asked.
        if (!info.exists())
            return ShellFileNotFound;
        url = QUrl::fromLocalFile(info.absoluteFilePath());
    }
    // Any failure to open is reported as a missing association.
    return QDesktopServices::openUrl(url) ? ShellOpened : ShellNoAssociation;
}

void TQtDriver::Beep() {
    QApplication::beep();
}

void TQtDriver::PaintNow(TCustomForm& form) {
    // Long work runs without the message loop: bring the form's window up to date and let Qt
    // paint it, but take no input, which would reach a program that is busy.
    SyncAll();
    if (TQtFormWindow* window = WindowOf(&form); window && window->isVisible())
        window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQtDriver::CursorChanged(TCursor cursor) {
    bool waiting = cursor == crHourGlass || cursor == crSQLWait || cursor == crAppStart;
    // All stacked overrides are popped, so at most one is ever set, and only for the three waiting
    // cursors.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

int TQtDriver::SystemMetric(int index) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    QStyle* style = QApplication::style();
    switch (index) {
    case SM_CXSCREEN:
        // Without a primary screen the platform's default size is used.
        return screen ? screen->geometry().width() : DefaultSystemMetric(index);
    case SM_CYSCREEN:
        return screen ? screen->geometry().height() : DefaultSystemMetric(index);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return style->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CYCAPTION:
        return style->pixelMetric(QStyle::PM_TitleBarHeight);
    case SM_CYMENU:
        return QFontMetrics(QApplication::font()).height() + 6;
    default:
        return DefaultSystemMetric(index);
    }
}

void TQtDriver::RunMessageLoop() {
    for (;;) {
        Input([] { Application->ProcessMessages(); });
        // The forms are checked after each batch of messages: the loop ends once the application
        // is terminated or no form is visible and not being destroyed.
        bool anyShown = false;
        for (int i = 0; i < Screen->FormCount(); ++i)
            anyShown =
                anyShown || (Screen->Forms(i)->Visible() && !Screen->Forms(i)->IsDestroying());
        if (Application->Terminated() || !anyShown)
            break;
        ProcessNextEvents();
    }
    // The windows are only hidden here; the driver's destructor deletes them.
    for (TQtFormWindow* window : Windows())
        window->hide();
}
