/*
 * Evaluates calculator text by recursive descent over one string position. EvaluateExpression
 * makes a parser for a single call. Run reads an Expression, which reads Terms, which read
 * Factors; a Factor is a Number or a parenthesised Expression, so * and / bind tighter than + and
 * -. Each token read first skips spaces and commas. Leftover text or a missing operand raises
 * EConvertError, and FormatCalcValue rounds a result for display.
 */
#include "outside/host/CalcExpression.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <cctype>
#include <cmath>

namespace {

// Recursive descent: expression = term {(+|-) term}; term = factor {(*|/) factor};
// factor = [+|-] factor | number [%] | "(" expression ")" [%].
class TCalcParser {
public:
    // Holds a reference to the caller's string, so the parser must not outlive it;
    // EvaluateExpression keeps both within one call.
    explicit TCalcParser(const std::string& text) : text_(text) {}

    double Run() {
        double value = Expression();
        SkipSpaces();
        // Text that no rule consumed, such as the ")" in "1)", rejects the whole expression rather
        // than being ignored.
        if (pos_ < text_.size())
            Fail();
        return value;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;

    [[noreturn]] void Fail() const {
        throw EConvertError("\"" + text_ + "\" is no arithmetic expression");
    }

    void SkipSpaces() {
        while (pos_ < text_.size() &&
               (std::isspace(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == ','))
            ++pos_;
    }

    bool Take(char c) {
        SkipSpaces();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    double Expression() {
        double value = Term();
        for (;;) {
            if (Take('+'))
                value += Term();
            else if (Take('-'))
                value -= Term();
            else
                return value;
        }
    }

    double Term() {
        double value = Factor();
        for (;;) {
            if (Take('*')) {
                value *= Factor();
            } else if (Take('/')) {
                double divisor = Factor();
                if (divisor == 0)
                    throw EConvertError("Division by zero in \"" + text_ + "\"");
                value /= divisor;
            } else {
                return value;
            }
        }
    }

    double Factor() {
        // Signs nest by recursion: "--3" gives 3, and in "-2*3" the sign binds to the factor 2
        // before the multiplication.
        if (Take('-'))
            return -Factor();
        if (Take('+'))
            return Factor();
        double value = 0;
        if (Take('(')) {
            value = Expression();
            if (!Take(')'))
                Fail();
        } else {
            value = Number();
        }
        // A trailing % divides the factor by 100, so "50%" and "(10+40)%" both give 0.5.
        return Take('%') ? value / 100 : value;
    }

    double Number() {
        SkipSpaces();
        std::string digits;
        // Commas inside a number are dropped, so "1,234.5" is read as "1234.5"; no digits at all,
        // as at the end of "2+" or inside "()", fails.
        while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) ||
                                       text_[pos_] == '.' || text_[pos_] == ','))
            if (text_[pos_++] != ',')
                digits += text_[pos_ - 1];
        double value = 0;
        if (digits.empty() || !TryStrToFloat(digits, value))
            Fail();
        return value;
    }
};

} // namespace

double EvaluateExpression(const std::string& text) {
    return TCalcParser(text).Run();
}

std::string FormatCalcValue(double value) {
    // Rounding to ten decimals hides binary noise: 0.1+0.2 gives 0.30000000000000004, shown as
    // "0.3". A tiny negative such as -1e-12 rounds to -0, which the comparison turns into 0 so
    // "-0" is never shown.
    double rounded = std::round(value * 1e10) / 1e10;
    return FormatFloat("0.##########", rounded == 0 ? 0 : rounded);
}
