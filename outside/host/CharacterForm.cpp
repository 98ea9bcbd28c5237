/*
 * Fills the picker grid, when the form is created, with the offered symbols the database code page
 * can hold. Clicking a cell appends that cell's text to the edit box.
 */
#include "outside/host/CharacterForm.h"

#include "platform/rtl/CodePage.h"

#include <string>
#include <vector>

const TClassInfo& TfrmCharacters::StaticClass() {
    return DescribeClass<TfrmCharacters>([](TClassBuilder<TfrmCharacters>& c) {
        c.FormFile("outside/host/CharacterForm.form");
        c.Field("gdCharacters", &TfrmCharacters::gdCharacters);
        c.Field("edText", &TfrmCharacters::edText);
        c.Field("btnOK", &TfrmCharacters::btnOK);
        c.Field("btnCancel", &TfrmCharacters::btnCancel);
        c.Method("FormCreate", &TfrmCharacters::FormCreate);
        c.Method("gdCharactersClick", &TfrmCharacters::gdCharactersClick);
    });
}
REGISTER_CLASS(TfrmCharacters)

namespace {

const char* const OfferedCharacters[] = {
    "℃",  "℉",  "°",  "±", "×", "÷", "≤", "≥", "≠", "≈", "∞", "√",  "‰",  "％", "μ",
    "Ω",  "α",  "β",  "γ", "δ", "ε", "λ", "π", "σ", "Σ", "Δ", "㎡", "㎎", "㎏", "㎜",
    "㎝", "㎞", "㏄", "①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨",  "⑩",  "→",  "←",
    "↑",  "↓",  "※",  "№", "§", "★", "☆", "○", "●", "□", "■", "△",  "▲",  "◇",  "◆"};

constexpr int DatabaseCodePage = 936;

std::vector<std::string> StorableCharacters() {
    // A character is kept only if converting it to code page 936's repertoire leaves it unchanged;
    // one that storage would replace is left out.
    std::vector<std::string> characters;
    for (const char* character : OfferedCharacters)
        if (ToCodePageRepertoire(character, DatabaseCodePage) == character)
            characters.push_back(character);
    return characters;
}

} // namespace

void TfrmCharacters::FormCreate(TObject*) {
    std::vector<std::string> characters = StorableCharacters();
    int columns = gdCharacters->ColCount();
    // Rows round up: 60 characters in 8 columns need (60 + 7) / 8 = 8 rows, and the last row holds
    // 4.
    gdCharacters->SetRowCount((static_cast<int>(characters.size()) + columns - 1) / columns);
    // Characters fill row by row from the top left, so index 9 in 8 columns lands in column 1, row
    // 1.
    for (size_t i = 0; i < characters.size(); ++i)
        gdCharacters->SetCells(static_cast<int>(i) % columns, static_cast<int>(i) / columns,
                               characters[i]);
}

void TfrmCharacters::gdCharactersClick(TObject*) {
    // Each click appends rather than replaces, so several characters can be collected before OK.
    edText->SetText(edText->Text() + gdCharacters->Cells(gdCharacters->Col(), gdCharacters->Row()));
}
