/*
 * Implements a masked edit. The edit mask is parsed into positions, each either a literal
 * character or an input slot of one kind. The caption then shows one character per position, with
 * a blank character in empty slots. Text() reads the value back from the caption, replacing blanks
 * with spaces and dropping literals unless they are saved. SetText lays a value over the mask, and
 * typed keys overwrite single slots in place before moving the caret to the next slot. When
 * IsMasked() is false, each of these defers to TCustomEdit.
 */
#include "platform/widgets/Mask.h"

#include "platform/controls/AppDriver.h"

namespace {

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
/// Letters of every script count; of ASCII only A-Z and a-z.
bool IsLetter(char32_t c) {
    // Every code point at or above 0x80 passes, including non-letters outside ASCII.
    return c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string ToUtf8(const std::u32string& chars) {
    std::string text;
    for (char32_t c : chars)
        text += CharToUtf8(c);
    return text;
}

/// The mask split at the separators that are not escaped.
std::vector<std::string> SplitMask(const std::string& mask) {
    // Starts with one empty part, so an empty mask still yields one part.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // An escape pair is kept with its backslash so Parse can see it: "a\;b;0" splits into
        // "a\;b" and "0". A trailing backslash stays as a plain character.
        if (mask[i] == '\\' && i + 1 < mask.size()) {
            parts.back() += mask.substr(i, 2);
            ++i;
        } else if (mask[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += mask[i];
        }
    }
    return parts;
}

} // namespace

const TClassInfo& TMaskEdit::StaticClass() {
    return DescribeClass<TMaskEdit>([](TClassBuilder<TMaskEdit>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect);
        c.Prop("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
        c.Prop("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
        c.Prop("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask);
        c.Prop("ImeName", &TCustomEdit::ImeName, &TCustomEdit::SetImeName);
        c.Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
        c.Prop("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
        c.Prop("Text", &TControl::Text, &TControl::SetText);
        c.Event("OnChange", &TCustomEdit::OnChange);
    });
}
REGISTER_CLASS(TMaskEdit)

void TMaskEdit::Parse(const std::string& mask) {
    positions_.clear();
    std::vector<std::string> parts = SplitMask(mask);
    // Literals are saved unless the second field is exactly "0"; with no second field they are
    // saved.
    saveLiterals_ = parts.size() < 2 || parts[1] != "0";
    std::u32string blank = parts.size() >= 3 ? Utf8ToChars(parts[2]) : std::u32string();
    // Only the first character of the third field is used; an absent or empty field gives '_'.
    blank_ = blank.empty() ? U'_' : blank[0];
    std::u32string chars = Utf8ToChars(parts[0]);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        // These characters take no position of their own.
        if (c == '!' || c == '<' || c == '>')
            continue;
        Position position;
        if (c == '\\' && i + 1 < chars.size()) {
            // An escaped character is always a literal, even one of the input kinds such as 0.
            position.Literal = chars[++i];
        } else if (c < 0x80 &&
                   std::string("09#LlAaCc").find(static_cast<char>(c)) != std::string::npos) {
            position.Input = true;
            position.Kind = static_cast<char>(c);
        } else {
            position.Literal = c;
        }
        positions_.push_back(position);
    }
}

void TMaskEdit::SetEditMask(const std::string& mask) {
    // The value is read under the old mask before parsing the new one, then laid over the new
    // mask.
    std::string value = Text();
    editMask_ = mask;
    Parse(mask);
    SetText(value);
}

std::u32string TMaskEdit::Shown() const {
    return Utf8ToChars(Caption());
}

void TMaskEdit::Show(const std::u32string& chars, int caret) {
    // Goes straight to TControl so the shown characters are not treated as a value to lay over the
    // mask again.
    TControl::SetText(ToUtf8(chars));
    SetSelStart(caret);
}

std::string TMaskEdit::Text() const {
    if (!IsMasked())
        return Caption();
    std::u32string shown = Shown();
    std::u32string value;
    for (std::size_t i = 0; i < positions_.size() && i < shown.size(); ++i) {
        if (!positions_[i].Input && !saveLiterals_)
            continue;
        // For mask "00/00" showing "1_/05", this gives "1 /05" with literals saved and "1 05"
        // without.
        value += positions_[i].Input && shown[i] == blank_ ? U' ' : shown[i];
    }
    return ToUtf8(value);
}

void TMaskEdit::SetText(const std::string& text) {
    if (!IsMasked()) {
        TCustomEdit::SetText(text);
        return;
    }
    std::u32string value = Utf8ToChars(text);
    // With mask "00/00", "12/34" matches length and is read slot by slot, ignoring its literals.
    // "1234" is consumed in order into the slots, giving "12/34", and "12" gives "12/__".
    // Characters are not checked against the slot kind here.
    bool aligned = saveLiterals_ && value.size() == positions_.size();
    std::u32string shown;
    std::size_t next = 0;
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        const Position& position = positions_[i];
        if (!position.Input) {
            shown += position.Literal;
            continue;
        }
        char32_t c = aligned ? value[i] : next < value.size() ? value[next++] : U' ';
        shown += c == U' ' ? blank_ : c;
    }
    TControl::SetText(ToUtf8(shown));
}

bool TMaskEdit::Accepts(const Position& position, char32_t key) const {
    switch (position.Kind) {
    case '0':
        return IsDigit(key);
    case '9':
        return IsDigit(key) || key == ' ';
    case '#':
        return IsDigit(key) || key == '+' || key == '-' || key == ' ';
    case 'L':
        return IsLetter(key);
    case 'l':
        return IsLetter(key) || key == ' ';
    case 'A':
        return IsLetter(key) || IsDigit(key);
    case 'a':
        return IsLetter(key) || IsDigit(key) || key == ' ';
    default:
        // 'C' and 'c' accept any character from space upward.
        return key >= 0x20;
    }
}

int TMaskEdit::NextInput(int from) const {
    // The search starts at from itself; negative values start at 0.
    for (int i = std::max(from, 0); i < static_cast<int>(positions_.size()); ++i)
        if (positions_[i].Input)
            return i;
    return -1;
}

int TMaskEdit::PreviousInput(int before) const {
    // Searches strictly before before; values past the end start at the last position.
    for (int i = std::min(before, static_cast<int>(positions_.size())) - 1; i >= 0; --i)
        if (positions_[i].Input)
            return i;
    return -1;
}

void TMaskEdit::DefaultKeyPress(char32_t key) {
    if (!IsMasked()) {
        TCustomEdit::DefaultKeyPress(key);
        return;
    }
    if (ReadOnly())
        return;
    std::u32string shown = Shown();
    // Backspace blanks the previous slot and puts the caret there, without shifting later
    // characters.
    if (key == '\b') {
        int target = PreviousInput(SelStart());
        if (target < 0)
            return;
        shown[target] = blank_;
        Show(shown, target);
        SetModified(true);
        return;
    }
    if (key < 0x20)
        return;
    int target = NextInput(SelStart());
    // Beeps when no slot lies at or after the caret, or when the key does not fit that slot's
    // kind.
    if (target < 0 || !Accepts(positions_[target], key)) {
        MessageBeep();
        return;
    }
    // Applies the edit's character case to the key, keeping only the first character of the
    // result.
    std::u32string cased = Utf8ToChars(Cased(CharToUtf8(key)));
    shown[target] = cased.empty() ? key : cased[0];
    int after = NextInput(target + 1);
    // The caret jumps to the next slot, or to the end when none is left.
    Show(shown, after < 0 ? static_cast<int>(shown.size()) : after);
    SetModified(true);
}

void TMaskEdit::DefaultKeyDown(Word key, TShiftState shift) {
    // Only Delete is handled here: it blanks the slot at or after the caret and leaves the caret
    // where it was.
    if (!IsMasked() || key != VK_DELETE) {
        TCustomEdit::DefaultKeyDown(key, shift);
        return;
    }
    if (ReadOnly())
        return;
    int target = NextInput(SelStart());
    if (target < 0)
        return;
    std::u32string shown = Shown();
    shown[target] = blank_;
    Show(shown, SelStart());
    SetModified(true);
}
