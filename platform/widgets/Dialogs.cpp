/*
 * Builds the standard message dialog as a TMessageForm and runs the file dialogs through the
 * application driver. A table in enum order gives each TMsgDlgBtn its component name, caption and
 * modal result. CreateMessageDialog lays out a label and one TButton per requested button in table
 * order. MessageDlg, ShowMessage and the message-box handler installed at start-up each create
 * such a form, show it modally and free it. TOpenDialog and TSaveDialog share Run, which copies
 * their settings into a TFileDialogRequest and reads back only the chosen file name.
 */
#include "platform/widgets/Dialogs.h"

#include "platform/controls/AppDriver.h"

#include <algorithm>

namespace {

struct ButtonInfo {
    TMsgDlgBtn Button;
    const char* Name;
    const char* Caption;
    TModalResult Result;
};

// Rows must stay in TMsgDlgBtn order, because InfoOf indexes this array by the enum's value. They
// also fix the left-to-right order of the buttons, so {mbCancel, mbOK} still shows OK before
// Cancel.
const ButtonInfo kButtons[] = {
    {mbYes, "Yes", "&Yes", mrYes},
    {mbNo, "No", "&No", mrNo},
    {mbOK, "OK", "OK", mrOk},
    {mbCancel, "Cancel", "Cancel", mrCancel},
    {mbAbort, "Abort", "&Abort", mrAbort},
    {mbRetry, "Retry", "&Retry", mrRetry},
    {mbIgnore, "Ignore", "&Ignore", mrIgnore},
    {mbAll, "All", "&All", mrAll},
    {mbNoToAll, "NoToAll", "N&o to All", mrNoToAll},
    {mbYesToAll, "YesToAll", "Yes to &All", mrYesToAll},
    {mbHelp, "Help", "&Help", mrNone},
};

// Precondition: button is one of the eleven declared TMsgDlgBtn values, each of which indexes its
// own row.
const ButtonInfo& InfoOf(TMsgDlgBtn button) {
    return kButtons[static_cast<int>(button)];
}

// mtCustom and any other value fall back to the application's title, which is how ShowMessage gets
// its caption.
std::string TitleOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    default:
        return Application->Title();
    }
}

} // namespace

// Names follow the declaration order of the enum, so a name's position is the value it stands for.
const TEnumInfo& TypeInfoOf(TMsgDlgType) {
    static const TEnumInfo info{
        "TMsgDlgType", {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TMsgDlgBtn) {
    static const TEnumInfo info{"TMsgDlgBtn",
                                {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry",
                                 "mbIgnore", "mbAll", "mbNoToAll", "mbYesToAll", "mbHelp"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TOpenOption) {
    static const TEnumInfo info{"TOpenOption",
                                {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly",
                                 "ofNoChangeDir", "ofPathMustExist", "ofFileMustExist"}};
    return info;
}

std::string MsgDlgButtonName(TMsgDlgBtn button) {
    return InfoOf(button).Name;
}

TModalResult MsgDlgButtonResult(TMsgDlgBtn button) {
    return InfoOf(button).Result;
}

// ---- message dialog ------------------------------------------------------------------

const TClassInfo& TMessageForm::StaticClass() {
    return DescribeClass<TMessageForm>([](TClassBuilder<TMessageForm>&) {});
}

TLabel* TMessageForm::MessageLabel() const {
    return dynamic_cast<TLabel*>(FindComponent("Message"));
}

// Collects each TButton among the form's direct controls and orders them by Left; the stable sort
// keeps control order for buttons at the same Left.
std::vector<TButton*> TMessageForm::Buttons() const {
    std::vector<TButton*> buttons;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* button = dynamic_cast<TButton*>(Controls(i)))
            buttons.push_back(button);
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](TButton* a, TButton* b) { return a->Left() < b->Left(); });
    return buttons;
}

TMessageForm* CreateMessageDialog(const std::string& text, TMsgDlgType type,
                                  TMsgDlgButtons buttons) {
    const int margin = 8;
    const int buttonWidth = 75;
    const int buttonHeight = 25;
    const int spacing = 4;
    auto* dialog = NewObject<TMessageForm>(Application);
    dialog->SetDialogType(type);
    dialog->SetBorderStyle(bsDialog);
    dialog->SetPosition(poScreenCenter);
    dialog->SetCaption(TitleOf(type));

    auto* message = new TLabel(dialog);
    message->SetName("Message");
    message->SetParent(dialog);
    message->SetCaption(text);
    // Keeps the label's current size and only moves it to the margin.
    message->SetBounds(margin, margin, message->Width(), message->Height());

    // When neither OK nor Yes is requested the choice is Retry, and if Retry is missing too, no
    // button becomes default or active. The cancel choice falls back the same way to OK.
    TMsgDlgBtn defaultButton = buttons.Contains(mbOK)    ? mbOK
                               : buttons.Contains(mbYes) ? mbYes
                                                         : mbRetry;
    TMsgDlgBtn cancelButton = buttons.Contains(mbCancel) ? mbCancel
                              : buttons.Contains(mbNo)   ? mbNo
                                                         : mbOK;
    // Counting the requested buttons first lets the row be centred. Example: three buttons give
    // 3*75 + 2*4 = 233, and a label 100 wide gives a client width of 233 + 16 = 249, so the row
    // starts at (249 - 233) / 2 = 8. With no buttons, max keeps the gap count at 0 rather than -1.
    int count = 0;
    for (const ButtonInfo& info : kButtons)
        count += buttons.Contains(info.Button) ? 1 : 0;
    int rowWidth = count * buttonWidth + std::max(count - 1, 0) * spacing;
    int width = std::max(message->Width(), rowWidth) + 2 * margin;
    // The row sits two margins below the label; the client height then adds one button height and
    // one margin.
    int top = message->Top() + message->Height() + 2 * margin;
    int left = (width - rowWidth) / 2;
    for (const ButtonInfo& info : kButtons) {
        if (!buttons.Contains(info.Button))
            continue;
        auto* button = new TButton(dialog);
        button->SetName(info.Name);
        button->SetParent(dialog);
        button->SetCaption(info.Caption);
        button->SetModalResult(info.Result);
        button->SetBounds(left, top, buttonWidth, buttonHeight);
        if (info.Button == defaultButton) {
            button->SetDefault(true);
            dialog->SetActiveControl(button);
        }
        if (info.Button == cancelButton)
            button->SetCancel(true);
        left += buttonWidth + spacing;
    }
    dialog->SetClientWidth(width);
    dialog->SetClientHeight(top + buttonHeight + margin);
    return dialog;
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    TMessageForm* dialog = CreateMessageDialog(text, type, buttons);
    dialog->SetHelpContext(helpContext);
    // The form is freed both when ShowModal returns and when it throws, and the exception is
    // passed on unchanged.
    try {
        int result = dialog->ShowModal();
        dialog->Free();
        return result;
    } catch (...) {
        dialog->Free();
        throw;
    }
}

void ShowMessage(const std::string& text) {
    MessageDlg(text, mtCustom, {mbOK});
}

// ---- file dialogs --------------------------------------------------------------------

const TClassInfo& TOpenDialog::StaticClass() {
    return DescribeClass<TOpenDialog>([](TClassBuilder<TOpenDialog>& c) {
        c.Prop("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
        c.Prop("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
        c.Prop("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
        c.Prop("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
        c.Prop("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions);
        c.Prop("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
    });
}
REGISTER_CLASS(TOpenDialog)

bool TOpenDialog::Execute() {
    return Run(false);
}

bool TOpenDialog::Run(bool save) {
    TFileDialogRequest request;
    request.Save = save;
    request.Title = title_;
    request.Filter = filter_;
    request.DefaultExt = defaultExt_;
    request.InitialDir = initialDir_;
    request.FileName = fileName_;
    // When the driver reports no choice, FileName keeps its previous value; otherwise only
    // FileName is read back from the request.
    if (!Application->Driver().ChooseFile(request))
        return false;
    fileName_ = request.FileName;
    return true;
}

const TClassInfo& TSaveDialog::StaticClass() {
    return DescribeClass<TSaveDialog>([](TClassBuilder<TSaveDialog>&) {});
}
REGISTER_CLASS(TSaveDialog)

namespace {

// The message box of the application, shown as a message dialog.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    TMsgDlgType type = mtCustom;
    // Icon bits and button bits of flags are masked apart. Unmatched values leave mtCustom and an
    // OK button alone.
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        type = mtError;
        break;
    case MB_ICONQUESTION:
        type = mtConfirmation;
        break;
    case MB_ICONWARNING:
        type = mtWarning;
        break;
    case MB_ICONINFORMATION:
        type = mtInformation;
        break;
    default:
        break;
    }
    TMsgDlgButtons buttons{mbOK};
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        buttons = {mbOK, mbCancel};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {mbAbort, mbRetry, mbIgnore};
        break;
    case MB_YESNOCANCEL:
        buttons = {mbYes, mbNo, mbCancel};
        break;
    case MB_YESNO:
        buttons = {mbYes, mbNo};
        break;
    case MB_RETRYCANCEL:
        buttons = {mbRetry, mbCancel};
        break;
    default:
        break;
    }
    TForm* dialog = CreateMessageDialog(text, type, buttons);
    // The caller's caption replaces the one TitleOf gave.
    dialog->SetCaption(caption);
    try {
        int result = dialog->ShowModal();
        dialog->Free();
        return result;
    } catch (...) {
        dialog->Free();
        throw;
    }
}

// Registers ShowMessageBox as the message-box handler during static initialization of this file;
// the flag exists only to run the lambda.
const bool messageBoxInstalled = [] {
    SetMessageBoxHandler(ShowMessageBox);
    return true;
}();

} // namespace
