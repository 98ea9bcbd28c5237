#pragma once
// Checks a form's layout as the renderer shows it: a visible control that lies outside its
// parent or on the frame or caption of its group, a control over a button, two visible input
// controls on top of each other, a caption wider than its control. Forms laid out for other fonts
// or languages show these faults first; the tests run it on every form, and a person can run it on
// a form that looks wrong.
#include "platform/controls/Forms.h"

#include <string>
#include <vector>

/// One line per fault, naming the controls; empty when the layout is sound.
std::vector<std::string> CheckLayout(const TCustomForm& form);
