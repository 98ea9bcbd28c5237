#pragma once
// The mask edit: an edit whose text follows an edit mask such as "!9999/99/99;1;_". The mask
// part holds input positions - 0 digit, 9 digit or blank, # digit, sign or blank, L letter,
// l letter or blank, A letter or digit, a the same or blank, C any character, c any or
// blank - and literals (any other character, or one escaped with '\'); '!', '<' and '>' are
// accepted and ignored. The second part is 1 when Text keeps the literals (the default), 0
// when it holds the input positions only; the third is the character shown for an empty
// position ('_' by default). Typing fills the input positions left to right, jumping over
// literals.
#include "platform/widgets/StdCtrls.h"

#include <string>
#include <vector>

class TMaskEdit : public TCustomEdit {
    DECLARE_CLASS(TMaskEdit, TCustomEdit)
    explicit TMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

    const std::string& EditMask() const { return editMask_; }
    /// Applies a mask, keeping the text's characters.
    void SetEditMask(const std::string& mask);
    bool IsMasked() const { return !positions_.empty(); }
    /// The text as shown: literals and, for empty positions, the blank character.
    std::string EditText() const { return Caption(); }
    /// The value: blanks as spaces, literals only when the mask saves them.
    std::string Text() const override;
    void SetText(const std::string& text) override;

protected:
    void DefaultKeyPress(char32_t key) override;
    void DefaultKeyDown(Word key, TShiftState shift) override;
    std::string ShownText() const override { return EditText(); }

private:
    struct Position {
        bool Input = false;
        char32_t Literal = 0;
        char Kind = 0;
    };
    std::string editMask_;
    std::vector<Position> positions_;
    bool saveLiterals_ = true;
    char32_t blank_ = '_';

    void Parse(const std::string& mask);
    bool Accepts(const Position& position, char32_t key) const;
    /// The first input position at or after `from` (backwards: before it); -1 when none.
    int NextInput(int from) const;
    int PreviousInput(int before) const;
    std::u32string Shown() const;
    void Show(const std::u32string& chars, int caret);
};
