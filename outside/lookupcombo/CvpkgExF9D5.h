#pragma once
// The look-up combo box of the control package "CvpkgExF9D5": a combo box on a document
// screen that lists the rows of the look-up the screen would open for it. It asks its form
// what that look-up is (the form's published GetBaseClassParam, see InteraParam.h), reads
// the rows through the host's look-up window (F2ListData, no window shown), lists them (narrowed to
// the typed text when the user's fuzzy input is on), and hands the picked row back to the form
// (SetReturn), which writes it into its fields as if the look-up window had answered.
//
// Linking the package registers the class, so form files can name it.
#include "platform/controls/InteraParam.h"
#include "platform/widgets/StdCtrls.h"

#include <vector>

/// The host manager the combo reaches the look-up window through.
inline constexpr const char* LookupComboHostProgID = "CorvaneWorkCenter.Manager";

class TCvLookupCombo : public TComboBox {
    DECLARE_CLASS(TCvLookupCombo, TComboBox)
    explicit TCvLookupCombo(TComponent* owner) : TComboBox(owner) {}

    /// Asks the form, reads the rows and lists them; false when the form has no look-up for
    /// this combo or the look-up has no rows (the list is then empty).
    bool DropDown();
    /// Hands listed row `index` back to the form; the combo shows its first column.
    void ChooseRow(int index);

    /// The rows listed, each an array of its columns.
    const std::vector<Variant>& Rows() const { return rows_; }
    /// What the form answered at the last drop-down.
    const TInteraParam& Param() const { return param_; }

protected:
    /// Alt+Down opens the list.
    void DefaultKeyDown(Word key, TShiftState shift) override;
    /// A person picked an item: it goes back to the form.
    void Change() override;

private:
    TInteraParam param_;
    std::vector<Variant> rows_;
    bool listing_ = false;

    TComponent* Form() const;
    Variant ReadRows() const;
};
