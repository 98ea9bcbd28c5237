#pragma once
// The application driver of a work center without a display. Nobody can look at a form or
// answer a dialog, so it says in its log what it would have shown and answers as a person
// who accepts every default would: a message dialog with its default button, a modal form
// with Cancel, a file dialog and a pop-up menu with no choice. Its message loop delivers the
// posted messages and then closes the open forms, since no one can work in them.
#include "platform/controls/AppDriver.h"
#include "platform/widgets/Dialogs.h"

#include <ostream>

class THeadlessDriver : public TAppDriver {
public:
    explicit THeadlessDriver(std::ostream& log) : log_(log) {}

    void RunModal(TCustomForm& form) override;
    void PopupMenu(TPopupMenu& menu, int x, int y) override;
    bool ChooseFile(TFileDialogRequest& request) override;
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory,
                     int showCommand) override;
    void Beep() override;
    int SystemMetric(int index) const override;
    void RunMessageLoop() override;

private:
    std::ostream& log_;

    void AnswerDialog(TMessageForm& dialog);
    /// The first visible form that is not being destroyed; nullptr when none is left.
    static TCustomForm* OpenForm();
};
