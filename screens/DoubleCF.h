#pragma once
// TfrmDouble, the screen of a document with a header and detail lines: the lines show in a
// grid below the header pages, header and lines save together in one apply, the status bar
// counts headers or lines, a document that is approved or void cannot be changed, the print
// request names the document's keys, and a notice about the current document goes to the
// message centre of the host.
//
// Hooks for the heirs: AfterSaveSucceeded and BuildPrintRequest.
#include "screens/SingleCF.h"

#include <string>

class TFDBGrid;
class TPageControl;
class TPanel;
class TPopupMenu;
class TSplitter;

/// BodyRequiredMode: a document without lines is refused (2) or the user is asked (1).
inline constexpr int BodyRequiredAsk = 1;
inline constexpr int BodyRequiredRefuse = 2;

/// The window class of the host's main window, which keeps the message centre.
inline constexpr const char* HostMainWindowClass = "KTR_Marvest_MainMenu";

class TfrmDouble : public TfrmSingle {
    DECLARE_CLASS(TfrmDouble, TfrmSingle)
    explicit TfrmDouble(TComponent* owner);
    ~TfrmDouble() override;

    // ---- designed components ----
    TSplitter* sprBody = nullptr;
    TPanel* pnlFoot = nullptr;
    TPageControl* pgBody = nullptr;
    TTabSheet* tbsBody1 = nullptr;
    TFDBGrid* gdBody1 = nullptr;
    TToolButton* btnFlow = nullptr;
    TToolButton* btnAttach = nullptr;
    TPopupMenu* DropDownPopupMenu = nullptr;
    TMenuItem* KTPager = nullptr;
    TMenuItem* mnuCopy = nullptr;

    // ---- state ----
    std::string ConfirmFieldName;
    TField* ConfirmField = nullptr;
    std::string ConfirmDateFieldName;
    std::string FlowStatusFieldName;
    TField* FlowStatusField = nullptr;
    int HeadPageHeight = 0;
    /// 1 approve right after a new document is saved, 0 not; 2 until the module says.
    int AutoConfirmOnSave = 2;
    int PrintAfterSave = 0;
    int BodyRequiredMode = 0;
    /// The refresh re-runs the query from the current document on (else only the document).
    bool RefreshWithQuery = true;

    // ---- virtual operations ----
    /// The print program's context and keys for the current document.
    virtual void BuildPrintRequest(Variant& context, Variant& keys);
    /// Runs after a successful save, before the screen leaves the edit.
    virtual void AfterSaveSucceeded() {}

    // ---- overrides ----
    void InitDataModule() override;
    void InitFieldDisplay() override;
    void InitQueryDialog() override;
    void UpdateButtons() override;
    void ShowState(int state) override;
    void pgHeadChange(TObject* sender) override;
    bool AddRecord(bool reset) override;
    bool EditRecord() override;
    bool DeleteRecord(bool ask) override;
    bool CancelRecord(bool ask) override;
    bool SaveRecord() override;
    bool PrintRecords() override;
    void RefreshQuery() override;
    bool CheckRequired(TDataSet* dataSet) override;
    TField* FindMainField(const std::string& tableName, const std::string& fieldName) override;
    /// The header's colour components, then those of the lines ("body").
    void SetupColorComponents(const std::string& colorXml) override;
    /// The lines' colours follow the header's colour record.
    void AfterColorDataOpen() override;

    /// The colour rules of the line grid.
    std::unique_ptr<TColorComponents> BodyColorRules;

    // ---- other operations ----
    void SetConfirmField(const std::string& name);
    void SetConfirmDateField(const std::string& name) { ConfirmDateFieldName = name; }
    void SetFlowStatusField(const std::string& name);
    /// The document is approved ("Y"), unapproved after approval ("U") or void ("V").
    bool IsConfirmedOrVoid() const;
    /// Posts every line that is being edited, the header's mapped fields copied in first.
    void PostBodyRows();
    /// The SQL condition of the current document's key, each field table-qualified.
    std::string KeyCondition(const std::string& numberOverride = "") const;
    /// The notice about the current document as the message centre takes it.
    std::string BuildNoticeText();

    // Handlers bound by the form file.
    void KTPagerClick(TObject* sender);
    /// Opens the attachment window, then shows whether the document has attachments.
    void btnAttachClick(TObject* sender);
    /// btnAttach: enabled when there is a document to attach to, image 17 when it has files.
    void ShowAttachmentState();
    void btnReFreshClick(TObject* sender);
    void gdBody1CalcCellColors(TObject* sender, TField* field, TGridDrawState state, bool highlight,
                               TFont* font, TBrush* brush);

private:
    void ShowCounts();
};
