/*
 * Binds the attachment window's controls and click handlers by name and drives a TAttachmentStore
 * for one owner. Setup must run first: it sets the store pointer that Reload and every handler
 * use, then fills the list. attachments_ holds the rows of the list box one for one, so the
 * selected index picks the attachment. Add and Delete read the list again after trying, even when
 * the store refused.
 */
#include "outside/attach/AttachmentForm.h"

#include "platform/controls/AppDriver.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/Dialogs.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// These names must match those in the form file, so that loading it connects the controls and
// handlers.
const TClassInfo& TfrmAttachments::StaticClass() {
    return DescribeClass<TfrmAttachments>([](TClassBuilder<TfrmAttachments>& c) {
        c.FormFile("outside/attach/AttachmentForm.form");
        c.Field("lstFiles", &TfrmAttachments::lstFiles);
        c.Field("btnAdd", &TfrmAttachments::btnAdd);
        c.Field("btnOpen", &TfrmAttachments::btnOpen);
        c.Field("btnSaveAs", &TfrmAttachments::btnSaveAs);
        c.Field("btnDelete", &TfrmAttachments::btnDelete);
        c.Field("btnClose", &TfrmAttachments::btnClose);
        c.Method("btnAddClick", &TfrmAttachments::btnAddClick);
        c.Method("btnOpenClick", &TfrmAttachments::btnOpenClick);
        c.Method("btnSaveAsClick", &TfrmAttachments::btnSaveAsClick);
        c.Method("btnDeleteClick", &TfrmAttachments::btnDeleteClick);
    });
}
REGISTER_CLASS(TfrmAttachments)

namespace {

std::string ListText(const TAttachment& attachment) {
    // An 8-character date and a 6-character time show as YYYY-MM-DD hh:mm:ss; other lengths show
    // as stored, joined by a blank.
    std::string when =
        attachment.AddDate.size() == 8 && attachment.AddTime.size() == 6
            ? attachment.AddDate.substr(0, 4) + "-" + attachment.AddDate.substr(4, 2) + "-" +
                  attachment.AddDate.substr(6, 2) + " " + attachment.AddTime.substr(0, 2) + ":" +
                  attachment.AddTime.substr(2, 2) + ":" + attachment.AddTime.substr(4, 2)
            : attachment.AddDate + " " + attachment.AddTime;
    // Tabs separate file name, user and time.
    return attachment.FileName + "\t" + attachment.UserID + "\t" + when;
}

void ShowError(const std::string& text) {
    MessageDlg(text, mtError, {mbOK});
}

} // namespace

void TfrmAttachments::Setup(TAttachmentStore& store, TAttachmentOwner owner, std::string userID,
                            bool canChange) {
    store_ = &store;
    owner_ = std::move(owner);
    userID_ = std::move(userID);
    canChange_ = canChange;
    // Reload dereferences store_, so Setup must come before any handler.
    Reload();
}

void TfrmAttachments::SetTexts(const TAttachmentTexts& texts) {
    texts_ = texts;
    texts_.ApplyTo(*this);
}

void TfrmAttachments::Reload() {
    attachments_ = store_->List(owner_);
    lstFiles->Items()->Clear();
    for (const TAttachment& attachment : attachments_)
        lstFiles->Items()->Add(ListText(attachment));
    // The first file is selected so Open and Save As work without a click.
    if (!attachments_.empty())
        lstFiles->SetItemIndex(0);
    UpdateButtons();
}

void TfrmAttachments::UpdateButtons() {
    const bool any = !attachments_.empty();
    // Add needs only the right to change, Open and Save As a file, Delete both.
    btnAdd->SetEnabled(canChange_);
    btnOpen->SetEnabled(any);
    btnSaveAs->SetEnabled(any);
    btnDelete->SetEnabled(any && canChange_);
}

const TAttachment* TfrmAttachments::Selected() {
    int index = lstFiles->ItemIndex();
    // -1 means nothing is selected; an index past the vector is refused the same way.
    if (index < 0 || index >= static_cast<int>(attachments_.size())) {
        ShowError(texts_.Msg("sSelectFirst"));
        return nullptr;
    }
    // The pointer is into attachments_ and is valid only until the next Reload.
    return &attachments_[index];
}

void TfrmAttachments::btnAddClick(TObject*) {
    // The right is checked here as well as in the button's state.
    if (!canChange_)
        return;
    auto* dialog = NewObject<TOpenDialog>(this);
    dialog->SetTitle(texts_.Msg("sAddTitle"));
    dialog->SetOptions({ofFileMustExist, ofHideReadOnly});
    const bool chosen = dialog->Execute();
    // The file name is read before Free, which destroys the dialog.
    const std::string file = dialog->FileName();
    dialog->Free();
    if (!chosen)
        return;
    try {
        store_->Add(owner_, userID_, file);
    } catch (const Exception& error) {
        ShowError(error.Message());
    }
    // The list is read again after a failure too, so it shows what the store holds.
    Reload();
}

void TfrmAttachments::btnOpenClick(TObject*) {
    const TAttachment* attachment = Selected();
    if (!attachment)
        return;
    try {
        // The desktop opens a copy: a program that saves into the file it opened must not
        // change the stored attachment.
        fs::path folder = fs::temp_directory_path() / ("cln-attach-" + userID_) /
                          std::to_string(attachment->SeqNo);
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            throw EAttachment(texts_.Msg("sNoTempFolder", {folder.string(), error.message()}));
        std::string copy = (folder / attachment->FileName).string();
        store_->SaveCopy(owner_, *attachment, copy);
        // A result of 32 or less is a failure under the Windows convention for ShellExecute.
        if (ShellExecute(Handle(), "open", copy, "", "", 1) <= 32)
            throw EAttachment(texts_.Msg("sDesktopCannotOpen", {attachment->FileName}));
    } catch (const Exception& error) {
        ShowError(error.Message());
    }
}

void TfrmAttachments::btnSaveAsClick(TObject*) {
    const TAttachment* attachment = Selected();
    if (!attachment)
        return;
    auto* dialog = NewObject<TSaveDialog>(this);
    dialog->SetTitle(texts_.Msg("sSaveAsTitle"));
    dialog->SetFileName(attachment->FileName);
    dialog->SetOptions({ofOverwritePrompt, ofHideReadOnly});
    const bool chosen = dialog->Execute();
    const std::string target = dialog->FileName();
    dialog->Free();
    if (!chosen)
        return;
    try {
        store_->SaveCopy(owner_, *attachment, target);
    } catch (const Exception& error) {
        ShowError(error.Message());
    }
}

void TfrmAttachments::btnDeleteClick(TObject*) {
    if (!canChange_)
        return;
    const TAttachment* attachment = Selected();
    if (!attachment)
        return;
    // Nothing is removed unless the user answers Yes.
    if (MessageDlg(texts_.Msg("sDeleteAsk", {attachment->FileName}), mtConfirmation,
                   {mbYes, mbNo}) != mrYes)
        return;
    try {
        store_->Remove(owner_, *attachment);
    } catch (const Exception& error) {
        ShowError(error.Message());
    }
    // The list is read again even when the store refused, as after Add.
    Reload();
}
