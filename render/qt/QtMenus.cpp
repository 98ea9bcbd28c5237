/*
 * Builds Qt menus and menu bars from a platform TMenuItem tree and computes a text fingerprint of
 * that tree. FillQMenuBar handles the top level, and FillQMenu and AddItem recurse into sub-items.
 * Each leaf action calls `chosen` with its TMenuItem when triggered.
 */
#include "render/qt/QtMenus.h"

#include "render/qt/QtFonts.h"

namespace {

QString ItemText(const TMenuItem& item) {
    QString text = ToQString(item.Caption());
    // The text after a tab shows in the menu's short-cut column; no key sequence is set on the
    // action, only this text.
    if (item.ShortCut() != 0)
        text += '\t' + ToQString(ShortCutToText(item.ShortCut()));
    return text;
}

void AddItem(QMenu& menu, TMenuItem& item, const TMenuItemChosen& chosen) {
    if (!item.Visible())
        return;
    if (item.IsLine()) {
        menu.addSeparator();
        return;
    }
    if (item.Count() > 0) {
        QMenu* sub = menu.addMenu(ToQString(item.Caption()));
        sub->setEnabled(item.Enabled());
        FillQMenu(*sub, item, chosen);
        return;
    }
    QAction* action = menu.addAction(ItemText(item));
    action->setEnabled(item.Enabled());
    // Only a checked item is made checkable, so an unchecked one shows no check box.
    action->setCheckable(item.Checked());
    action->setChecked(item.Checked());
    TMenuItem* target = &item;
    // The lambda holds a raw pointer, so the item must outlive the action.
    QObject::connect(action, &QAction::triggered, [target, chosen] { chosen(target); });
}

} // namespace

void FillQMenu(QMenu& menu, TMenuItem& item, const TMenuItemChosen& chosen) {
    for (int i = 0; i < item.Count(); ++i)
        AddItem(menu, *item.Items(i), chosen);
}

void FillQMenuBar(QMenuBar& bar, TMenuItem& items, const TMenuItemChosen& chosen) {
    bar.clear();
    for (int i = 0; i < items.Count(); ++i) {
        TMenuItem& item = *items.Items(i);
        if (!item.Visible())
            continue;
        if (item.Count() == 0) {
            QAction* action = bar.addAction(ToQString(item.Caption()));
            action->setEnabled(item.Enabled());
            TMenuItem* target = &item;
            QObject::connect(action, &QAction::triggered, [target, chosen] { chosen(target); });
            continue;
        }
        QMenu* menu = bar.addMenu(ToQString(item.Caption()));
        menu->setEnabled(item.Enabled());
        FillQMenu(*menu, item, chosen);
    }
}

// Children nest inside braces, so a change at any depth changes the text. For example, "File"
// enabled, visible, unchecked and without a short-cut, with one such child "Open", gives
// File+v0{Open+v0{}}.
std::string MenuSignature(const TMenuItem& item) {
    std::string text = item.Caption() + (item.Enabled() ? "+" : "-") +
                       (item.Visible() ? "v" : "h") + (item.Checked() ? "c" : "") +
                       std::to_string(item.ShortCut()) + "{";
    for (int i = 0; i < item.Count(); ++i)
        text += MenuSignature(*item.Items(i));
    return text + "}";
}
