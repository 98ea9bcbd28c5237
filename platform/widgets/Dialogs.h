#pragma once
// Standard dialogs: the message dialog and the file dialogs. A message dialog is an ordinary
// form with a label named "Message" and one button per requested button, named after it
// ("Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll",
// "Help"), so code can re-caption the buttons, choose the default one and change the font and
// caption before ShowModal. Like every modal form it is run by the application driver.
#include "platform/controls/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <string>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
const TEnumInfo& TypeInfoOf(TMsgDlgType);
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
const TEnumInfo& TypeInfoOf(TMsgDlgBtn);
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

/// The component name of a dialog button ("Yes", "NoToAll" ...).
std::string MsgDlgButtonName(TMsgDlgBtn button);
/// The modal result a dialog button ends the dialog with.
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);

/// The form CreateMessageDialog makes.
class TMessageForm : public TForm {
    DECLARE_CLASS(TMessageForm, TForm)
    explicit TMessageForm(TComponent* owner) : TForm(owner) {}

    TMsgDlgType DialogType() const { return type_; }
    void SetDialogType(TMsgDlgType type) { type_ = type; }
    /// The label named "Message".
    TLabel* MessageLabel() const;
    /// The buttons, in the order they stand.
    std::vector<TButton*> Buttons() const;

private:
    TMsgDlgType type_ = mtCustom;
};

/// A message dialog, not yet shown; the caller shows it modally and frees it. The default
/// button is OK, else Yes, else Retry; the cancel button Cancel, else No, else OK.
TMessageForm* CreateMessageDialog(const std::string& text, TMsgDlgType type,
                                  TMsgDlgButtons buttons);
/// Creates, shows and frees a message dialog; returns the modal result.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext = 0);
/// A message with an OK button and the application's title.
void ShowMessage(const std::string& text);

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofPathMustExist,
    ofFileMustExist
};
const TEnumInfo& TypeInfoOf(TOpenOption);
using TOpenOptions = TSet<TOpenOption>;

/// Asks for a file to open through the application driver.
class TOpenDialog : public TComponent {
    DECLARE_CLASS(TOpenDialog, TComponent)
    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& filter) { filter_ = filter; }
    const std::string& InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& dir) { initialDir_ = dir; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions options) { options_ = options; }

    /// True when a file was chosen (FileName holds it).
    virtual bool Execute();

protected:
    bool Run(bool save);

private:
    std::string defaultExt_;
    std::string fileName_;
    std::string filter_;
    std::string initialDir_;
    std::string title_;
    TOpenOptions options_{ofHideReadOnly};
};

class TSaveDialog : public TOpenDialog {
    DECLARE_CLASS(TSaveDialog, TOpenDialog)
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    bool Execute() override { return Run(true); }
};
