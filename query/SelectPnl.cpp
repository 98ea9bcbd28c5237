/*
 * Provides a group-box panel for one column's query condition. The condition is given either as a
 * begin/end range in two masked edits or as a list of values, and it is turned into condition
 * text. The style picks the page: sp_Range shows the range, sp_UserChoice adds a check box that
 * switches between range and list, and other styles show the list. Setters store a value, then
 * ShowPages sets visibility and captions and Arrange places the children from the current size.
 * Lookup buttons send WM_KEYF2 to the owner for the targeted control.
 */
#include "query/SelectPnl.h"

#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/widgets/ExtCtrls.h"
#include "query/KtQBE.h"

#include <algorithm>
#include <cmath>

// ---- inner controls -------------------------------------------------------------------------

const TClassInfo& TVokCheckBox::StaticClass() {
    return DescribeClass<TVokCheckBox>([](TClassBuilder<TVokCheckBox>&) {});
}
REGISTER_CLASS(TVokCheckBox)

const TClassInfo& TVokMaskEdit::StaticClass() {
    return DescribeClass<TVokMaskEdit>([](TClassBuilder<TVokMaskEdit>&) {});
}
REGISTER_CLASS(TVokMaskEdit)

void TVokMaskEdit::Change() {
    // SilentChange suppresses the change notification while SetEditMask rewrites the text.
    if (!SilentChange)
        TMaskEdit::Change();
}

const TClassInfo& TVokListView::StaticClass() {
    return DescribeClass<TVokListView>([](TClassBuilder<TVokListView>&) {});
}
REGISTER_CLASS(TVokListView)

void TVokListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A left click gives the list focus before the standard mouse handling runs.
    if (button == mbLeft && CanFocus())
        SetFocus();
    TListView::MouseDown(button, shift, x, y);
}

// ---- the panel ------------------------------------------------------------------------------

const TClassInfo& TSelectPanel::StaticClass() {
    return DescribeClass<TSelectPanel>([](TClassBuilder<TSelectPanel>& c) {
        c.Prop("UseVertical", &TSelectPanel::UseVertical, &TSelectPanel::SetUseVertical);
        c.Prop("HintWord", &TSelectPanel::HintWord, &TSelectPanel::SetHintWord);
        c.Prop("EditMask", &TSelectPanel::EditMask, &TSelectPanel::SetEditMask);
        c.Prop("CanOpenWin", &TSelectPanel::CanOpenWin, &TSelectPanel::SetCanOpenWin);
        c.Prop("GlyphIndex", &TSelectPanel::GlyphIndex, &TSelectPanel::SetGlyphIndex);
        c.Prop("SortListBox", &TSelectPanel::SortListBox, &TSelectPanel::SetSortListBox);
    });
}
REGISTER_CLASS(TSelectPanel)

namespace {

// The button is owned by the panel but parented to a page, and its click goes to LookupClick,
// which tells the buttons apart by sender.
TF2Button* MakeLookupButton(TSelectPanel* panel, TWinControl* parent) {
    auto* button = NewObject<TF2Button>(panel);
    button->SetParent(parent);
    button->SetFlat(true);
    button->SetWidth(22);
    button->SetHeight(22);
    button->OnClick = [panel](TObject* sender) { panel->LookupClick(sender); };
    return button;
}

TPanel* MakePage(TSelectPanel* panel) {
    auto* page = NewObject<TPanel>(panel);
    page->SetParent(panel);
    page->SetBevelInner(bvNone);
    page->SetBevelOuter(bvNone);
    return page;
}

/// The number a numeric value stands for, written with a decimal point.
std::string NumberLiteral(const std::string& value) {
    double number = 0;
    if (!TryStrToFloat(Trim(value), number) || !std::isfinite(number))
        throw EConvertError("\"" + Trim(value) + "\" is not a number");
    // Parsing uses the locale settings; the output then has '.' in place of the locale decimal
    // separator. For example, "1,5" with a comma separator gives "1.5". Unparsable or infinite
    // values throw EConvertError.
    std::string text = FloatToStr(number);
    for (char& c : text)
        if (c == FormatSettings.DecimalSeparator)
            c = '.';
    return text;
}

} // namespace

// Every child is created before the first ShowPages and Arrange, which dereference all of them.
// The nine default hints follow the control order in ApplyHints.
TSelectPanel::TSelectPanel(TComponent* owner) : TGroupBox(owner) {
    SetWidth(353);
    SetHeight(45);
    childHints_ = {"用户自定输入方式",  "区间选择-起始信息",     "区间选择-起始信息开窗",
                   "区间选择-截止信息", "区间选择-截止信息开窗", "多选-己选择的信息",
                   "多选-信息开窗",     "多选-删除一笔信息",     "多选-删除己选信息"};

    ChoiceBox = NewObject<TVokCheckBox>(this);
    ChoiceBox->SetParent(this);
    ChoiceBox->SetLeft(16);
    ChoiceBox->SetTop(17);
    ChoiceBox->SetChecked(true);
    ChoiceBox->OnClick = [this](TObject* sender) { ChoiceClick(sender); };

    // Both pages cover the same area, and ShowPages makes exactly one of them visible.
    RangePage = MakePage(this);
    BeginLabel = NewObject<TLabel>(this);
    BeginLabel->SetParent(RangePage);
    EndLabel = NewObject<TLabel>(this);
    EndLabel->SetParent(RangePage);
    BeginEdit = NewObject<TVokMaskEdit>(this);
    BeginEdit->SetParent(RangePage);
    BeginEdit->SetHeight(24);
    EndEdit = NewObject<TVokMaskEdit>(this);
    EndEdit->SetParent(RangePage);
    EndEdit->SetHeight(24);
    BeginButton = MakeLookupButton(this, RangePage);
    EndButton = MakeLookupButton(this, RangePage);

    ListPage = MakePage(this);
    ValueList = NewObject<TVokListView>(this);
    ValueList->SetParent(ListPage);
    ValueList->SetViewStyle(vsReport);
    ValueList->SetMultiSelect(true);
    ValueList->SetRowSelect(true);
    ValueList->SetReadOnly(true);
    ValueList->SetShowColumnHeaders(false);
    ValueList->SetCursor(crHandPoint);
    ValueList->Columns()->Add();
    ValueList->OnColumnClick = [this](TObject* sender, TListColumn* column) {
        ListColumnClick(sender, column);
    };
    ListButton = MakeLookupButton(this, ListPage);
    DeleteButton = NewObject<TGSpeedButton>(this);
    DeleteButton->SetParent(ListPage);
    DeleteButton->SetFlat(true);
    DeleteButton->SetGlyphIndex(47);
    DeleteButton->OnClick = [this](TObject* sender) { DeleteClick(sender); };
    ClearButton = NewObject<TGSpeedButton>(this);
    ClearButton->SetParent(ListPage);
    ClearButton->SetFlat(true);
    ClearButton->SetGlyphIndex(4);
    ClearButton->OnClick = [this](TObject* sender) { ClearClick(sender); };

    SetGlyphIndex(glyphIndex_);
    ApplyHints();
    ShowPages();
    Arrange();
}

bool TSelectPanel::RangeShown() const {
    // The range page shows for sp_Range, and for sp_UserChoice while userChoice_, the check box
    // state, is true.
    return style_ == sp_Range || (style_ == sp_UserChoice && userChoice_);
}

void TSelectPanel::ShowPages() {
    ChoiceBox->SetVisible(style_ == sp_UserChoice);
    ChoiceBox->SetCaption(hintWord_);
    RangePage->SetVisible(RangeShown());
    ListPage->SetVisible(!RangeShown());
    // Vertical layout uses index 1 of the begin/end word lists and horizontal layout uses index 0;
    // a missing entry leaves the label empty. Every style but sp_Range counts as vertical.
    const bool vertical = style_ != sp_Range || useVertical_;
    const std::size_t word = vertical ? 1 : 0;
    BeginLabel->SetCaption(word < beginWords_.size() ? beginWords_[word] : "");
    EndLabel->SetCaption(word < finalWords_.size() ? finalWords_[word] : "");
    // Without canOpenWin_ the lookup buttons are hidden, and Arrange reserves no width for them.
    for (TControl* button : std::initializer_list<TControl*>{BeginButton, EndButton, ListButton})
        button->SetVisible(canOpenWin_);
}

void TSelectPanel::Arrange() {
    // A page fills the panel below its caption line (and below the choice box).
    const int top = style_ == sp_UserChoice ? 36 : 16;
    const int width = std::max(0, Width() - 8);
    const int height = std::max(0, Height() - top - 4);
    for (TPanel* page : {RangePage, ListPage})
        page->SetBounds(4, top, width, height);
    const int button = canOpenWin_ ? 24 : 0;
    const int label = 20;
    if (style_ == sp_Range && !useVertical_) {
        // Example: Width 353 gives a page width of 345. With lookup buttons each edit is (345 - 40
        // - 48 - 8) / 2 = 124 wide, the begin button ends at 166 and the end row starts at x =
        // 172.
        const int edit = std::max(10, (width - 2 * label - 2 * button - 8) / 2);
        int x = 0;
        for (auto [caption, edit_, look] :
             {std::tuple<TLabel*, TVokMaskEdit*, TF2Button*>{BeginLabel, BeginEdit, BeginButton},
              {EndLabel, EndEdit, EndButton}}) {
            caption->SetBounds(x, 4, label, 20);
            edit_->SetBounds(x + label, 0, edit, 24);
            look->SetBounds(x + label + edit, 1, 22, 22);
            x += label + edit + button + 4;
        }
    } else {
        const int edit = std::max(10, width - label - button);
        // The two 24-pixel rows get equal gaps above, between and below. For sp_Range with
        // UseVertical at Height 45 the page is 25 high and the gap clamps to 0, since (25 - 48) /
        // 3 is negative.
        const int gap = std::max(0, (height - 48) / 3);
        int y = gap;
        for (auto [caption, edit_, look] :
             {std::tuple<TLabel*, TVokMaskEdit*, TF2Button*>{BeginLabel, BeginEdit, BeginButton},
              {EndLabel, EndEdit, EndButton}}) {
            caption->SetBounds(0, y + 4, label, 20);
            edit_->SetBounds(label, y, edit, 24);
            look->SetBounds(label + edit, y + 1, 22, 22);
            y += 24 + gap;
        }
    }
    // The list leaves 26 pixels on its right for the three side buttons, which are stacked 24
    // pixels apart.
    ValueList->SetBounds(0, 0, std::max(10, width - 26), height);
    int y = 0;
    for (TControl* side : std::initializer_list<TControl*>{ListButton, DeleteButton, ClearButton}) {
        side->SetBounds(width - 24, y, 22, 22);
        y += 24;
    }
}

void TSelectPanel::Resize() {
    TGroupBox::Resize();
    // Arrange dereferences the child controls, so it runs only once RangePage is set.
    if (RangePage)
        Arrange();
}

void TSelectPanel::ApplyHints() {
    // Hints go to controls by position; a shorter list leaves the remaining hints unchanged, and
    // extra entries are ignored.
    TControl* const controls[] = {ChoiceBox, BeginEdit,  BeginButton,  EndEdit,    EndButton,
                                  ValueList, ListButton, DeleteButton, ClearButton};
    for (std::size_t i = 0; i < childHints_.size() && i < std::size(controls); ++i)
        controls[i]->SetHint(childHints_[i]);
}

void TSelectPanel::SetStyle(TSelectStyle style) {
    TSelectStyle next = style;
    bool accept = true;
    // OnStyleChanging can replace the new style through next, or veto the change through accept.
    if (OnStyleChanging)
        OnStyleChanging(this, style_, next, accept);
    if (!accept)
        return;
    const TSelectStyle old = style_;
    style_ = next;
    ShowPages();
    const bool loading = ComponentState().Contains(csLoading) ||
                         (Parent() && Parent()->ComponentState().Contains(csLoading));
    // The range takes one row, the other styles more: the panel keeps a size for each.
    if ((old == sp_Range) != (next == sp_Range) && !useVertical_ && !loading) {
        // The panel takes the size stored for the other kind of style and stores its current size,
        // so switching back restores it. No swap happens in vertical layout or while the panel or
        // its parent is loading.
        const int width = Width(), height = Height();
        SetBounds(Left(), Top(), OtherWidth, OtherHeight);
        OtherWidth = width;
        OtherHeight = height;
    }
    Arrange();
    // OnStyleChange gets the style actually set, which OnStyleChanging may have made differ from
    // the argument.
    if (OnStyleChange)
        OnStyleChange(this, old, next);
}

void TSelectPanel::SetUserChoice(bool range) {
    userChoice_ = range;
    ChoiceBox->SetChecked(range);
    ShowPages();
    Arrange();
}

void TSelectPanel::ChoiceClick(TObject*) {
    // Returns when the box already matches userChoice_ or the style shows no box, so OnTypeClick
    // fires only on a real switch.
    if (style_ != sp_UserChoice || ChoiceBox->Checked() == userChoice_)
        return;
    userChoice_ = ChoiceBox->Checked();
    ShowPages();
    Arrange();
    if (OnTypeClick)
        OnTypeClick(this);
}

void TSelectPanel::SetHintWord(const std::string& word) {
    hintWord_ = word;
    ChoiceBox->SetCaption(word);
}

void TSelectPanel::SetBeginWords(const std::vector<std::string>& words) {
    beginWords_ = words;
    ShowPages();
}

void TSelectPanel::SetFinalWords(const std::vector<std::string>& words) {
    finalWords_ = words;
    ShowPages();
}

void TSelectPanel::SetChildHints(const std::vector<std::string>& hints) {
    childHints_ = hints;
    ApplyHints();
}

void TSelectPanel::SetUseVertical(bool vertical) {
    useVertical_ = vertical;
    ShowPages();
    Arrange();
}

void TSelectPanel::SetCanOpenWin(bool can) {
    canOpenWin_ = can;
    ShowPages();
    Arrange();
}

void TSelectPanel::SetGlyphIndex(int index) {
    glyphIndex_ = index;
    for (TF2Button* button : {BeginButton, EndButton, ListButton})
        button->SetGlyphIndex(index);
}

void TSelectPanel::SetEditMask(const std::string& mask) {
    // The begin text is kept while the mask changes. The text of the cleared, masked edit is
    // stored as emptyMaskText_, the text an empty masked edit shows, which IsEmptyMask and
    // ReadRangeDate compare against.
    const std::string kept = BeginEdit->Text();
    BeginEdit->SilentChange = true;
    EndEdit->SilentChange = true;
    BeginEdit->SetText("");
    editMask_ = mask;
    BeginEdit->SetEditMask(mask);
    EndEdit->SetEditMask(mask);
    emptyMaskText_ = BeginEdit->Text();
    BeginEdit->SetText(kept);
    BeginEdit->SilentChange = false;
    EndEdit->SilentChange = false;
}

// ---- the list -------------------------------------------------------------------------------

void TSelectPanel::SetSortListBox(bool sorted) {
    sortListBox_ = sorted;
    if (sorted) {
        sortColumn_ = 0;
        sortDescending_ = false;
        SortList();
    }
}

// The captions and sub-items are copied, the copies are sorted and the list is rebuilt, so only
// those texts carry over to the new items.
void TSelectPanel::SortList() {
    TListItems* items = ValueList->Items();
    struct Row {
        std::string caption;
        std::vector<std::string> subItems;
    };
    std::vector<Row> rows;
    for (int i = 0; i < items->Count(); ++i) {
        Row row{items->Item(i)->Caption(), {}};
        TStrings* sub = items->Item(i)->SubItems();
        for (int s = 0; s < sub->Count(); ++s)
            row.subItems.push_back(sub->Strings(s));
        rows.push_back(std::move(row));
    }
    // Column 0 sorts by caption and column n by sub-item n-1, with a missing sub-item sorting as
    // empty. Equal sub-items fall back to the caption, and stable_sort keeps fully equal rows in
    // their previous order.
    const int column = std::max(0, sortColumn_);
    auto key = [column](const Row& row) -> std::string {
        if (column == 0)
            return row.caption;
        const std::size_t at = static_cast<std::size_t>(column - 1);
        return at < row.subItems.size() ? row.subItems[at] : std::string();
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        int order = CompareText(key(a), key(b));
        if (order == 0 && column != 0)
            order = CompareText(a.caption, b.caption);
        return sortDescending_ ? order > 0 : order < 0;
    });
    items->BeginUpdate();
    items->Clear();
    for (const Row& row : rows) {
        TListItem* item = items->Add();
        item->SetCaption(row.caption);
        for (const std::string& sub : row.subItems)
            item->SubItems()->Add(sub);
    }
    items->EndUpdate();
}

void TSelectPanel::ListColumnClick(TObject*, TListColumn* column) {
    const int index = column ? column->Index() : 0;
    // Clicking the sorted column flips the order and another column starts ascending. After
    // SetSortListBox(true), a first click on column 0 gives descending and a second gives
    // ascending again.
    sortDescending_ = index == sortColumn_ ? !sortDescending_ : false;
    sortColumn_ = index;
    SortList();
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate check) {
    checkDuplicate_ = check;
    if (check == cd_None)
        return;
    // Removal compares neighbours only, so sorting is turned on first; existing duplicates go now
    // only while the list page is visible.
    SetSortListBox(true);
    if (ListPage->Visible())
        RemoveDuplicates();
}

void TSelectPanel::RemoveDuplicates() {
    TListItems* items = ValueList->Items();
    // Walks from the end so a deletion never shifts an index still to be checked; only
    // neighbouring captions are compared.
    for (int i = items->Count() - 1; i >= 1; --i) {
        std::string current = items->Item(i)->Caption();
        std::string before = items->Item(i - 1)->Caption();
        if (checkDuplicate_ == cd_CaseInsensitive) {
            current = UpperCase(current);
            before = UpperCase(before);
        }
        if (current == before)
            items->Delete(i);
    }
}

void TSelectPanel::AddValue(const std::string& value) {
    ValueList->Items()->Add()->SetCaption(value);
    if (sortListBox_)
        SortList();
    if (checkDuplicate_ != cd_None)
        RemoveDuplicates();
}

std::vector<std::string> TSelectPanel::ListValues() const {
    std::vector<std::string> values;
    for (int i = 0; i < ValueList->Items()->Count(); ++i)
        values.push_back(ValueList->Items()->Item(i)->Caption());
    return values;
}

void TSelectPanel::DeleteClick(TObject* sender) {
    // OnDeleteClick can veto the deletion; selected items are then deleted from the end so the
    // indices stay valid.
    bool accept = true;
    if (OnDeleteClick)
        OnDeleteClick(sender, accept);
    if (!accept)
        return;
    TListItems* items = ValueList->Items();
    for (int i = items->Count() - 1; i >= 0; --i)
        if (items->Item(i)->Selected())
            items->Delete(i);
}

void TSelectPanel::ClearClick(TObject*) {
    ValueList->Items()->Clear();
    if (ValueList->CanFocus())
        ValueList->SetFocus();
    if (OnClearClick)
        OnClearClick(this);
}

void TSelectPanel::LookupClick(TObject* sender) {
    // The begin and end buttons target their edits, and any other sender targets the value list.
    TWinControl* target = sender == BeginButton ? static_cast<TWinControl*>(BeginEdit)
                          : sender == EndButton ? static_cast<TWinControl*>(EndEdit)
                                                : static_cast<TWinControl*>(ValueList);
    if (target->CanFocus())
        target->SetFocus();
    // The owner gets WM_KEYF2 with the target's pointer in lParam. SendMessage returns only after
    // the owner has handled it, so OnOpenWinClick runs afterwards.
    if (auto* owner = dynamic_cast<TWinControl*>(Owner()))
        SendMessage(owner->Handle(), WM_KEYF2, 0, reinterpret_cast<LPARAM>(target));
    if (OnOpenWinClick)
        OnOpenWinClick(this, target);
}

// ---- the range ------------------------------------------------------------------------------

std::string TSelectPanel::BeginText() const {
    return BeginEdit->Text();
}

std::string TSelectPanel::EndText() const {
    return EndEdit->Text();
}

void TSelectPanel::SetRange(const std::string& beginText, const std::string& endText) {
    BeginEdit->SetText(beginText);
    EndEdit->SetText(endText);
}

// With an empty emptyMaskText_, as with no mask, no text counts as the empty mask.
bool TSelectPanel::IsEmptyMask(const std::string& text) const {
    // Trimmed, the empty-mask text still holds its literals ("/  /"): it is no value.
    return !emptyMaskText_.empty() &&
           (text == emptyMaskText_ || Trim(text) == Trim(emptyMaskText_));
}

bool TSelectPanel::ShouldExchange(const std::string& first, const std::string& second) const {
    // Decides whether DoExit swaps begin and end, by ValueType. Whole numbers compare as integers
    // with non-numbers as 0, so "10" then "5" swap. Floats swap only when both parse. Dates need
    // AutoChangeDateSite. Dates and strings swap only when neither text is the empty mask or
    // Discard. Times and other masks never swap.
    const bool blankMask = IsEmptyMask(first) || IsEmptyMask(second);
    const bool discarded = UseDiscard && (Trim(first) == Discard || Trim(second) == Discard);
    switch (ValueType) {
    case vt_Number:
        return StrToIntDef(Trim(second), 0) < StrToIntDef(Trim(first), 0);
    case vt_Date:
        if (!AutoChangeDateSite || blankMask || discarded)
            return false;
        if (DateType == dt_NoneCare)
            return first > second;
        // ReadRangeDate gives 0 for text it cannot read, which then compares as the earliest
        // value.
        return ReadRangeDate(first, DateType, DateSign, emptyMaskText_) >
               ReadRangeDate(second, DateType, DateSign, emptyMaskText_);
    case vt_Float: {
        double a = 0, b = 0;
        return TryStrToFloat(Trim(first), a) && TryStrToFloat(Trim(second), b) && a > b;
    }
    case vt_String:
        return !blankMask && !discarded && first > second;
    case vt_Time:
    case vt_OtherMask:
        break;
    }
    return false;
}

void TSelectPanel::DoExit() {
    std::string first = BeginEdit->Text(), second = EndEdit->Text();
    if (editMask_.empty() || editMask_[0] != '!') {
        first = Trim(first);
        second = Trim(second);
        // A masked edit shows its literals whatever it is given: only a plain one takes the
        // trimmed text.
        if (editMask_.empty()) {
            BeginEdit->SetText(first);
            EndEdit->SetText(second);
        }
    }
    // Both texts must be non-empty; the swap moves the edits' own texts, not the trimmed copies.
    if (!first.empty() && !second.empty() && ShouldExchange(first, second)) {
        const std::string begin = BeginEdit->Text();
        BeginEdit->SetText(EndEdit->Text());
        EndEdit->SetText(begin);
    }
    TGroupBox::DoExit();
}

void TSelectPanel::SetFocus() {
    TGroupBox::SetFocus();
    if (ListPage->Visible() && ValueList->CanFocus())
        ValueList->SetFocus();
}

void TSelectPanel::SetEnabled(bool enabled) {
    TGroupBox::SetEnabled(enabled);
    // Every control the panel owns follows, including those on the hidden page.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(Components(i)))
            control->SetEnabled(enabled);
}

// ---- texts ----------------------------------------------------------------------------------

void TSelectPanel::ConvertTexts(const TCodeConverter& converter, bool) {
    // Converts the stored word lists, hint word, column captions and items to screen text; each
    // item's sub-items are converted as one joined text. ApplyHints and ShowPages then push the
    // results to the controls, and the bool argument is unused.
    auto convert = [&converter](std::vector<std::string>& texts) {
        for (std::string& text : texts)
            text = converter.ToScreenText(text);
    };
    convert(childHints_);
    convert(beginWords_);
    convert(finalWords_);
    hintWord_ = converter.ToScreenText(hintWord_);
    TListColumns* columns = ValueList->Columns();
    for (int i = 0; i < columns->Count(); ++i)
        columns->Items(i)->SetCaption(converter.ToScreenText(columns->Items(i)->Caption()));
    TListItems* items = ValueList->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        item->SetCaption(converter.ToScreenText(item->Caption()));
        if (item->SubItems()->Count() > 0)
            item->SubItems()->SetText(converter.ToScreenText(item->SubItems()->Text()));
    }
    ApplyHints();
    ShowPages();
}

// ---- the condition --------------------------------------------------------------------------

std::string TSelectPanel::BuildSelectCondition(const std::string& column) const {
    // Numeric types go through NumberLiteral, which throws EConvertError on a non-number; other
    // types go through QuoteSQLText. An empty result means no condition.
    const bool numeric = ValueType == vt_Number || ValueType == vt_Float;
    auto literal = [numeric](const std::string& value) {
        return numeric ? NumberLiteral(value) : QuoteSQLText(value);
    };
    // Each side that is neither blank nor the empty mask adds a bound. For example, numeric "5"
    // and "9" on column QTY give "(QTY >= 5 and QTY <= 9)", and a begin value alone gives "(QTY >=
    // 5)".
    if (RangeShown()) {
        auto given = [this](const std::string& text) {
            return !IsEmptyMask(text) && !Trim(text).empty();
        };
        std::string first = BeginText(), second = EndText();
        if (editMask_.empty() || editMask_[0] != '!') {
            first = Trim(first);
            second = Trim(second);
        }
        std::string condition;
        if (given(first))
            condition = column + " >= " + literal(first);
        if (given(second))
            condition += (condition.empty() ? "" : " and ") + column + " <= " + literal(second);
        return condition.empty() ? condition : "(" + condition + ")";
    }
    std::string list;
    for (const std::string& value : ListValues())
        list += (list.empty() ? "" : ",") + literal(value);
    return list.empty() ? list : column + " in (" + list + ")";
}

// ---- range dates ----------------------------------------------------------------------------

double ReadRangeDate(const std::string& text, TDateType type, const std::string& sign,
                     const std::string& emptyMaskText) {
    // Returns the date as a TDateTime number, or 0 in any of these cases: the text is blank or is
    // the empty mask, the sign is empty, the text lacks two separators after month completion, a
    // part is not an integer, or the date is invalid.
    std::string date = Trim(text);
    if (date.empty() || text == emptyMaskText || sign.empty())
        return 0;
    auto separators = [&sign](const std::string& value) {
        int count = 0;
        for (std::size_t at = value.find(sign); at != std::string::npos;
             at = value.find(sign, at + sign.size()))
            ++count;
        return count;
    };
    // A text with one separator is a month and gets day 01. As dt_YYYYMMDD "2024/03" becomes
    // "2024/03/01"; "03/2024" becomes "03/01/2024" as dt_MMDDYYYY and "01/03/2024" as dt_DDMMYYYY.
    if (separators(date) == 1) { // a month: its first day
        switch (type) {
        case dt_YYYYMMDD:
        case dt_YYMMDD:
        case dt_YYYMMDD:
            date += sign + "01";
            break;
        case dt_MMDDYYYY:
            date = date.substr(0, 2) + sign + "01" + date.substr(2);
            break;
        case dt_DDMMYYYY:
            date = "01" + sign + date;
            break;
        case dt_NoneCare:
            break;
        }
    }
    if (separators(date) != 2)
        return 0;
    std::vector<int> parts;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = date.find(sign, start);
        int part = 0;
        if (!TryStrToInt(
                Trim(date.substr(start, at == std::string::npos ? std::string::npos : at - start)),
                part))
            return 0;
        parts.push_back(part);
        start = at == std::string::npos ? at : at + sign.size();
    }
    int year = 0, month = 0, day = 0;
    switch (type) {
    case dt_YYYYMMDD:
        year = parts[0], month = parts[1], day = parts[2];
        break;
    case dt_MMDDYYYY:
        month = parts[0], day = parts[1], year = parts[2];
        break;
    case dt_DDMMYYYY:
        day = parts[0], month = parts[1], year = parts[2];
        break;
    case dt_YYMMDD:
    case dt_YYYMMDD:
        // 1911 is added to the year part, so "112/03/05" as dt_YYYMMDD reads year 2023, month 3,
        // day 5.
        year = parts[0] + 1911, month = parts[1], day = parts[2];
        break;
    case dt_NoneCare:
        return 0;
    }
    TDateTime value = 0;
    // TryEncodeDate rejects impossible days such as month 2 day 30, which then give 0.
    return TryEncodeDate(year, month, day, value) ? static_cast<double>(value) : 0;
}
