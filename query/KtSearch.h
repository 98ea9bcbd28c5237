#pragma once
// The quick search of a data grid: TktSearchDialog shows the small dialog TfrmSearchDlg in
// which the user types a text, picks one of the grid's visible columns, sets case and
// whole-cell matching, direction and origin, and presses Next to step from match to match.
// A search from the cursor starts at the record after (before) the current one and does not
// wrap around; a search from the beginning starts at the first (last) record and turns the
// origin to the cursor, so the next press goes on from the found record.
//
// TKtUserIntl replaces the dialog's captions, messages and font (the screens give it their
// Chinese texts).
#include "platform/controls/Forms.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Exceptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBitBtn;
class TComboBox;
class TDataGrid;
class TDataSet;
class TGroupBox;
class TKTCheckBox;
class TKtRadioButton;
class TLabel;
class TStringList;
class TktSearchDialog;

enum TSearchDirection { sdForward, sdBackward };
enum TSearchOrigin { soFromCursor, soFromBeginning };
enum TSearchSortFields { sfSortByFieldName, sfSortByFieldNo };

class ESearchError : public Exception {
public:
    using Exception::Exception;
};

class TfrmSearchDlg;
using TKtOnInitSearchDlgEvent = std::function<void(TfrmSearchDlg*)>;
using TKtAfterExecuteEvent = std::function<void(TfrmSearchDlg*, bool& found)>;
using TKtSelectFieldEvent =
    std::function<void(TfrmSearchDlg*, const std::string& fieldName, const std::string& label)>;

/// The texts the component shows in its own messages.
struct TKtUserMessages {
    std::string NoDataSet = "DataSource does not reference an active DataSet";
    std::string SearchedTextBlank = "The search string cannot be blank.";
    std::string SearchedTextNotFound = "Search string \"%s\" not found";
};

/// The captions of the dialog's controls.
struct TKtUserDialogInfo {
    std::string BtnClose = "Cl&ose";
    std::string BtnNext = "&Next";
    std::string ChkCaseSentitive = "&Case sentitive";
    std::string ChkWholeWords = "&Whole words only";
    std::string GrpDirection = "Direction";
    std::string GrpFields = "&Search Field";
    std::string GrpOptions = "Options";
    std::string GrpOrigin = "Origin";
    std::string LblSearchText = "&Text to find";
    std::string RbBackward = "&Backward";
    std::string RbForward = "Forwar&d";
    std::string RbFromBeginning = "From b&eginning";
    std::string RbFromCursor = "&From cursor";
};

class TKtUserIntl : public TComponent {
    DECLARE_CLASS(TKtUserIntl, TComponent)
    explicit TKtUserIntl(TComponent* owner);

    TFont* DialogFont() { return &dialogFont_; }
    TKtUserMessages UserMessages;
    TKtUserDialogInfo UserDialogInfo;

private:
    TFont dialogFont_;
};

class TfrmSearchDlg : public TForm {
    DECLARE_CLASS(TfrmSearchDlg, TForm)
    explicit TfrmSearchDlg(TComponent* owner);
    ~TfrmSearchDlg() override;

    // ---- designed components ----
    TLabel* lblText = nullptr;
    TComboBox* cbbText = nullptr;
    TGroupBox* grpOptions = nullptr;
    TKTCheckBox* chkCase = nullptr;
    TKTCheckBox* chkWholeWords = nullptr;
    TGroupBox* grpFields = nullptr;
    TComboBox* cbbFields = nullptr;
    TGroupBox* grpDirection = nullptr;
    TKtRadioButton* rbForward = nullptr;
    TKtRadioButton* rbBackward = nullptr;
    TGroupBox* grpOrigin = nullptr;
    TKtRadioButton* rbCursor = nullptr;
    TKtRadioButton* rbBeginning = nullptr;
    TBitBtn* btnNext = nullptr;
    TBitBtn* btnClose = nullptr;

    /// The field names, parallel to the items of cbbFields.
    std::unique_ptr<TStringList> FieldNames;
    TktSearchDialog* SearchComponent = nullptr;
    TDataGrid* SearchGrid = nullptr;

    std::string GetSelectedLabel() const;
    /// The field of the selected item; empty when none is selected.
    std::string GetSelectedFieldName() const;

    // Handlers bound by the form file.
    void FormShow(TObject* sender);
    void FormActivate(TObject* sender);
    void btnNextClick(TObject* sender);
    void btnCloseClick(TObject* sender);
    void cbbFieldsChange(TObject* sender);
    void cbbTextKeyDown(TObject* sender, Word& key, TShiftState shift);
    void rbBeginningClick(TObject* sender);

private:
    void ApplyUserTexts();
};

class TktSearchDialog : public TComponent {
    DECLARE_CLASS(TktSearchDialog, TComponent)
    explicit TktSearchDialog(TComponent* owner);
    ~TktSearchDialog() override;

    std::string Caption = "Search text";
    bool CaseSensitive = false;
    bool WholeWordsOnly = false;
    TSearchDirection Direction = sdForward;
    TSearchOrigin Origin = soFromCursor;
    TSearchSortFields SortFields = sfSortByFieldName;
    bool ShowMessages = true;
    TDataGrid* SearchGrid = nullptr;
    TKtUserIntl* UserIntl = nullptr;
    TKtOnInitSearchDlgEvent BeforeSearch;
    TKtOnInitSearchDlgEvent OnInitDialog;
    TKtAfterExecuteEvent AfterSearch;
    TKtSelectFieldEvent OnSelectField;

    /// The text of the last search, offered again by the next Execute.
    std::string LastSearchText;
    /// The dialog while it is shown.
    TfrmSearchDlg* ShownDialog = nullptr;

    /// Shows the dialog; true when it closed with OK (its own buttons close it with Cancel).
    virtual bool Execute();
    /// The dataset of the search grid; nullptr without grid or data source.
    virtual TDataSet* GetSearchDataSet() const;
    virtual void DoInitDialog(TfrmSearchDlg* dialog);
    /// Raises ESearchError unless the search grid shows an active dataset.
    virtual void CheckSearchDataSet() const;
    const TKtUserMessages& GetUserMessages() const;

private:
    TKtUserMessages messages_;
};

/// Moves the grid's dataset to the next record (the previous with `backward`; the first or
/// last with `fromBeginning`) whose cell of the field, as the grid shows it without trailing
/// blanks, holds the text (equals it with `wholeCell`), upper-cased unless `caseSensitive`.
/// False, with the dataset where it was, when none does.
bool FindInGrid(TDataGrid* grid, const std::string& fieldName, const std::string& text,
                bool fromBeginning, bool backward, bool wholeCell, bool caseSensitive);
