/*
 * Searches a data grid's dataset for a text in one column and runs the dialog that drives that
 * search. TktSearchDialog::Execute checks the dataset, fills a TfrmSearchDlg with the saved
 * options and the visible fields, and shows it modally. Each Next press in the form calls
 * FindInGrid, which leaves the cursor on a match or puts it back where it was. The form reaches
 * its component through SearchComponent for texts, messages and events, and ShownDialog points at
 * the form from FormShow until ShowModal returns.
 */
#include "query/KtSearch.h"

#include "controls/KTCheckBox.h"
#include "controls/KtRadioButton.h"
#include "platform/controls/Keys.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/StringList.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"

// ---- the replacement texts ------------------------------------------------------------------

const TClassInfo& TKtUserIntl::StaticClass() {
    return DescribeClass<TKtUserIntl>([](TClassBuilder<TKtUserIntl>&) {});
}
REGISTER_CLASS(TKtUserIntl)

TKtUserIntl::TKtUserIntl(TComponent* owner) : TComponent(owner) {
    dialogFont_.SetName("MS Sans Serif");
    dialogFont_.SetSize(9);
}

// ---- the search -----------------------------------------------------------------------------

namespace {

// With wholeCell the cell must equal the text, otherwise it must contain it. Only the cell is
// right-trimmed. An empty text is found at position 0, so it matches any cell unless wholeCell is
// set. Example: cell "abc  " and text "ABC", case-insensitive and whole-cell, compare as "ABC" ==
// "ABC", a match.
bool CellMatches(const std::string& cell, const std::string& text, bool wholeCell,
                 bool caseSensitive) {
    std::string shown = TrimRight(cell);
    std::string wanted = text;
    if (!caseSensitive) {
        shown = UpperCase(shown);
        wanted = UpperCase(wanted);
    }
    return wholeCell ? shown == wanted : shown.find(wanted) != std::string::npos;
}

/// Enables the dataset's controls again however the search ends.
struct TSearchControlsOff {
    // Controls stay disabled for the guard's lifetime, so the grid does not follow each record the
    // cursor steps over.
    explicit TSearchControlsOff(TDataSet& dataSet) : dataSet_(dataSet) {
        dataSet_.DisableControls();
    }
    ~TSearchControlsOff() { dataSet_.EnableControls(); }
    TDataSet& dataSet_;
};

} // namespace

// True leaves the cursor on the first match. No match, or an exception from FieldByName or a
// cursor move, returns the cursor to the bookmark taken before moving, if that bookmark is still
// valid. A missing grid or an inactive dataset returns false at once.
bool FindInGrid(TDataGrid* grid, const std::string& fieldName, const std::string& text,
                bool fromBeginning, bool backward, bool wholeCell, bool caseSensitive) {
    TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return false;
    dataSet->CheckBrowseMode();
    // The guard is made after CheckBrowseMode and before any move, so every return below
    // re-enables the controls, the one inside the loop included.
    TSearchControlsOff disabled(*dataSet);
    TBookmark start = dataSet->GetBookmark();
    try {
        TField* field = dataSet->FieldByName(fieldName);
        // The origin decides the first record tested: from the beginning it is the first (or last)
        // record itself, from the cursor the neighbour of the current one.
        if (fromBeginning) {
            if (backward)
                dataSet->Last();
            else
                dataSet->First();
        } else if (backward) {
            dataSet->Prior();
        } else {
            dataSet->Next();
        }
        // From the cursor the current record is passed over and the search ends at the last
        // (first) record: it does not wrap around.
        while (!(backward ? dataSet->Bof() : dataSet->Eof())) {
            if (CellMatches(field->DisplayText(), text, wholeCell, caseSensitive))
                return true;
            if (backward)
                dataSet->Prior();
            else
                dataSet->Next();
        }
    } catch (const Exception&) {
        // an error on the way counts as not found
    }
    // Reached on no match and after a caught exception; the guard's destructor runs after this
    // move back.
    if (start && dataSet->BookmarkValid(start))
        dataSet->GotoBookmark(start);
    return false;
}

// ---- the component --------------------------------------------------------------------------

const TClassInfo& TktSearchDialog::StaticClass() {
    return DescribeClass<TktSearchDialog>([](TClassBuilder<TktSearchDialog>&) {});
}
REGISTER_CLASS(TktSearchDialog)

TktSearchDialog::TktSearchDialog(TComponent* owner) : TComponent(owner) {}
TktSearchDialog::~TktSearchDialog() = default;

TDataSet* TktSearchDialog::GetSearchDataSet() const {
    return SearchGrid && SearchGrid->DataSource() ? SearchGrid->DataSet() : nullptr;
}

void TktSearchDialog::DoInitDialog(TfrmSearchDlg* dialog) {
    if (OnInitDialog)
        OnInitDialog(dialog);
}

void TktSearchDialog::CheckSearchDataSet() const {
    TDataSet* dataSet = GetSearchDataSet();
    if (!dataSet || !dataSet->Active())
        throw ESearchError(GetUserMessages().NoDataSet);
}

const TKtUserMessages& TktSearchDialog::GetUserMessages() const {
    return UserIntl ? UserIntl->UserMessages : messages_;
}

bool TktSearchDialog::Execute() {
    // Throws ESearchError before any form is made, so the dataset read below for the field list is
    // known to be active and non-null.
    CheckSearchDataSet();
    std::unique_ptr<TfrmSearchDlg, TFreeObject> form(NewObject<TfrmSearchDlg>(Application));
    form->SearchComponent = this;
    form->SearchGrid = SearchGrid;
    form->cbbText->SetText(LastSearchText);
    form->SetCaption(Caption);
    form->chkCase->SetChecked(CaseSensitive);
    form->chkWholeWords->SetChecked(WholeWordsOnly);
    (Direction == sdBackward ? form->rbBackward : form->rbForward)->SetChecked(true);
    (Origin == soFromBeginning ? form->rbBeginning : form->rbCursor)->SetChecked(true);

    // Each visible field becomes "label<TAB>name", so one sort orders by label and keeps label and
    // name together; sfSortByFieldNo keeps the dataset's field order.
    TStringList entries;
    TDataSet* dataSet = GetSearchDataSet();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields().Fields(i);
        if (field->Visible())
            entries.Add(field->DisplayLabel() + "\t" + field->FieldName());
    }
    if (SortFields == sfSortByFieldName)
        entries.Sort();
    for (int i = 0; i < entries.Count(); ++i) {
        const std::string& entry = entries.Strings(i);
        // Splits at the first tab, so item i of cbbFields and entry i of FieldNames always name
        // the same field, which GetSelectedFieldName relies on.
        const std::size_t tab = entry.find('\t');
        form->FieldNames->Add(entry.substr(tab + 1));
        form->cbbFields->Items()->Add(entry.substr(0, tab));
    }
    if (entries.Count() > 0)
        form->cbbFields->SetItemIndex(0);

    const int answer = form->ShowModal();
    LastSearchText = form->cbbText->Text();
    // FormShow set ShownDialog; clearing it here stops it pointing at the form the unique_ptr
    // frees on return.
    ShownDialog = nullptr;
    return answer == mrOk;
}

// ---- the dialog -----------------------------------------------------------------------------

const TClassInfo& TfrmSearchDlg::StaticClass() {
    return DescribeClass<TfrmSearchDlg>([](TClassBuilder<TfrmSearchDlg>& c) {
        c.FormFile("query/KtSearch.form");
        c.Field("lblText", &TfrmSearchDlg::lblText);
        c.Field("cbbText", &TfrmSearchDlg::cbbText);
        c.Field("grpOptions", &TfrmSearchDlg::grpOptions);
        c.Field("chkCase", &TfrmSearchDlg::chkCase);
        c.Field("chkWholeWords", &TfrmSearchDlg::chkWholeWords);
        c.Field("grpFields", &TfrmSearchDlg::grpFields);
        c.Field("cbbFields", &TfrmSearchDlg::cbbFields);
        c.Field("grpDirection", &TfrmSearchDlg::grpDirection);
        c.Field("rbForward", &TfrmSearchDlg::rbForward);
        c.Field("rbBackward", &TfrmSearchDlg::rbBackward);
        c.Field("grpOrigin", &TfrmSearchDlg::grpOrigin);
        c.Field("rbCursor", &TfrmSearchDlg::rbCursor);
        c.Field("rbBeginning", &TfrmSearchDlg::rbBeginning);
        c.Field("btnNext", &TfrmSearchDlg::btnNext);
        c.Field("btnClose", &TfrmSearchDlg::btnClose);
        c.Method("FormShow", &TfrmSearchDlg::FormShow);
        c.Method("FormActivate", &TfrmSearchDlg::FormActivate);
        c.Method("btnNextClick", &TfrmSearchDlg::btnNextClick);
        c.Method("btnCloseClick", &TfrmSearchDlg::btnCloseClick);
        c.Method("cbbFieldsChange", &TfrmSearchDlg::cbbFieldsChange);
        c.Method("cbbTextKeyDown", &TfrmSearchDlg::cbbTextKeyDown);
        c.Method("rbBeginningClick", &TfrmSearchDlg::rbBeginningClick);
    });
}
REGISTER_CLASS(TfrmSearchDlg)

TfrmSearchDlg::TfrmSearchDlg(TComponent* owner)
    : TForm(owner), FieldNames(std::make_unique<TStringList>()) {}

TfrmSearchDlg::~TfrmSearchDlg() = default;

std::string TfrmSearchDlg::GetSelectedLabel() const {
    return cbbFields->Text();
}

std::string TfrmSearchDlg::GetSelectedFieldName() const {
    const int index = cbbFields->ItemIndex();
    // An index outside FieldNames, such as -1 when nothing is selected, gives an empty name.
    return index >= 0 && index < FieldNames->Count() ? FieldNames->Strings(index) : std::string();
}

void TfrmSearchDlg::ApplyUserTexts() {
    TKtUserIntl* intl = SearchComponent ? SearchComponent->UserIntl : nullptr;
    if (!intl)
        return;
    Font()->Assign(intl->DialogFont());
    const TKtUserDialogInfo& info = intl->UserDialogInfo;
    btnClose->SetCaption(info.BtnClose);
    btnNext->SetCaption(info.BtnNext);
    chkCase->SetCaption(info.ChkCaseSentitive);
    chkWholeWords->SetCaption(info.ChkWholeWords);
    grpDirection->SetCaption(info.GrpDirection);
    grpFields->SetCaption(info.GrpFields);
    grpOptions->SetCaption(info.GrpOptions);
    grpOrigin->SetCaption(info.GrpOrigin);
    lblText->SetCaption(info.LblSearchText);
    rbBackward->SetCaption(info.RbBackward);
    rbForward->SetCaption(info.RbForward);
    rbBeginning->SetCaption(info.RbFromBeginning);
    rbCursor->SetCaption(info.RbFromCursor);
}

void TfrmSearchDlg::FormShow(TObject*) {
    ApplyUserTexts();
    if (SearchComponent)
        SearchComponent->ShownDialog = this;
    // The item height is the canvas height of "A" plus 2, so a height of 13 gives 15-pixel items;
    // it is measured after ApplyUserTexts has set the font.
    cbbFields->SetItemHeight(Canvas()->TextHeight("A") + 2);
    if (SearchComponent)
        SearchComponent->DoInitDialog(this);
}

void TfrmSearchDlg::FormActivate(TObject*) {
    if (cbbText->CanFocus())
        FocusControl(cbbText);
}

void TfrmSearchDlg::cbbTextKeyDown(TObject*, Word& key, TShiftState) {
    if (key == VK_ESCAPE) {
        // The key is set to 0 so the combo does not also handle Escape or Enter after the button
        // click.
        key = 0;
        btnClose->Click();
    } else if (key == VK_RETURN) {
        key = 0;
        btnNext->Click();
    }
}

void TfrmSearchDlg::btnCloseClick(TObject*) {
    Close();
}

void TfrmSearchDlg::rbBeginningClick(TObject*) {
    if (!rbBeginning->Checked())
        rbCursor->SetChecked(true);
}

void TfrmSearchDlg::cbbFieldsChange(TObject*) {
    if (SearchComponent && SearchComponent->OnSelectField)
        SearchComponent->OnSelectField(this, GetSelectedFieldName(), GetSelectedLabel());
}

void TfrmSearchDlg::btnNextClick(TObject*) {
    TktSearchDialog* owner = SearchComponent;
    if (!owner)
        return;
    try {
        if (owner->BeforeSearch)
            owner->BeforeSearch(this);
    } catch (const Exception&) {
        return; // the screen said why (an empty text)
    }
    const std::string text = cbbText->Text();
    // With ShowMessages off, an empty text is searched as it is and matches the first cell tested,
    // or only an empty cell when whole-cell is set.
    if (owner->ShowMessages && text.empty()) {
        MessageDlg(owner->GetUserMessages().SearchedTextBlank, mtError, {mbOK});
        if (cbbText->CanFocus())
            FocusControl(cbbText);
        return;
    }
    // The dataset may have closed since Execute; the ESearchError then leaves this handler.
    owner->CheckSearchDataSet();
    const std::string field = GetSelectedFieldName();
    const bool backward = !rbForward->Checked();
    bool found = false;
    // A search from the beginning runs once and switches the origin to the cursor, so the next
    // press continues from the found record. A match here returns before AfterSearch and without
    // any message. No match restores the start position, and the search from the cursor below
    // follows from there.
    if (rbBeginning->Checked()) {
        found = FindInGrid(SearchGrid, field, text, true, backward, chkWholeWords->Checked(),
                           chkCase->Checked());
        rbBeginning->SetChecked(false);
        rbCursor->SetChecked(true);
        if (found)
            return;
    }
    found = FindInGrid(SearchGrid, field, text, false, backward, chkWholeWords->Checked(),
                       chkCase->Checked());
    // found is passed by reference; the value AfterSearch leaves decides the not-found message
    // below.
    if (owner->AfterSearch)
        owner->AfterSearch(this, found);
    if (!found && owner->ShowMessages)
        MessageDlg(Format(owner->GetUserMessages().SearchedTextNotFound, text), mtInformation,
                   {mbOK});
}
