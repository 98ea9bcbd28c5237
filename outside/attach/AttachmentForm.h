#pragma once
// The attachment window: lists the files attached to one document (name, who added it and
// when) and adds one from a file dialog, opens one with the desktop, saves a copy elsewhere
// or deletes one. Every refusal of the store is shown with its reason; the list is read
// again after every change.
#include "outside/attach/AttachmentStore.h"
#include "outside/attach/AttachmentTexts.h"
#include "platform/controls/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <string>
#include <vector>

class TfrmAttachments : public TForm {
    DECLARE_CLASS(TfrmAttachments, TForm)
    explicit TfrmAttachments(TComponent* owner) : TForm(owner) {}

    TListBox* lstFiles = nullptr;
    TButton* btnAdd = nullptr;
    TButton* btnOpen = nullptr;
    TButton* btnSaveAs = nullptr;
    TButton* btnDelete = nullptr;
    TButton* btnClose = nullptr;

    /// The document whose files are shown, through which store, for which user; `canChange`
    /// off shows the files without adding or deleting.
    void Setup(TAttachmentStore& store, TAttachmentOwner owner, std::string userID, bool canChange);
    const std::vector<TAttachment>& Attachments() const { return attachments_; }
    /// Reads the list again.
    void Reload();
    /// Shows the captions and messages in the language of `texts`.
    void SetTexts(const TAttachmentTexts& texts);

    void btnAddClick(TObject* sender);
    void btnOpenClick(TObject* sender);
    void btnSaveAsClick(TObject* sender);
    void btnDeleteClick(TObject* sender);

private:
    TAttachmentStore* store_ = nullptr;
    TAttachmentOwner owner_;
    std::string userID_;
    bool canChange_ = true;
    std::vector<TAttachment> attachments_;
    TAttachmentTexts texts_;

    /// The attachment selected in the list; nullptr (after saying so) when none is.
    const TAttachment* Selected();
    void UpdateButtons();
};
