/*
 * Registers the calculator form's controls and handlers with the form loader. It computes the
 * typed expression when "=" is pressed and again when the form closes with OK.
 */
#include "outside/host/CalculatorForm.h"

#include "outside/host/CalcExpression.h"
#include "platform/rtl/SysUtils.h"

const TClassInfo& TfrmCalculator::StaticClass() {
    return DescribeClass<TfrmCalculator>([](TClassBuilder<TfrmCalculator>& c) {
        c.FormFile("outside/host/CalculatorForm.form");
        c.Field("edExpression", &TfrmCalculator::edExpression);
        c.Field("lblResult", &TfrmCalculator::lblResult);
        c.Field("btnEquals", &TfrmCalculator::btnEquals);
        c.Field("btnOK", &TfrmCalculator::btnOK);
        c.Field("btnCancel", &TfrmCalculator::btnCancel);
        c.Method("btnEqualsClick", &TfrmCalculator::btnEqualsClick);
        c.Method("FormCloseQuery", &TfrmCalculator::FormCloseQuery);
    });
}
REGISTER_CLASS(TfrmCalculator)

bool TfrmCalculator::Compute() {
    // Cleared first, so after an empty or failing expression Value() returns empty text, not an
    // earlier result.
    value_.clear();
    std::string expression = Trim(edExpression->Text());
    if (expression.empty()) {
        lblResult->SetCaption("");
        return true;
    }
    try {
        value_ = FormatCalcValue(EvaluateExpression(expression));
        lblResult->SetCaption("= " + value_);
        return true;
    } catch (const EConvertError&) {
        lblResult->SetCaption("无法计算此算式");
        return false;
    }
}

void TfrmCalculator::btnEqualsClick(TObject*) {
    Compute();
}

void TfrmCalculator::FormCloseQuery(TObject*, bool& canClose) {
    // Only an OK close is checked; other results close without computing, and an expression that
    // fails keeps the form open.
    if (ModalResult() == mrOk)
        canClose = Compute();
}
