#pragma once
// The platform's menus as Qt menus. Items keep their caption, check mark, enabled and visible
// state and show their short-cut text; the short-cuts themselves go the platform's way (the
// form's IsShortCut), so a chosen item is clicked through the platform only.
#include "platform/controls/Menus.h"

#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <string>

using TMenuItemChosen = std::function<void(TMenuItem*)>;

/// Adds the sub-items of `item` to `menu`.
void FillQMenu(QMenu& menu, TMenuItem& item, const TMenuItemChosen& chosen);
/// Puts the top-level items of a main menu into the bar.
void FillQMenuBar(QMenuBar& bar, TMenuItem& items, const TMenuItemChosen& chosen);
/// A text that changes whenever what the menu shows changes.
std::string MenuSignature(const TMenuItem& item);
