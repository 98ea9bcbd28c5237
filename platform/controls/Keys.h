#pragma once
// Virtual-key codes, shift states and menu short-cuts ("Ctrl+H", "F5"), and the character
// a key types.
#include "platform/components/TypInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

using Word = std::uint16_t;

inline constexpr Word VK_BACK = 0x08;
inline constexpr Word VK_TAB = 0x09;
inline constexpr Word VK_RETURN = 0x0D;
inline constexpr Word VK_SHIFT = 0x10;
inline constexpr Word VK_CONTROL = 0x11;
inline constexpr Word VK_MENU = 0x12;
inline constexpr Word VK_ESCAPE = 0x1B;
inline constexpr Word VK_SPACE = 0x20;
inline constexpr Word VK_PRIOR = 0x21;
inline constexpr Word VK_NEXT = 0x22;
inline constexpr Word VK_END = 0x23;
inline constexpr Word VK_HOME = 0x24;
inline constexpr Word VK_LEFT = 0x25;
inline constexpr Word VK_UP = 0x26;
inline constexpr Word VK_RIGHT = 0x27;
inline constexpr Word VK_DOWN = 0x28;
inline constexpr Word VK_INSERT = 0x2D;
inline constexpr Word VK_DELETE = 0x2E;
inline constexpr Word VK_NUMPAD0 = 0x60;
inline constexpr Word VK_MULTIPLY = 0x6A;
inline constexpr Word VK_ADD = 0x6B;
inline constexpr Word VK_SUBTRACT = 0x6D;
inline constexpr Word VK_DECIMAL = 0x6E;
inline constexpr Word VK_DIVIDE = 0x6F;
inline constexpr Word VK_F1 = 0x70;
inline constexpr Word VK_F2 = 0x71;
inline constexpr Word VK_F3 = 0x72;
inline constexpr Word VK_F4 = 0x73;
inline constexpr Word VK_F5 = 0x74;
inline constexpr Word VK_F6 = 0x75;
inline constexpr Word VK_F7 = 0x76;
inline constexpr Word VK_F8 = 0x77;
inline constexpr Word VK_F9 = 0x78;
inline constexpr Word VK_F10 = 0x79;
inline constexpr Word VK_F11 = 0x7A;
inline constexpr Word VK_F12 = 0x7B;
// Letters and digits are their upper-case ASCII codes ('A', '0').

enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
const TEnumInfo& TypeInfoOf(TShiftStateFlag);
using TShiftState = TSet<TShiftStateFlag>;

/// A menu short-cut: the key in the low byte, modifier bits above it (0 means none).
using TShortCut = Word;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift);
/// "Ctrl+Shift+F3"; empty for 0.
std::string ShortCutToText(TShortCut shortCut);
/// Reads what ShortCutToText writes (ignoring case); 0 when the text is no short-cut.
TShortCut TextToShortCut(std::string_view text);
/// The integer type of ShortCut properties: short-cut texts are its identifiers.
const TIntegerType& ShortCutType();

/// The character a key types with the shift state (letters, digits, blank, Enter, Esc,
/// Backspace, Tab, the numeric-pad operators; Ctrl+letter the control codes); 0 for none.
char32_t KeyToChar(Word key, TShiftState shift);

/// A typed character as UTF-8.
std::string CharToUtf8(char32_t character);
/// The characters of a UTF-8 text (what typing the text presses).
std::u32string Utf8ToChars(std::string_view text);
/// The text once `typed` replaced its selection of `selLength` characters from `selStart`.
std::string TextAfterTyping(const std::string& shown, int selStart, int selLength,
                            const std::string& typed);
/// The text without its last character (what Backspace leaves).
std::string WithoutLastChar(const std::string& text);
