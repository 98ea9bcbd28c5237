#pragma once
// The scripted application driver for tests: it answers dialogs and modal forms in order
// and records everything that would have waited for a person. It never blocks:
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
#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/widgets/Dialogs.h"

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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
    /// Installs itself as the application's driver until it is destroyed, when the driver
    /// before it comes back (drivers nest, the innermost answering).
    TScriptedDriver();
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
