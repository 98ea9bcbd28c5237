#pragma once
// TfrmDouble, the screen of a document with a header and detail lines: the lines show in a
// grid below the header pages, header and lines save together in one apply, the status bar
// counts headers or lines, a document that is approved or void cannot be changed, the print
// request names the document's keys, and a notice about the current document goes to the
// message centre of the host.
//
// Hooks for the heirs: AfterSaveSucceeded and BuildPrintRequest.
//
// Approval: approve, unapprove, void and cancel void go to the transaction manager
// "TxnovaC.Class1" (one document at a time, or a batch over the rows selected in the browse
// grid with a summary); the stamp on the first page and the commands follow the approval code.
//
// Copy: mnuCopy asks for a source document through the copy dialog, reads it with its lines
// and fills a new document with its values, keys and audit fields left out.
//
// User-defined fields of the lines (UDF01..UDF100 of the body): labelled from the server's
// definitions and hidden until the layout document shows them; each shown one gets an in-grid
// editor by its layout column: "ControlType" Combo gives a drop-down list of the layout's
// "Items" (an item the field cannot hold is refused with a message, never cut), anything
// else a dialog combo whose button, like F2 in the column, opens the look-up the column's
// "DataSource" names or the common phrases.
//
// The lines' user-defined fields that the site computes by its rules ("Z01D"): one that follows
// a line field is computed when that field changes; one that follows a header field waits until
// the header is posted, then (after a question) every line is computed again; a new line takes
// every rule. A value too long for its field is refused with the reason, never cut.
//
// Export: miBodyToExcel (Ctrl+F3) and miBodyToExcel2 (Ctrl+F4) export the queried documents'
// keys with their lines, with formats through the spreadsheet application or without through
// the file writer. They are hidden; a screen that offers them shows them.
#include "screens/KtCopy.h"
#include "screens/SingleCF.h"

#include "platform/rtl/StringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TFDBGrid;
class TImage;
class TPageControl;
class TPanel;
class TPopupMenu;
class TSplitter;

/// BodyRequiredMode: a document without lines is refused (2) or the user is asked (1).
inline constexpr int BodyRequiredAsk = 1;
inline constexpr int BodyRequiredRefuse = 2;

/// The text between the first <name> and </name> of source (empty when missing); that element
/// is then removed from source, so the next call finds the next one. Tags are literal text.
void ExtractXmlTag(const std::string& name, std::string& source, std::string& text);

/// Action codes of the approval commands.
inline constexpr int ConfirmActionCancelVoid = 0;
inline constexpr int ConfirmActionVoid = 1;
inline constexpr int ConfirmActionUnconfirm = 2;
inline constexpr int ConfirmActionConfirm = 3;

/// The transaction manager the approval runs through.
inline constexpr const char* TxnManagerProgID = "TxnovaC.Class1";

/// The window class of the host's main window, which keeps the message centre.
inline constexpr const char* HostMainWindowClass = "KTR_Marvest_MainMenu";

class TfrmDouble : public TfrmSingle, public ICopySourceLoader {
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
    TMenuItem* miBodyToExcel = nullptr;
    TMenuItem* miBodyToExcel2 = nullptr;
    // approval
    TImage* ImgConfirm = nullptr;
    TToolButton* btnConfirm = nullptr;
    TToolButton* btnUnConfirm = nullptr;
    TToolButton* btnInvalid = nullptr;
    TMenuItem* miConfirm = nullptr;
    TMenuItem* miUnConfirm = nullptr;
    TMenuItem* miInvalid = nullptr;
    TMenuItem* miBBConfirm = nullptr;
    TMenuItem* miBBCancelConfirm = nullptr;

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
    /// The body field that receives the approval code when a document is voided.
    std::string BodyConfirmFieldName;
    /// The approval action in progress (ConfirmAction*); -1 none.
    int CurrentAction = -1;
    /// A batch approval is running.
    bool BatchMode = false;
    /// The copy source: its head key texts, each line's detail key texts, the kind of its
    /// user-defined fields.
    std::vector<std::string> CopySourceHeadKeys;
    std::vector<std::vector<std::string>> CopySourceBodyKeys;
    std::string CopySourceKind = "F01";
    /// The lines' rules ("Z01D") that follow fields: a header field's change marks the rule
    /// pending (BodyUDFPending, its target in BodyUDFPendingNames joined by ";") until the
    /// header is posted; a line field's change computes the rule at once.
    TUDFFields BodyUDFRules;
    bool BodyUDFPending = false;
    std::string BodyUDFPendingNames;

    // ---- virtual operations ----
    /// The print program's context and keys for the current document.
    virtual void BuildPrintRequest(Variant& context, Variant& keys);
    /// Runs after a successful save, before the screen leaves the edit.
    virtual void AfterSaveSucceeded() {}

    // approval
    /// Carries out an approval action on the current document; false when it failed.
    virtual bool DoConfirmAction(int action, bool askDate);
    virtual bool CanConfirmAction(int action) { return true; }
    virtual void ConfirmSucceeded(int action, const Variant& request, const Variant& result) {}
    virtual void ConfirmFailed(int action, const Variant& request, const Variant& result) {}
    virtual bool RunConfirmTransaction(Variant& request, Variant& result, bool askDate);
    virtual bool ExecuteConfirmTransaction(Variant& request, Variant& result, bool askDate);
    virtual bool BuildConfirmRequest(int action, bool askDate, Variant& serverInfo,
                                     Variant& request);
    virtual bool ValidateConfirmDate(const std::string& dateText) { return true; }
    virtual void GetTxnServerInfo(Variant& info);
    virtual void GetTxnServerProgID(std::string& progID);
    virtual void GetTxnProgramCode(std::string& code);

    // copy
    virtual void CopyDocument();
    virtual bool RunCopyDialog(TComponent* owner, TDataSet* dataSet, bool allowEmpty,
                               Variant& extras, Variant& bodyRows, Variant& headValues,
                               const std::string& fieldList, TDataSource* dataSource);
    virtual void GetCopyHeadValue(TField* field, Variant& value);
    virtual void GetCopyBodyValue(TField* field, Variant& value);
    virtual void CopySourceLoaded() {}
    virtual void AfterCopyHead() {}
    virtual void AfterCopyBodyRow() {}
    virtual void GetCopyLineExtra(Variant& value) { value = Unassigned(); }
    virtual void ApplyCopyLineExtra(const Variant& value) {}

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
    void SetupScreen() override;
    /// Labels the lines' user-defined fields and hides them (the layout may show them).
    void SetupUDF() override;
    /// The layout of the line grid, and its required columns.
    void LoadLayout() override;
    void RequireComboFields() override;
    /// Unless the start mode is 10, the in-grid editors of the lines' user-defined fields.
    void AfterFormShow() override;
    /// F2 in the line grid or its cell editor: the line goes into edit, and a user-defined
    /// column opens its look-up.
    void LookupF2(Word& key, TWinControl* control) override;
    TField* FindMainField(const std::string& tableName, const std::string& fieldName) override;
    /// The header's rules, then the lines' rules that follow the changed field.
    void AssignUDFFields(TField* sender) override;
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
    /// The query dialog's condition narrowed to the documents from the current one onward in
    /// key order (before the reverse interface conversion).
    std::string FromCurrentCondition() const;
    /// The notice about the current document as the message centre takes it.
    std::string BuildNoticeText();

    // approval
    /// The stamp and the approval commands by the approval code, rights and function mask.
    void ShowConfirmState();
    bool ConfirmOne(int action, int& answer, bool askOnError, bool askDate);
    void ShowConfirmResult(const Variant& result, bool succeeded);
    int ShowBatchConfirmResult(const Variant& result, bool succeeded);
    void BatchConfirm(int action);
    /// The stamp picture shown now (empty when none); for the tests and the renderer.
    const TBitmap* StampShown() const;

    // copy
    bool LoadCopySource(const Variant& keys, Variant& headValues, Variant& extras,
                        Variant& bodyRows) override;

    // ---- user-defined fields of the lines ----
    /// Makes the in-grid editor of every shown user-defined line field ("cbo" + field +
    /// "G_UDF") and registers it as the grid's control of that column; a second call keeps
    /// the editors it made.
    /// While a document is added or changed the line grid appends a line on Down at its end;
    /// switched off (and deleting lines with it) after a save or a cancel.
    void AllowLineAppend(bool on);
    void CreateBodyUDFEditors();
    /// After the header is posted: when header fields that pending line rules follow have
    /// changed, asks (W 200399) and on OK computes those rules into every line. A value a
    /// line field cannot hold is refused, never cut; the first refusal of the pass is told.
    /// The pending rules are cleared in any case.
    void RecomputeBodyUDFs();
    /// The dialog combos of the line grid on fields with the date mask leave through the
    /// screen's date exit (an emptied date is cleared).
    void HookBodyDateEditors();
    /// The dialog combo's button: F2 for the editor while the document is edited.
    void BodyCustomDlg(TObject* sender);
    /// A combo item was picked: an item the field cannot hold is refused and the cell keeps
    /// its value.
    void BodyUDFComboChange(TObject* sender);
    /// Entering the line grid while the document is edited posts the header (its checks run,
    /// the lines' rules that follow it are computed) and keeps it in edit; a document without
    /// lines gets its first line.
    void gdBody1Enter(TObject* sender);
    /// Leaving the line grid posts the line being edited or added; going into one of the
    /// grid's cell editors does not. A line its check refuses keeps its values and the focus.
    void gdBody1Exit(TObject* sender);

    // Handlers bound by the form file.
    void KTPagerClick(TObject* sender);
    /// Opens the attachment window, then shows whether the document has attachments.
    void btnAttachClick(TObject* sender);
    /// btnAttach: enabled when there is a document to attach to, image 17 when it has files.
    void ShowAttachmentState();
    void btnReFreshClick(TObject* sender);
    void miConfirmClick(TObject* sender);
    void miUnConfirmClick(TObject* sender);
    void miInvalidClick(TObject* sender);
    void miBBConfirmClick(TObject* sender);
    void miBBCancelConfirmClick(TObject* sender);
    void mnuCopyClick(TObject* sender);
    void miBodyToExcelClick(TObject* sender);
    void miBodyToExcel2Click(TObject* sender);
    /// Opening the batch menu: its approval items need rows selected in the browse grid.
    void P1Click(TObject* sender);

    // ---- sign-off workflow ----
    TToolButton* btnSepApprovex = nullptr;
    TToolButton* btnApprovex = nullptr;
    TPopupMenu* popApprovex = nullptr;
    TMenuItem* miGoConfirm = nullptr;
    TMenuItem* miGoUnConfirm = nullptr;
    TMenuItem* miGoInvalid = nullptr;
    TMenuItem* miViewApprovex = nullptr;
    TMenuItem* mConfirmErp = nullptr;
    TMenuItem* mUpdateConfirm = nullptr;

    /// The program's sign-off settings: a document type ("****" every type) per entry, and
    /// beside it nine texts joined by #3 (send mode, five kept texts, unapproval, voiding and
    /// cancelling a void need sign-off).
    TStringList FlowDocTypes;
    TStringList FlowSettings;
    /// The send mode of the current document, set by NeedsFlowSignOff(3): "Y", "C" or "y".
    std::string FlowSendMode = "N";

    virtual void LoadFlowSettings();
    virtual void LoadFlowServiceSettings();
    /// Keeps the rows of either settings query: the document type in column 0, the nine
    /// setting texts in columns 1..9.
    void KeepFlowSettings(const Variant& rows);
    /// The web-service mode's sign-off record: the workflow's page of the document.
    virtual void ViewFlowOpinion();
    /// The send dialog is shown unless the mode is "Y" and the screen is adding.
    virtual bool NeedFlowSendInfo();
    /// Command states by the sign-off status.
    virtual void UpdateFlowButtons();

    /// The action (3 approve, 2 unapprove, 1 void, 0 cancel void) of the current document
    /// goes through the sign-off workflow.
    bool NeedsFlowSignOff(int action);
    /// Queues the current document's sign-off job for the action; true when it was queued.
    bool SendToFlow(bool manual, std::uint8_t action, bool showErrors);
    /// The current document already waits in the sign-off queue.
    bool IsInFlowQueue();
    /// The status rows of a sign-off record reply; false (and a message) for an error reply.
    bool ParseFlowApproveInfo(const std::string& text, Variant& rows);
    /// The images of the document the print program renders for the workflow.
    void RenderFlowImages(const std::string& companyID, const std::string& keyText,
                          const std::string& voucherFormat, const std::string& printProgram,
                          Variant& imageSet);
    void CollectFlowImages(const Variant& imageSet, std::string& sizes, bool deleteAfter,
                           std::string& stream);
    static void AppendFilesToStream(const std::vector<std::string>& files, std::string& stream,
                                    std::string& sizes);
    static void StreamToByteArray(const std::string& stream, Variant& bytes);

    void btnApprovexClick(TObject* sender);
    void miGoConfirmClick(TObject* sender);
    void miGoUnConfirmClick(TObject* sender);
    void miGoInvalidClick(TObject* sender);
    void miViewApprovexClick(TObject* sender);
    void mConfirmErpClick(TObject* sender);
    void mUpdateConfirmClick(TObject* sender);
    void AprovexClick(TObject*) {}
    void gdBody1CalcCellColors(TObject* sender, TField* field, TGridDrawState state, bool highlight,
                               TFont* font, TBrush* brush);

private:
    std::unique_ptr<TBitmap> confirmStamp_;
    std::unique_ptr<TBitmap> invalidStamp_;
    std::unique_ptr<TBitmap> noGoodStamp_;
    const TBitmap* stampShown_ = nullptr;

    void ShowCounts();
    /// Whether the sign-off button may show: the workflow is switched on for this program.
    bool FlowInUse() const;
    /// The send item of the action may be enabled: the approval code fits it, the user may
    /// send for sign-off and the function mask allows the action.
    bool FlowSendAllowed(int action) const;
    /// The key values of the current document (as RememberKeyValues keeps them).
    std::vector<std::string> FlowKeyValues() const;
    /// Walks the sign-off field rows into the field-value and field-mapping texts.
    void WalkFlowFields(const Variant& rows, std::string& fieldValues, std::string& mapping);
    /// The images of the document as bytes and sizes; raises when they cannot be made.
    void MakeFlowImages(Variant& bytes, std::string& sizes);
    /// The program code of the screen (GetProgramID).
    std::string ProgramCode();
    /// The user's default voucher format of the document ("<New>" when none).
    std::string FlowVoucherFormat();
    /// Writes a sign-off status into the head and saves it.
    void WriteFlowStatus(const std::string& status);
    void LoadStamps();
    void SetStamp(const TBitmap* stamp);
    void PlaceStamp();
    /// The approval commands of one action: button and menu item.
    void EnableConfirmCommand(int action, bool enabled);
    void UpdateConfirmBatchItems(bool needSelection);
    bool MayConfirm(int action) const;
    /// The new document's sign-off status says it goes to sign-off instead of approval.
    bool WaitsForSignOff() const;
    /// The approval right after a new document was saved, when its type asks for it.
    void ConfirmAfterSave();
    /// Re-reads the documents and comes back to the current one.
    void RefreshOnDocument();
    std::vector<std::string> CurrentKeyValues() const;
    bool IsCopyLeftOut(TField* field, const std::string& keyList) const;
    void RecomputeCopiedUDFs(TDataSet* dataSet, const char* kind);
    /// Loads BodyUDFRules and makes every field they follow (header or line) report its
    /// changes to AssignUDFFields, unless a header rule already does.
    void HookBodyUDFRules();
    /// Computes a line rule into the current line's target field; false when the value was
    /// not written. The first failure of a pass (reported still false) is told to the user:
    /// a value too long for the field with its reason, any other refusal as "sUDFError". For
    /// a new line a rule that fails or answers nothing leaves the field as it is, silently.
    bool ApplyBodyUDFRule(const TUDFField& rule, bool& reported, bool newLine = false);
    /// A new line's rules of the kind and filter (the module asks for "Z01D", every rule), each
    /// value too long for its field refused rather than cut.
    void FillNewLineUDFs(const std::string& kind, const std::string& filter);
    /// The rules being computed now: a rule that (through other rules) follows its own
    /// target is not computed again inside itself.
    std::vector<const TUDFField*> computingRules_;
};
