// The calculator's arithmetic.
#include "outside/host/CalcExpression.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Inputs cover precedence, unary minus, parentheses, thousands commas and percent, which divides
// by 100: 200*15% is 200*0.15 = 30, and 1/3 is shown to ten decimals.
TEST(CalcExpression, EvaluatesWithPrecedenceSignsParenthesesAndPercent) {
    const struct {
        const char* Text;
        const char* Value;
    } cases[] = {
        {"1+2*3", "7"},    {"(1+2)*3", "9"},          {"-2*-3", "6"},
        {"10/4", "2.5"},   {"1,234.5 + 0.5", "1235"}, {"50%", "0.5"},
        {"200*15%", "30"}, {"0.1+0.2", "0.3"},        {"  7 ", "7"},
        {"-(2+3)", "-5"},  {"1/3", "0.3333333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCalcValue(EvaluateExpression(c.Text)), c.Value) << c.Text;
}

// Empty text, a dangling operator, an unclosed parenthesis, letters, two numbers side by side,
// division by zero, direct or computed, and a doubled point must each raise EConvertError.
TEST(CalcExpression, RefusesWhatIsNoExpression) {
    for (const char* text : {"", "1+", "2*(3", "abc", "1 2", "4/0", "4/(2-2)", "1..2"})
        EXPECT_THROW(EvaluateExpression(text), EConvertError) << text;
}

} // namespace
