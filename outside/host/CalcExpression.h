#pragma once
// The calculator's arithmetic: numbers (with "," thousands separators ignored), + - * /,
// unary signs, parentheses and a trailing "%" (hundredths).
#include <string>

/// The value of an expression; raises EConvertError for a text that is no expression or
/// that divides by zero.
double EvaluateExpression(const std::string& text);

/// The value as the calculator shows it: at most ten decimals, without trailing zeros.
std::string FormatCalcValue(double value);
