/*
 * Handles each display request by writing a line to the log and taking the answer that needs no
 * person: the default button, Cancel, no file, or a failed shell open. RunModal hands message
 * dialogs to AnswerDialog and cancels other forms, then requires the form to close. RunMessageLoop
 * keeps closing the first open form until none is left, the application ends or a form will not
 * close.
 */
#include "apps/workcenter/HeadlessDriver.h"

#include "platform/widgets/Dialogs.h"

namespace {

/// ShellExecute's "no application is associated" (results above 32 mean success).
constexpr int NothingOpened = 31;

std::string FormText(TCustomForm& form) {
    return form.ClassName() + " \"" + form.Caption() + "\"";
}

} // namespace

void THeadlessDriver::RunModal(TCustomForm& form) {
    if (auto* dialog = dynamic_cast<TMessageForm*>(&form)) {
        AnswerDialog(*dialog);
    } else {
        log_ << "[display] modal form " << FormText(form) << ": no display, closed with Cancel\n";
        form.SetModalResult(mrCancel);
    }
    // Processing messages first lets the click or modal result take effect before CloseModal is
    // asked. A form that still refuses would wait for a person forever, so it throws instead.
    Application->ProcessMessages();
    if (!form.CloseModal())
        throw Exception("The modal form " + FormText(form) +
                        " refused to close, and without a display nobody can close it");
}

void THeadlessDriver::AnswerDialog(TMessageForm& dialog) {
    std::vector<TButton*> buttons = dialog.Buttons();
    // The first button is the fallback answer, and a default button found later replaces it; with
    // several defaults the last one wins.
    TButton* answer = buttons.empty() ? nullptr : buttons.front();
    std::string names;
    for (TButton* button : buttons) {
        names += (names.empty() ? "" : ",") + button->Name();
        if (button->Default())
            answer = button;
    }
    log_ << "[display] " << TypeInfoOf(dialog.DialogType()).NameOf(dialog.DialogType())
         << " dialog \"" << dialog.Caption() << "\": " << dialog.MessageLabel()->Caption() << " ["
         << names << "]";
    if (answer) {
        log_ << " -> " << answer->Name() << "\n";
        answer->Click();
    } else {
        log_ << " -> closed\n";
        // A dialog without buttons is closed as if cancelled.
        dialog.SetModalResult(mrCancel);
    }
}

void THeadlessDriver::PopupMenu(TPopupMenu& menu, int, int) {
    log_ << "[display] pop-up menu " << menu.Name() << ": dismissed\n";
}

bool THeadlessDriver::ChooseFile(TFileDialogRequest& request) {
    log_ << "[display] " << (request.Save ? "save" : "open") << " file dialog \"" << request.Title
         << "\": cancelled\n";
    return false;
}

int THeadlessDriver::ShellExecute(const std::string& verb, const std::string& file,
                                  const std::string& parameters, const std::string&, int) {
    log_ << "[display] not opened without a display: " << (verb.empty() ? "open" : verb) << " "
         << file << (parameters.empty() ? "" : " " + parameters) << "\n";
    return NothingOpened;
}

void THeadlessDriver::Beep() {
    log_ << "[display] beep\n";
}

int THeadlessDriver::SystemMetric(int index) const {
    return DefaultSystemMetric(index);
}

TCustomForm* THeadlessDriver::OpenForm() {
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (form->Visible() && !form->IsDestroying())
            return form;
    }
    return nullptr;
}

void THeadlessDriver::RunMessageLoop() {
    for (;;) {
        Application->ProcessMessages();
        TCustomForm* form = OpenForm();
        if (Application->Terminated() || !form)
            return;
        log_ << "[display] form " << FormText(*form) << " is open; no display to work in it, "
             << "closing it\n";
        form->Close();
        Application->ProcessMessages();
        // If the same form is still first after closing, the loop would try it again forever, so
        // it stops here.
        if (OpenForm() == form) {
            log_ << "[display] form " << FormText(*form) << " stays open; leaving the loop\n";
            return;
        }
    }
}
