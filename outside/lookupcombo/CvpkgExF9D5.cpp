/*
 * Fills the combo's list from the look-up its form describes, and sends the picked row back to the
 * form. DropDown clears the last rows, asks the form for the look-up's parameters through its
 * published GetBaseClassParam, reads the rows with ReadRows and lists each one as its columns
 * joined by tabs. Change and ChooseRow then pass the chosen row to the form's SetReturn. The
 * listing_ flag is set while the combo changes its own items or text, so Change does not take that
 * as a person's pick.
 */
#include "outside/lookupcombo/CvpkgExF9D5.h"

#include "platform/controls/Forms.h"
#include "platform/controls/Keys.h"
#include "platform/rtl/Dispatch.h"

namespace {

// Columns are read from the array's low bound onwards, so a row ("A01", "Pump") lists as
// "A01<tab>Pump".
std::string ItemText(const Variant& row) {
    std::string text;
    const VariantArray& columns = row.Array();
    for (int c = 0; c < columns.Count(); ++c)
        text += (c == 0 ? "" : "\t") + VarToStr(columns.At(columns.LowBound() + c));
    return text;
}

// Both sides are upper-cased first, so typing "pu" keeps the item "A01<tab>Pump".
bool Contains(const std::string& text, const std::string& part) {
    return UpperCase(text).find(UpperCase(part)) != std::string::npos;
}

} // namespace

const TClassInfo& TCvLookupCombo::StaticClass() {
    return DescribeClass<TCvLookupCombo>([](TClassBuilder<TCvLookupCombo>&) {});
}
REGISTER_CLASS(TCvLookupCombo)

TComponent* TCvLookupCombo::Form() const {
    // The parent form comes first; the owner is used only when the combo sits on no form.
    if (TCustomForm* form = GetParentForm(this))
        return form;
    return Owner();
}

// The request the form recorded: 0 table code, 1 function code, 2 parameters, 5 database;
// the host's look-up window takes it as 0, 1, 2 and 6.
Variant TCvLookupCombo::ReadRows() const {
    const Variant& recorded = param_.F2OpenParam;
    // With no recorded request, or fewer than six entries, an empty Variant comes back and
    // DropDown returns false.
    if (!VarIsArray(recorded) || VarArrayHighBound(recorded, 1) < 5)
        return Variant();
    Variant request =
        VarArrayOf({recorded[0], recorded[1], recorded[2], false, Text(), Variant(), recorded[5]});
    Variant manager = CreateOleObject(LookupComboHostProgID);
    return manager.Call("Com_F2Window").Call("F2ListData", ByRef{request});
}

bool TCvLookupCombo::DropDown() {
    rows_.clear();
    Items()->Clear();
    param_ = TInteraParam();
    TEvent<TObject*, TInteraParam&> ask;
    ask.SetMethod(MethodOf(Form(), "GetBaseClassParam"));
    // A form that publishes no GetBaseClassParam has no look-up for this combo.
    if (!ask)
        return false;
    ask(this, param_);
    Variant rows = ReadRows();
    if (!VarIsArray(rows))
        return false;
    const std::string typed = Text();
    listing_ = true;
    for (Variant row : rows.Array().Items()) {
        if (!VarIsArray(row))
            continue;
        if (param_.ConvertUI)
            param_.ConvertUI(row);
        std::string item = ItemText(row);
        // Rows that are filtered out never reach rows_, so rows_ stays index-aligned with Items()
        // for ChooseRow.
        if (param_.FastInput && !typed.empty() && !Contains(item, typed))
            continue;
        rows_.push_back(row);
        Items()->Add(item);
    }
    listing_ = false;
    return !rows_.empty();
}

void TCvLookupCombo::ChooseRow(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    TEvent<TObject*, const TInteraReturn&> apply;
    apply.SetMethod(MethodOf(Form(), "SetReturn"));
    Variant row = rows_[static_cast<std::size_t>(index)];
    listing_ = true;
    // listing_ keeps the Change raised by SetText from choosing the row a second time.
    SetText(VarToStr(row[row.Array().LowBound()]));
    listing_ = false;
    apply(this, TInteraReturn{VarArrayOf({row})});
}

void TCvLookupCombo::DefaultKeyDown(Word key, TShiftState shift) {
    if (key == VK_DOWN && shift.Contains(ssAlt)) {
        DropDown();
        return;
    }
    TComboBox::DefaultKeyDown(key, shift);
}

void TCvLookupCombo::Change() {
    TComboBox::Change();
    if (!listing_ && ItemIndex() >= 0)
        ChooseRow(ItemIndex());
}
