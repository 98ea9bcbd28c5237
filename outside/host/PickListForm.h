#pragma once
// The look-up window's pick list: the rows of a look-up under column titles, narrowed to the
// rows that contain the text in the filter edit; the person picks one row (double click or
// OK) or cancels.
#include "platform/controls/Forms.h"
#include "platform/sql/SqlConnection.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"

#include <string>
#include <vector>

class TfrmPickList : public TForm {
    DECLARE_CLASS(TfrmPickList, TForm)
    explicit TfrmPickList(TComponent* owner) : TForm(owner) {}

    TEdit* edFilter = nullptr;
    TStringGrid* gdRows = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    void SetRows(const std::vector<std::string>& titles, std::vector<TSqlRow> rows);
    /// Shows only the rows that contain the text in any column, ignoring case.
    void SetFilter(const std::string& text) { edFilter->SetText(text); }
    /// The number of rows the filter lets through.
    int VisibleCount() const { return static_cast<int>(visible_.size()); }
    /// The picked row as [[columns...]]; Empty when no row is shown.
    Variant ChosenRows() const;

    void edFilterChange(TObject* sender);
    void gdRowsDblClick(TObject* sender);

private:
    std::vector<std::string> titles_;
    std::vector<TSqlRow> rows_;
    std::vector<size_t> visible_; ///< indexes into rows_, in grid order

    void Refill();
};
