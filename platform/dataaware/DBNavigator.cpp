/*
 * Implements the navigator. A private data link repaints the control whenever the dataset opens,
 * closes, moves or changes edit state. Paint redraws each visible button with a text glyph, grayed
 * when ButtonEnabled says its action does not apply. BtnClick is the single path for an action: it
 * rechecks ButtonEnabled, then calls BeforeAction, RunAction on the linked dataset and OnClick, in
 * that order. The hint, glyph and name tables are all indexed by TNavigateBtn, so their order must
 * follow the enum.
 */
#include "platform/dataaware/DBNavigator.h"

#include "platform/graphics/Graphics.h"
#include "platform/widgets/Dialogs.h"

namespace {

// There are ten buttons, nbFirst through nbRefresh, and each table below has one entry per button
// in enum order, so a new button means extending the enum and every table together.
constexpr int ButtonCount = nbRefresh + 1;

// Used by ButtonHint for any button whose Hints line is missing or empty.
const char* const DefaultHints[ButtonCount] = {
    "First record",  "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};

// The text Paint draws on each button, indexed by the button's enum value.
const char* const ButtonGlyphs[ButtonCount] = {"|<", "<", ">", ">|", "+", "-", "^", "OK", "X", "R"};

TNavButtonSet AllButtons() {
    // Sets the low ButtonCount bits, one per button: with ten buttons, (1 << 10) - 1 = 1023.
    return TNavButtonSet::FromBits((1u << ButtonCount) - 1);
}

} // namespace

// Names each TNavigateBtn value in enum order; the list must stay in step with the enum.
const TEnumInfo& TypeInfoOf(TNavigateBtn) {
    static const TEnumInfo info{"TNavigateBtn",
                                {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete",
                                 "nbEdit", "nbPost", "nbCancel", "nbRefresh"}};
    return info;
}

/// Repaints the buttons whenever the dataset moves or changes state.
class TDBNavigator::TNavDataLink : public TDataLink {
public:
    explicit TNavDataLink(TDBNavigator& navigator) : navigator_(navigator) {}

protected:
    // Any of these changes can switch ButtonEnabled's answer for some button, so the whole control
    // is repainted rather than tracking which buttons changed.
    void ActiveChanged() override { navigator_.Invalidate(); }
    void DataSetChanged() override { navigator_.Invalidate(); }
    void EditingChanged() override { navigator_.Invalidate(); }

private:
    TDBNavigator& navigator_;
};

const TClassInfo& TDBNavigator::StaticClass() {
    return DescribeClass<TDBNavigator>([](TClassBuilder<TDBNavigator>& c) {
        PublishVisual(c);
        PublishColor(c);
        PublishFocus(c);
        c.Object("DataSource", &TDBNavigator::DataSource, &TDBNavigator::SetDataSource);
        c.Prop("VisibleButtons", &TDBNavigator::VisibleButtons, &TDBNavigator::SetVisibleButtons);
        c.Object("Hints", &TDBNavigator::Hints, &TDBNavigator::SetHints);
        c.Prop("ConfirmDelete", &TDBNavigator::ConfirmDelete, &TDBNavigator::SetConfirmDelete);
        c.Event("BeforeAction", &TDBNavigator::BeforeAction);
        c.Event("OnClick", &TDBNavigator::OnClick);
    });
}
REGISTER_CLASS(TDBNavigator)

TDBNavigator::TDBNavigator(TComponent* owner)
    : TCustomControl(owner), dataLink_(std::make_unique<TNavDataLink>(*this)),
      visibleButtons_(AllButtons()) {
    // A width of 240 gives each of the ten buttons 24 pixels when all are visible.
    SetBounds(0, 0, 240, 25);
}

TDBNavigator::~TDBNavigator() = default;

TDataSource* TDBNavigator::DataSource() const {
    return dataLink_->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    dataLink_->SetDataSource(source);
    // Repaints because the enabled states now come from the new source's dataset, or from none.
    Invalidate();
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet buttons) {
    visibleButtons_ = buttons;
    Invalidate();
}

std::string TDBNavigator::ButtonHint(TNavigateBtn button) const {
    // A Hints list shorter than ten lines, or a blank line, falls back to the default: with Hints
    // holding only two lines, nbNext (2) shows "Next record".
    if (button < hints_->Count() && !hints_->Strings(button).empty())
        return hints_->Strings(button);
    return DefaultHints[button];
}

bool TDBNavigator::ButtonEnabled(TNavigateBtn button) const {
    // These checks come first, so dataSet below is only read once the link is active.
    if (!Enabled() || !visibleButtons_.Contains(button) || !dataLink_->Active())
        return false;
    TDataSet* dataSet = dataLink_->DataSet();
    bool editing = dataLink_->Editing();
    // Insert, delete and edit need the dataset to allow changes and the link not to be read-only.
    bool canModify = dataSet->CanModify() && !dataLink_->ReadOnly();
    switch (button) {
    case nbFirst:
    case nbPrior:
        return !dataSet->Bof();
    case nbNext:
    case nbLast:
        return !dataSet->Eof();
    case nbInsert:
        return canModify;
    case nbDelete:
        return canModify && !dataSet->IsEmpty();
    case nbEdit:
        return canModify && !editing;
    case nbPost:
    case nbCancel:
        return editing;
    case nbRefresh:
        // Refresh is refused while editing; nbPost and nbCancel are the way out of edit.
        return !editing;
    }
    return false;
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    // Rechecked here, so calling BtnClick from code cannot run an action whose button is disabled.
    if (!ButtonEnabled(button))
        return;
    // An Abort raised here propagates, so neither RunAction nor OnClick runs.
    if (BeforeAction)
        BeforeAction(this, button);
    RunAction(dataLink_->DataSet(), button);
    if (OnClick)
        OnClick(this, button);
}

void TDBNavigator::RunAction(TDataSet* dataSet, TNavigateBtn button) {
    switch (button) {
    case nbFirst:
        dataSet->First();
        break;
    case nbPrior:
        dataSet->Prior();
        break;
    case nbNext:
        dataSet->Next();
        break;
    case nbLast:
        dataSet->Last();
        break;
    case nbInsert:
        dataSet->Insert();
        break;
    case nbDelete:
        // With ConfirmDelete off the record is deleted at once; otherwise only an OK answer
        // deletes it.
        if (!confirmDelete_ ||
            MessageDlg("Delete record?", mtConfirmation, {mbOK, mbCancel}) == mrOk)
            dataSet->Delete();
        break;
    case nbEdit:
        dataSet->Edit();
        break;
    case nbPost:
        dataSet->Post();
        break;
    case nbCancel:
        dataSet->Cancel();
        break;
    case nbRefresh:
        // Pending input is written first; fetching again is the owner's (OnClick), as only
        // it knows where the records come from.
        dataSet->CheckBrowseMode();
        break;
    }
}

void TDBNavigator::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    int visible = 0;
    // Counts the visible buttons so they can share the width evenly.
    for (int i = 0; i < ButtonCount; ++i)
        visible += visibleButtons_.Contains(static_cast<TNavigateBtn>(i));
    if (visible == 0)
        return;
    // Integer division: a width of 245 with ten buttons gives 24 pixels each, and the last 5
    // pixels keep the background color.
    int width = Width() / visible;
    int left = 0;
    for (int i = 0; i < ButtonCount; ++i) {
        auto button = static_cast<TNavigateBtn>(i);
        if (!visibleButtons_.Contains(button))
            continue;
        canvas->Brush()->SetColor(clBtnFace);
        canvas->Rectangle(Rect(left, 0, left + width, Height()));
        canvas->Font()->SetColor(ButtonEnabled(button) ? clBtnText : clGrayText);
        // A clear brush stops the glyph from painting a text background over the button face; the
        // solid style is restored before the next button's rectangle is filled.
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextOut(left + 4, 4, ButtonGlyphs[i]);
        canvas->Brush()->SetStyle(bsSolid);
        left += width;
    }
}
