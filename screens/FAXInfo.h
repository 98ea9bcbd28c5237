#pragma once
// TfrmAXInfo, the sign-off status window: one line per step of a document's sign-off (pass
// and branch, role, when it was received and signed, the result, recipient and signer), which
// the user can save as a text file with aligned columns.
#include "screens/KTForm.h"

#include <string>

class TBitBtn;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TSaveDialog;
class TStringGrid;

class TfrmAXInfo : public TKTForm {
    DECLARE_CLASS(TfrmAXInfo, TKTForm)
    explicit TfrmAXInfo(TComponent* owner) : TKTForm(owner) {}

    TStringGrid* StringGrid1 = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* btnOK = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* N1 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;

    /// Writes the column titles and fills one line per status row (ten texts each; blank
    /// elements are skipped), widening columns to their texts and sizing the window.
    void FillStatus(const Variant& rows);
    /// The grid as text: one line per grid line, every cell padded to its column's width.
    std::string StatusText() const;

    // Handlers bound by the form file.
    void N1Click(TObject* sender);
};

/// Shows the sign-off status rows in the status window, modally.
void ShowFlowStatus(TComponent* owner, const Variant& rows);
