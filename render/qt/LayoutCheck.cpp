#include "render/qt/LayoutCheck.h"

#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"

namespace {

/// Room a check box or radio button needs beside its caption for the box.
constexpr int CheckBoxRoom = 18;
/// Room a push button needs around its caption for its bevel.
constexpr int ButtonRoom = 6;

std::string NameOf(const TControl* control) {
    return control->Name().empty() ? control->ClassName() : control->Name();
}

bool Overlap(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

/// A control a person types into or clicks: windowed, a tab stop, holding no controls.
bool IsInput(const TControl* control) {
    auto* windowed = dynamic_cast<const TWinControl*>(control);
    return windowed && windowed->TabStop() && windowed->ControlCount() == 0;
}

/// The width the caption needs in the control; 0 when the control shows no caption that
/// could be cut.
int CaptionNeeds(const TControl* control) {
    const std::string& caption = control->Caption();
    if (caption.empty())
        return 0;
    int text = MeasureText(*control->Font(), caption).cx;
    if (auto* label = dynamic_cast<const TLabel*>(control))
        return label->WordWrap() ? 0 : MeasureText(*control->Font(), label->DisplayText()).cx;
    if (dynamic_cast<const TButton*>(control))
        return text + ButtonRoom;
    if (dynamic_cast<const TButtonControl*>(control))
        return text + CheckBoxRoom;
    return 0;
}

/// A button a person clicks; nothing else may lie over it.
bool IsButton(const TControl* control) {
    return dynamic_cast<const TSpeedButton*>(control) || dynamic_cast<const TButton*>(control);
}

bool IsGroupFrame(const TControl& control) {
    return dynamic_cast<const TGroupBox*>(&control) || dynamic_cast<const TRadioGroup*>(&control);
}

/// A group draws a frame with its caption in the top edge: what it holds must lie inside the
/// frame, below the caption.
void CheckInsideFrame(const TWinControl& group, const TControl& child,
                      std::vector<std::string>& faults) {
    const int captionBottom = MeasureText(*group.Font(), "0").cy;
    const TRect bounds = child.BoundsRect();
    if (!group.Caption().empty() && bounds.Top < captionBottom)
        faults.push_back(NameOf(&child) + " overlaps the caption of its group " + NameOf(&group));
    else if (bounds.Left < RadioGroupFrame || bounds.Right > group.Width() - RadioGroupFrame ||
             bounds.Bottom > group.Height() - RadioGroupFrame)
        faults.push_back(NameOf(&child) + " lies on the frame of its group " + NameOf(&group));
}

void CheckChildren(const TWinControl& parent, std::vector<std::string>& faults) {
    std::vector<const TControl*> inputs;
    std::vector<const TControl*> shown;
    for (int i = 0; i < parent.ControlCount(); ++i)
        if (parent.Controls(i)->Visible() && !dynamic_cast<const TTabSheet*>(parent.Controls(i)))
            shown.push_back(parent.Controls(i));
    for (const TControl* button : shown) {
        if (!IsButton(button))
            continue;
        for (const TControl* other : shown)
            if (other != button && Overlap(other->BoundsRect(), button->BoundsRect()))
                faults.push_back(NameOf(other) + " lies over the button " + NameOf(button));
    }
    for (int i = 0; i < parent.ControlCount(); ++i) {
        const TControl* child = parent.Controls(i);
        if (!child->Visible() || dynamic_cast<const TTabSheet*>(child))
            continue;
        TRect bounds = child->BoundsRect();
        if (bounds.Left < 0 || bounds.Top < 0 || bounds.Right > parent.Width() ||
            bounds.Bottom > parent.Height())
            faults.push_back(NameOf(child) + " lies outside its parent " + NameOf(&parent));
        else if (IsGroupFrame(parent))
            CheckInsideFrame(parent, *child, faults);
        if (int needs = CaptionNeeds(child); needs > child->Width())
            faults.push_back(NameOf(child) + "'s caption \"" + child->Caption() +
                             "\" is cut off: it needs " + std::to_string(needs) +
                             " pixels, the control is " + std::to_string(child->Width()));
        if (IsInput(child)) {
            for (const TControl* other : inputs)
                if (Overlap(other->BoundsRect(), bounds))
                    faults.push_back(NameOf(other) + " and " + NameOf(child) + " overlap");
            inputs.push_back(child);
        }
    }
    for (int i = 0; i < parent.ControlCount(); ++i)
        if (auto* windowed = dynamic_cast<const TWinControl*>(parent.Controls(i));
            windowed && windowed->Visible())
            CheckChildren(*windowed, faults);
}

} // namespace

std::vector<std::string> CheckLayout(const TCustomForm& form) {
    std::vector<std::string> faults;
    CheckChildren(form, faults);
    return faults;
}
