/*
 * Turns Qt key codes and modifier and button flags into the platform's virtual keys and shift
 * states. VirtualKeyOf tries the contiguous ranges first (letters, digits, F1 to F12), then the
 * keypad operators, then the NamedKeys table, and gives 0 when nothing matches. MouseShiftStateOf
 * builds on ShiftStateOf and adds the mouse buttons held.
 */
#include "render/qt/QtKeys.h"

#include <array>
#include <utility>

namespace {

// Qt reports Shift+Tab as Backtab, so it maps to VK_TAB and the shift reaches the form through
// ShiftStateOf. The operator keys map to 0 here because, in this mapping, only their keypad forms
// have virtual keys.
constexpr std::array<std::pair<int, Word>, 24> NamedKeys{{
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Asterisk, 0},
    {Qt::Key_Plus, 0},
    {Qt::Key_Minus, 0},
    {Qt::Key_Slash, 0},
}};

/// The operators of the numeric pad have keys of their own; elsewhere they only type.
Word KeypadOperator(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return VK_SUBTRACT;
    case Qt::Key_Period:
        return VK_DECIMAL;
    case Qt::Key_Slash:
        return VK_DIVIDE;
    default:
        return 0;
    }
}

} // namespace

Word VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Qt's letter codes do not depend on case, so Key_C gives 'C' with or without Shift.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<Word>('A' + (qtKey - Qt::Key_A));
    // A digit off the keypad keeps its own code; on the keypad Key_7 becomes VK_NUMPAD0 + 7.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<Word>(keypad ? VK_NUMPAD0 + (qtKey - Qt::Key_0) : qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<Word>(VK_F1 + (qtKey - Qt::Key_F1));
    // This is checked before the table, so a pad operator gets its own key while the same key
    // elsewhere falls to 0.
    if (keypad)
        if (Word key = KeypadOperator(qtKey))
            return key;
    for (auto [qt, key] : NamedKeys)
        if (qt == qtKey)
            return key;
    return 0;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    TShiftState shift;
    if (modifiers.testFlag(Qt::ShiftModifier))
        shift.Include(ssShift);
    if (modifiers.testFlag(Qt::ControlModifier))
        shift.Include(ssCtrl);
    if (modifiers.testFlag(Qt::AltModifier))
        shift.Include(ssAlt);
    return shift;
}

TShiftState MouseShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift = ShiftStateOf(modifiers);
    if (buttons.testFlag(Qt::LeftButton))
        shift.Include(ssLeft);
    if (buttons.testFlag(Qt::RightButton))
        shift.Include(ssRight);
    if (buttons.testFlag(Qt::MiddleButton))
        shift.Include(ssMiddle);
    return shift;
}
