#pragma once
// The look-up window's calculator: the person edits an arithmetic expression; "=" shows its
// value, OK hands the value back (an expression that cannot be computed keeps the form open).
#include "platform/controls/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <string>

class TfrmCalculator : public TForm {
    DECLARE_CLASS(TfrmCalculator, TForm)
    explicit TfrmCalculator(TComponent* owner) : TForm(owner) {}

    TEdit* edExpression = nullptr;
    TLabel* lblResult = nullptr;
    TButton* btnEquals = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    /// The value of the expression as text; empty for an empty expression.
    std::string Value() const { return value_; }

    void btnEqualsClick(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);

private:
    std::string value_;

    /// Computes the value; false (and the reason shown) when the expression has none.
    bool Compute();
};
