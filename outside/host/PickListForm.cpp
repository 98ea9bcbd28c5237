/*
 * Shows look-up rows in a string grid under column titles and narrows them with the filter edit.
 * SetRows stores titles and rows and calls Refill. Refill keeps visible_ as indexes into rows_ and
 * redraws the grid each time the filter text changes. ChosenRows maps the focused grid row back
 * through visible_.
 */
#include "outside/host/PickListForm.h"

#include "outside/host/LookupCatalog.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

const TClassInfo& TfrmPickList::StaticClass() {
    return DescribeClass<TfrmPickList>([](TClassBuilder<TfrmPickList>& c) {
        c.FormFile("outside/host/PickListForm.form");
        c.Field("edFilter", &TfrmPickList::edFilter);
        c.Field("gdRows", &TfrmPickList::gdRows);
        c.Field("btnOK", &TfrmPickList::btnOK);
        c.Field("btnCancel", &TfrmPickList::btnCancel);
        c.Method("edFilterChange", &TfrmPickList::edFilterChange);
        c.Method("gdRowsDblClick", &TfrmPickList::gdRowsDblClick);
    });
}
REGISTER_CLASS(TfrmPickList)

namespace {

// Compares the upper-cased text of every column, so "ab" matches a column holding "xABy".
bool RowContains(const TSqlRow& row, const std::string& upperText) {
    return std::any_of(row.begin(), row.end(), [&](const Variant& value) {
        return UpperCase(VarToStr(value)).find(upperText) != std::string::npos;
    });
}

} // namespace

void TfrmPickList::SetRows(const std::vector<std::string>& titles, std::vector<TSqlRow> rows) {
    titles_ = titles;
    rows_ = std::move(rows);
    Refill();
}

void TfrmPickList::Refill() {
    // A blank filter lets every row through.
    std::string filter = UpperCase(Trim(edFilter->Text()));
    visible_.clear();
    for (size_t r = 0; r < rows_.size(); ++r)
        if (filter.empty() || RowContains(rows_[r], filter))
            visible_.push_back(r);
    gdRows->SetColCount(std::max<int>(1, static_cast<int>(titles_.size())));
    // Besides the title row, there is always at least one data line, left blank when nothing
    // passes the filter.
    gdRows->SetRowCount(1 + std::max<int>(1, VisibleCount()));
    for (size_t c = 0; c < titles_.size(); ++c)
        gdRows->SetCells(static_cast<int>(c), 0, titles_[c]);
    for (int line = 0; line < std::max(1, VisibleCount()); ++line)
        for (size_t c = 0; c < titles_.size(); ++c)
            gdRows->SetCells(static_cast<int>(c), line + 1,
                             line < VisibleCount() && c < rows_[visible_[line]].size()
                                 ? VarToStr(rows_[visible_[line]][c])
                                 : std::string());
    gdRows->FocusCell(0, 1);
}

Variant TfrmPickList::ChosenRows() const {
    // Grid row 1 is visible_[0]; the title row and any row past the visible ones give Empty.
    int line = gdRows->Row() - 1;
    if (line < 0 || line >= VisibleCount())
        return Variant();
    return VarArrayOf({RowToVariant(rows_[visible_[line]])});
}

void TfrmPickList::edFilterChange(TObject*) {
    Refill();
}

void TfrmPickList::gdRowsDblClick(TObject*) {
    if (VisibleCount() > 0)
        SetModalResult(mrOk);
}
