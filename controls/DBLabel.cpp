/*
 * Implements a label bound to one control through FocusControl. On each property change, on
 * binding and after loading, RefreshFromControl copies the display label of the control's data
 * field into the caption (AutoCaption) and moves the label beside the control (AutoAlign).
 * DataSource and DataField are read through published-property lookup, so any control that
 * publishes them works. Binding is refused when another label among the parent's components
 * already points at the same control.
 */
#include "controls/DBLabel.h"

#include "platform/controls/Forms.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"

#include <algorithm>

// The names are in the order the enum declares them.
const TEnumInfo& TypeInfoOf(TPos) {
    static const TEnumInfo info{"TPos", {"psTop", "psLeft", "psRight", "psBottom"}};
    return info;
}

const TClassInfo& TDBLabel::StaticClass() {
    return DescribeClass<TDBLabel>([](TClassBuilder<TDBLabel>& c) {
        c.Prop("AutoAlign", &TDBLabel::AutoAlign, &TDBLabel::SetAutoAlign);
        c.Prop("AutoCaption", &TDBLabel::AutoCaption, &TDBLabel::SetAutoCaption);
        c.Object("FocusControl", &TDBLabel::FocusControl, &TDBLabel::SetFocusControl);
        c.Prop("Gap", &TDBLabel::Gap, &TDBLabel::SetGap);
        c.Prop("Pos", &TDBLabel::Pos, &TDBLabel::SetPos);
    });
}
REGISTER_CLASS(TDBLabel)

TDBLabel::TDBLabel(TComponent* owner) : TLabel(owner) {
    // Default caption, kept until TakeFieldCaption finds a field.
    SetCaption("挂靠标签");
}

void TDBLabel::SetAutoAlign(bool autoAlign) {
    autoAlign_ = autoAlign;
    RefreshFromControl();
}

void TDBLabel::SetAutoCaption(bool autoCaption) {
    autoCaption_ = autoCaption;
    RefreshFromControl();
}

void TDBLabel::SetGap(std::uint8_t gap) {
    gap_ = gap;
    RefreshFromControl();
}

void TDBLabel::SetPos(TPos pos) {
    pos_ = pos;
    RefreshFromControl();
}

// Searches the parent's Components list, which may include this label itself. Without a parent it
// finds nothing, so the duplicate check passes.
TDBLabel* TDBLabel::LabelBoundTo(const TWinControl* control) const {
    TWinControl* parent = Parent();
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->ComponentCount(); ++i) {
        auto* label = dynamic_cast<TDBLabel*>(parent->Components(i));
        if (label && label->FocusControl() == control)
            return label;
    }
    return nullptr;
}

// If this label is the one already bound, the call returns quietly without a refresh. A different
// bound label triggers the error box and keeps the old binding.
void TDBLabel::SetFocusControl(TWinControl* control) {
    if (control) {
        if (TDBLabel* bound = LabelBoundTo(control)) {
            if (bound != this)
                Application->MessageBox("不能同时有两个 DBLabel 指到同一个 Control.", "Error",
                                        MB_OK | MB_ICONERROR);
            return;
        }
    }
    TLabel::SetFocusControl(control);
    RefreshFromControl();
}

void TDBLabel::Loaded() {
    TLabel::Loaded();
    RefreshFromControl();
}

// The caption is taken before alignment, so Align works from the label's size after the caption
// change.
void TDBLabel::RefreshFromControl() {
    if (!FocusControl())
        return;
    if (autoCaption_)
        TakeFieldCaption();
    if (autoAlign_)
        Align();
}

// Returns quietly when the control has no DataSource property, when that property is not a
// TDataSource, when the source has no dataset, or when there is no DataField property. An unknown
// field name also leaves the caption unchanged.
void TDBLabel::TakeFieldCaption() {
    TWinControl* control = FocusControl();
    auto* source = dynamic_cast<TDataSource*>(
        GetPropInfo(control, "DataSource") ? GetObjectProp(control, "DataSource") : nullptr);
    if (!source || !source->DataSet() || !GetPropInfo(control, "DataField"))
        return;
    try {
        TField* field = source->DataSet()->FindField(GetStrProp(control, "DataField"));
        if (field)
            SetCaption(field->DisplayLabel());
    } catch (const std::exception&) {
        // A caption that cannot be found leaves the label as it is.
    }
}

void TDBLabel::Align() {
    TWinControl* control = FocusControl();
    int left = control->Left();
    int top = control->Top();
    // For example, a control with Top 100 and Height 21 and a label 13 high gives 100 + 10 - 6 =
    // 104.
    int centred = control->Height() == Height()
                      ? control->Top()
                      : control->Top() + control->Height() / 2 - Height() / 2;
    // psTop and psBottom keep the control's left edge; psLeft and psRight use the centred top. For
    // psLeft with the control at Left 80, a label 40 wide and Gap 4, left becomes 36.
    switch (pos_) {
    case psTop:
        top = control->Top() - Height() - gap_;
        break;
    case psLeft:
        left = control->Left() - Width() - gap_;
        top = centred;
        break;
    case psRight:
        left = control->Left() + control->Width() + gap_;
        top = centred;
        break;
    case psBottom:
        top = control->Top() + control->Height() + gap_;
        break;
    }
    // Negative positions are clamped to 0; the label's size never changes here.
    SetBounds(std::max(left, 0), std::max(top, 0), Width(), Height());
}
