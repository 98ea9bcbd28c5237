#pragma once
// TfrmCopy, the copy dialog of a document copy: on its first page the user types the key of
// the document to copy from; the owner screen loads that document (ICopySourceLoader) and
// starts a new one; on the second page the user types the new document's key, straight into
// the new header's key fields.
#include "screens/KTForm.h"

#include <string>
#include <vector>

class TBitBtn;
class TDataSet;
class TDataSource;
class TDBEdit;
class TEdit;
class TF2Button;
class TLabel;
class TPageControl;
class TTabSheet;

/// What the copy dialog needs of its owner: the master-detail screen loads the source
/// document from the typed key texts (in key order) and hands out the copy values; false
/// when it could not (it has told the user why).
class ICopySourceLoader {
public:
    virtual ~ICopySourceLoader() = default;
    virtual bool LoadCopySource(const Variant& keys, Variant& headValues, Variant& extras,
                                Variant& bodyRows) = 0;
};

/// The number of key rows on each page.
inline constexpr int CopyKeyRows = 8;

class TfrmCopy : public TKTForm {
    DECLARE_CLASS(TfrmCopy, TKTForm)
    explicit TfrmCopy(TComponent* owner) : TKTForm(owner) {}

    TPageControl* PageControl1 = nullptr;
    TTabSheet* tbsSource = nullptr;
    TTabSheet* tbsDest = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;
    TBitBtn* BBPrior = nullptr;
    TEdit* edSource[CopyKeyRows] = {};
    TLabel* lblSource[CopyKeyRows] = {};
    TDBEdit* edDest[CopyKeyRows] = {};
    TLabel* lblDest[CopyKeyRows] = {};
    TF2Button* btnDest[CopyKeyRows] = {};

    bool AllowEmptyKeys = false;
    std::vector<std::string> SourceKeys;
    std::vector<std::string> DestKeys;
    Variant HeadValues;
    Variant Extras;
    Variant BodyRows;

    /// Binds the i-th destination edit to the i-th field of the list and shows the rows; an
    /// unknown field stops with an error dialog. False then.
    bool SetupCopyFields(TDataSet* dataSet, TDataSource* dataSource, const std::string& fieldList);

    // Handlers bound by the form file.
    void FormCreate(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyPress(TObject* sender, char32_t& key);
    void BBOKClick(TObject* sender);

    void WndProc(TMessage& message) override;

private:
    bool GetSourceKeys();
    bool CheckCopyKeys();
    /// The error of an empty key: the row's destination label and " 不可空白 !".
    void RefuseEmptyKey(int row, TWinControl* edit);
    void LookupWithOwner(TWinControl* control);
};

/// Runs the copy dialog for the owner screen; on OK true with r1 the line extras, r2 the body
/// rows and r3 the head values the owner loaded.
bool ShowCopyDialog(TComponent* owner, TDataSet* dataSet, TDataSource* dataSource, bool allowEmpty,
                    Variant& r1, Variant& r2, Variant& r3, const std::string& fieldList);
