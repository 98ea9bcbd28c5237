#pragma once
// The application driver: the one object through which everything that waits for a person
// passes - modal forms and message dialogs, pop-up menus, file dialogs, opening files and
// URLs with the desktop, beeps, the hourglass cursor, screen and system metrics. The Qt
// renderer is the driver a user gets. Tests use TScriptedDriver, which never blocks:
//
//     TScriptedDriver driver;                          // installed while it lives
//     driver.AnswerDialog(mrYes)                       // the first modal: a message dialog
//           .OnForm<TfrmCopy>([](TfrmCopy& form) {     // the second: a form of this class
//               form.edSource1->SetText("A001");
//               form.BBOK->Click();                    // ends it with BBOK's modal result
//           });
//     ... run the code under test ...
//     EXPECT_EQ(driver.Problems(), "");                // every step used, nothing unexpected
//     EXPECT_EQ(driver.Dialogs()[0].Type, mtConfirmation);
//
// A modal form or dialog the script does not expect, or one that is still open when its
// steps are used up, fails at once: the failure is recorded in Problems() and raised as
// EScriptFailure (which is no Exception, so handlers for Exception let it pass).
#include "platform/Dialogs.h"
#include "platform/Forms.h"

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Indexes of system metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

/// What a file dialog asks and, when chosen, the file.
struct TFileDialogRequest {
    bool Save = false;
    std::string Title;
    std::string Filter;
    std::string DefaultExt;
    std::string InitialDir;
    std::string FileName;
};

class TAppDriver {
public:
    virtual ~TAppDriver() = default;
    /// Runs a shown modal form until it has a modal result and CloseModal lets it close.
    virtual void RunModal(TCustomForm& form) = 0;
    /// Shows a pop-up menu at a screen point; the person may click one of its items.
    virtual void PopupMenu(TPopupMenu& menu, int x, int y) = 0;
    /// Asks for a file; false when the person cancelled.
    virtual bool ChooseFile(TFileDialogRequest& request) = 0;
    /// Opens a file or URL with the desktop; more than 32 on success.
    virtual int ShellExecute(const std::string& verb, const std::string& file,
                             const std::string& parameters, const std::string& directory,
                             int showCommand) = 0;
    virtual void Beep() = 0;
    /// The screen cursor changed (crHourGlass while the program works).
    virtual void CursorChanged(TCursor cursor) {}
    virtual int SystemMetric(int index) const = 0;
    /// The application's message loop; returns when the application terminates.
    virtual void RunMessageLoop() = 0;
};

/// Raised by the scripted driver when the program does something the script did not say.
class EScriptFailure : public std::logic_error {
    using std::logic_error::logic_error;
};

struct TDialogButtonRecord {
    std::string Name;
    std::string Caption;
    TModalResult ModalResult = mrNone;
    bool Default = false;
};

/// A message dialog as it was shown.
struct TDialogRecord {
    std::string Text;
    std::string Caption;
    TMsgDlgType Type = mtCustom;
    std::vector<TDialogButtonRecord> Buttons;
    std::string FontName;
    int FontCharset = 0;
    /// The button it was answered with.
    TModalResult Result = mrNone;
    /// The button names joined with ",": "Yes,No,Cancel".
    std::string ButtonNames() const;
};

struct TShellRecord {
    std::string Verb;
    std::string File;
    std::string Parameters;
};

class TScriptedDriver : public TAppDriver {
public:
    enum NotInstalledTag { NotInstalled };
    /// Installs itself as the application's driver until it is destroyed, when the driver
    /// before it comes back (drivers nest, the innermost answering).
    TScriptedDriver();
    /// A driver that does not install itself (the application's default).
    explicit TScriptedDriver(NotInstalledTag);
    ~TScriptedDriver() override;
    TScriptedDriver(const TScriptedDriver&) = delete;
    TScriptedDriver& operator=(const TScriptedDriver&) = delete;

    // ---- the script: one step per thing that waits for a person, in order ----

    /// The next modal is a message dialog; answer it with the button of that result.
    TScriptedDriver& AnswerDialog(TModalResult result);
    /// ... with the button of that name ("Yes", "OK" ...).
    TScriptedDriver& AnswerDialog(const std::string& buttonName);
    /// The next modal is a form of that class (or a subclass); the action does what a person
    /// would. A form still open afterwards takes the next step too.
    TScriptedDriver& OnForm(const std::string& className, std::function<void(TCustomForm&)> action);
    template <class F> TScriptedDriver& OnForm(std::function<void(F&)> action) {
        return OnForm(F::StaticClass().Name(),
                      [action](TCustomForm& form) { action(dynamic_cast<F&>(form)); });
    }
    /// The next modal is a form of that class; it is closed with the result.
    TScriptedDriver& CloseForm(const std::string& className, TModalResult result);
    /// The next pop-up menu: the item with that component name is clicked.
    TScriptedDriver& ChooseMenuItem(const std::string& itemName);
    /// The next pop-up menu is closed without a choice.
    TScriptedDriver& DismissMenu();
    /// The next file dialog answers with the file, or is cancelled.
    TScriptedDriver& ChooseFile(const std::string& fileName);
    TScriptedDriver& CancelFileDialog();

    // ---- what happened ----

    const std::vector<TDialogRecord>& Dialogs() const { return dialogs_; }
    /// Class names of the modal forms shown (message dialogs not included).
    const std::vector<std::string>& ModalForms() const { return modalForms_; }
    const std::vector<TShellRecord>& ShellCalls() const { return shellCalls_; }
    const std::vector<TFileDialogRequest>& FileDialogs() const { return fileDialogs_; }
    const std::vector<std::string>& Menus() const { return menus_; }
    const std::vector<TCursor>& Cursors() const { return cursors_; }
    int Beeps() const { return beeps_; }
    int PendingSteps() const { return static_cast<int>(steps_.size()); }
    /// Every failure, and every step that was never used, one per line; empty when the
    /// program did exactly what the script said.
    std::string Problems() const;

    void SetSystemMetric(int index, int value) { metrics_[index] = value; }

    void RunModal(TCustomForm& form) override;
    void PopupMenu(TPopupMenu& menu, int x, int y) override;
    bool ChooseFile(TFileDialogRequest& request) override;
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory,
                     int showCommand) override;
    void Beep() override { ++beeps_; }
    void CursorChanged(TCursor cursor) override { cursors_.push_back(cursor); }
    int SystemMetric(int index) const override;
    void RunMessageLoop() override;

private:
    enum class StepKind { Dialog, Form, Menu, File };
    struct Step {
        StepKind Kind;
        std::string Description;
        std::string Expected; ///< class name, button name, menu item or file name
        TModalResult Result = mrNone;
        std::function<void(TCustomForm&)> Action;
        bool Accept = true;
    };

    bool installed_;
    TAppDriver* previous_ = nullptr;
    std::deque<Step> steps_;
    std::vector<std::string> failures_;
    std::vector<TDialogRecord> dialogs_;
    std::vector<std::string> modalForms_;
    std::vector<TShellRecord> shellCalls_;
    std::vector<TFileDialogRequest> fileDialogs_;
    std::vector<std::string> menus_;
    std::vector<TCursor> cursors_;
    int beeps_ = 0;
    std::map<int, int> metrics_;

    [[noreturn]] void Fail(const std::string& message);
    Step TakeStep(StepKind kind, const std::string& what);
    void AnswerWithButton(TMessageForm& dialog, TDialogRecord& record, const Step& step);
    static TDialogRecord Record(TMessageForm& dialog);
};

/// System metrics from the application driver.
int GetSystemMetrics(int index);
/// The metrics of a plain 1280x1024 screen, for drivers without a real display.
int DefaultSystemMetric(int index);
/// Opens a file or URL through the application driver; more than 32 on success.
int ShellExecute(HWND window, const std::string& verb, const std::string& file,
                 const std::string& parameters, const std::string& directory, int showCommand);
/// A beep through the application driver.
void MessageBeep(unsigned type = 0);
