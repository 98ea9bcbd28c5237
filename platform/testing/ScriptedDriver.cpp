/*
 * Turns everything that would wait for a person into the next step of a queue built by the
 * chaining methods. RunModal, PopupMenu and ChooseFile take steps from the front with TakeStep and
 * act on them. Beep, CursorChanged and ShellExecute only record the call, and SystemMetric answers
 * from metrics_. A step of the wrong kind, or no step left, goes through Fail, which stores the
 * message for Problems and then throws. The constructor installs the driver and the destructor
 * puts back the previous one.
 */
#include "platform/testing/ScriptedDriver.h"

#include "platform/rtl/SysUtils.h"

namespace {

// Names a form in failure messages: a message dialog by its text, any other form by class and
// component name.
std::string Describe(TCustomForm& form) {
    if (auto* dialog = dynamic_cast<TMessageForm*>(&form))
        return "message dialog \"" + dialog->MessageLabel()->Caption() + "\"";
    return "form " + form.ClassName() + " (" + form.Name() + ")";
}

// Walks from the form's own class up through its parents, so a step naming a base class also
// matches a subclass; names are compared without case.
bool IsOfClass(const TCustomForm& form, const std::string& className) {
    for (const TClassInfo* info = &form.ClassType(); info; info = info->Parent())
        if (SameText(info->Name(), className))
            return true;
    return false;
}

// Depth-first: an item is tested and its submenu searched before the next sibling, so a match deep
// in an earlier item wins over a later sibling; null when nothing in the tree matches.
TMenuItem* FindMenuItem(TMenuItem* parent, const std::string& name) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (SameText(item->Name(), name))
            return item;
        if (TMenuItem* inner = FindMenuItem(item, name))
            return inner;
    }
    return nullptr;
}

} // namespace

// The comma goes only between names, so buttons Yes and No give "Yes,No".
std::string TDialogRecord::ButtonNames() const {
    std::string names;
    for (const auto& button : Buttons)
        names += (names.empty() ? "" : ",") + button.Name;
    return names;
}

// The current driver is saved before this one is installed, so the destructor can restore it.
TScriptedDriver::TScriptedDriver() {
    previous_ = &Application->Driver();
    Application->SetDriver(this);
}

// Restores only while this driver is still the installed one; a driver installed after it and
// still current stays.
TScriptedDriver::~TScriptedDriver() {
    if (&Application->Driver() == this)
        Application->SetDriver(previous_);
}

// The identifier text is used only in the description; Expected stays empty, which makes
// AnswerWithButton match the button by modal result.
TScriptedDriver& TScriptedDriver::AnswerDialog(TModalResult result) {
    std::string shown;
    ModalResultType().IntToIdent(result, shown);
    steps_.push_back(
        {StepKind::Dialog, "a message dialog answered with " + shown, "", result, {}, true});
    return *this;
}

// Expected carries the name, so the button is matched by name and Result is not used.
TScriptedDriver& TScriptedDriver::AnswerDialog(const std::string& buttonName) {
    steps_.push_back({StepKind::Dialog,
                      "a message dialog answered with " + buttonName,
                      buttonName,
                      mrNone,
                      {},
                      true});
    return *this;
}

TScriptedDriver& TScriptedDriver::OnForm(const std::string& className,
                                         std::function<void(TCustomForm&)> action) {
    steps_.push_back(
        {StepKind::Form, "a form " + className, className, mrNone, std::move(action), true});
    return *this;
}

// An OnForm step whose action only sets the modal result; RunModal then finds a result other than
// mrNone and asks the form to close.
TScriptedDriver& TScriptedDriver::CloseForm(const std::string& className, TModalResult result) {
    return OnForm(className, [result](TCustomForm& form) { form.SetModalResult(result); });
}

TScriptedDriver& TScriptedDriver::ChooseMenuItem(const std::string& itemName) {
    steps_.push_back(
        {StepKind::Menu, "a pop-up menu choosing " + itemName, itemName, mrNone, {}, true});
    return *this;
}

// Accept false makes PopupMenu return without clicking any item.
TScriptedDriver& TScriptedDriver::DismissMenu() {
    steps_.push_back({StepKind::Menu, "a pop-up menu closed", "", mrNone, {}, false});
    return *this;
}

TScriptedDriver& TScriptedDriver::ChooseFile(const std::string& fileName) {
    steps_.push_back(
        {StepKind::File, "a file dialog choosing " + fileName, fileName, mrNone, {}, true});
    return *this;
}

TScriptedDriver& TScriptedDriver::CancelFileDialog() {
    steps_.push_back({StepKind::File, "a file dialog cancelled", "", mrNone, {}, false});
    return *this;
}

// Failures come first, then one line per unused step: one failure and two steps left give three
// lines.
std::string TScriptedDriver::Problems() const {
    std::string text;
    for (const std::string& failure : failures_)
        text += failure + "\n";
    for (const Step& step : steps_)
        text += "step never used: " + step.Description + "\n";
    return text;
}

// The message is stored before throwing, so Problems shows it even when something above catches
// the exception.
void TScriptedDriver::Fail(const std::string& message) {
    failures_.push_back(message);
    throw EScriptFailure(message);
}

// Only the front step may be used, so steps are never skipped. On a mismatch Fail throws before
// pop_front, which leaves the step in the queue, where Problems also reports it as unused.
TScriptedDriver::Step TScriptedDriver::TakeStep(StepKind kind, const std::string& what) {
    if (steps_.empty())
        Fail("unexpected " + what + ": the script has no step left for it");
    if (steps_.front().Kind != kind)
        Fail("unexpected " + what + ": the script expected " + steps_.front().Description);
    Step step = steps_.front();
    steps_.pop_front();
    return step;
}

// Taken before any button is clicked, so the record shows the dialog as it was shown; Result is
// filled in later by AnswerWithButton.
TDialogRecord TScriptedDriver::Record(TMessageForm& dialog) {
    TDialogRecord record;
    record.Text = dialog.MessageLabel()->Caption();
    record.Caption = dialog.Caption();
    record.Type = dialog.DialogType();
    record.FontName = dialog.Font()->Name();
    record.FontCharset = dialog.Font()->Charset();
    for (TButton* button : dialog.Buttons())
        record.Buttons.push_back(
            {button->Name(), button->Caption(), button->ModalResult(), button->Default()});
    return record;
}

// With an empty Expected, the first button whose modal result equals step.Result is chosen;
// otherwise it is the first button whose name matches without case. The result is read from the
// dialog after Click.
void TScriptedDriver::AnswerWithButton(TMessageForm& dialog, TDialogRecord& record,
                                       const Step& step) {
    for (TButton* button : dialog.Buttons()) {
        bool fits = step.Expected.empty() ? button->ModalResult() == step.Result
                                          : SameText(button->Name(), step.Expected);
        if (fits) {
            button->Click();
            record.Result = dialog.ModalResult();
            return;
        }
    }
    Fail("the " + Describe(dialog) + " has no button for " + step.Description + " (it has " +
         record.ButtonNames() + ")");
}

// An index is kept rather than a reference because a nested RunModal during the click or the
// action can push onto dialogs_ and reallocate it.
void TScriptedDriver::RunModal(TCustomForm& form) {
    auto* dialog = dynamic_cast<TMessageForm*>(&form);
    std::size_t recordIndex = dialogs_.size();
    if (dialog)
        dialogs_.push_back(Record(*dialog));
    else
        modalForms_.push_back(form.ClassName());
    bool first = true;
    for (;;) {
        // After the first pass the description says "still open", so the failure shows the form
        // outlived its step.
        std::string what = (first ? "" : "still open ") + Describe(form);
        Step step = TakeStep(dialog ? StepKind::Dialog : StepKind::Form, what);
        first = false;
        if (dialog) {
            AnswerWithButton(*dialog, dialogs_[recordIndex], step);
        } else {
            // The step has already been taken off the queue, so a class mismatch is not also
            // listed as unused.
            if (!IsOfClass(form, step.Expected))
                Fail("unexpected " + what + ": the script expected " + step.Description);
            // Exceptions from the action go to the application's handler, as an event handler's
            // would; EScriptFailure is no Exception and passes through.
            try {
                step.Action(form);
            } catch (const Exception& error) {
                Application->HandleException(error);
            }
        }
        // Messages posted by the action are handled before the check. The loop ends only when a
        // result is set and CloseModal agrees; otherwise the form takes another step.
        Application->ProcessMessages();
        if (form.ModalResult() != mrNone && form.CloseModal())
            return;
    }
}

void TScriptedDriver::PopupMenu(TPopupMenu& menu, int x, int y) {
    // Recorded before the step is taken, so the menu appears in Menus even when the step fails.
    menus_.push_back(menu.Name());
    Step step = TakeStep(StepKind::Menu, "pop-up menu " + menu.Name());
    if (!step.Accept)
        return;
    TMenuItem* item = FindMenuItem(menu.Items(), step.Expected);
    if (!item)
        Fail("the pop-up menu " + menu.Name() + " has no item " + step.Expected);
    item->Click();
}

bool TScriptedDriver::ChooseFile(TFileDialogRequest& request) {
    // A copy is recorded before the scripted name is written into the request, so FileDialogs
    // keeps the request as it was passed in.
    fileDialogs_.push_back(request);
    Step step =
        TakeStep(StepKind::File, std::string(request.Save ? "save" : "open") + " file dialog");
    if (!step.Accept)
        return false;
    request.FileName = step.Expected;
    return true;
}

int TScriptedDriver::ShellExecute(const std::string& verb, const std::string& file,
                                  const std::string& parameters, const std::string&, int) {
    // Only records the call; the directory and show command are ignored and a fixed value is
    // returned without launching anything.
    shellCalls_.push_back({verb, file, parameters});
    return 42;
}

int TScriptedDriver::SystemMetric(int index) const {
    // Values given through SetSystemMetric take precedence; any other index falls back to
    // DefaultSystemMetric.
    auto found = metrics_.find(index);
    return found != metrics_.end() ? found->second : DefaultSystemMetric(index);
}

void TScriptedDriver::RunMessageLoop() {
    // Handles pending messages once and returns, so a message loop run under test never blocks.
    Application->ProcessMessages();
}
