#pragma once
// Qt's keys and modifiers as the platform's virtual keys and shift states.
#include "platform/controls/Keys.h"

#include <Qt>

/// The virtual key of a Qt key; 0 for a key that only types its text (punctuation, letters
/// of other scripts).
Word VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);
/// The shift state of a mouse event: the keys and the buttons held.
TShiftState MouseShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
