/*
 * Implements the colour filter dialog. CreateColorFilterDialog builds it under a screen and
 * SetConditions makes one check box per condition; ExecuteColorFilter then sets the switch and
 * ticks from the caller's conditions and runs it modally. On OK the close query copies the ticks
 * into the dialog's conditions and stores a changed switch through the owner screen's broker, and
 * ExecuteColorFilter hands those conditions back. rememberedSwitch_ holds the switch value last
 * loaded or stored, so only a change is written.
 */
#include "screens/KtColorQBE.h"

#include "personal/UserDefINI.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "screens/BaseCF.h"

const TClassInfo& TColorQBEForm::StaticClass() {
    return DescribeClass<TColorQBEForm>([](TClassBuilder<TColorQBEForm>& c) {
        c.FormFile("screens/KtColorQBE.form");
        c.Field("pnlHead", &TColorQBEForm::pnlHead);
        c.Field("chkColorManage", &TColorQBEForm::chkColorManage);
        c.Field("pnlMain", &TColorQBEForm::pnlMain);
        c.Field("boxMain", &TColorQBEForm::boxMain);
        c.Field("pnlFoot", &TColorQBEForm::pnlFoot);
        c.Field("BBOK", &TColorQBEForm::BBOK);
        c.Field("BBCancel", &TColorQBEForm::BBCancel);
        c.Method("ColorFormCreate", &TColorQBEForm::ColorFormCreate);
        c.Method("ColorFormShow", &TColorQBEForm::ColorFormShow);
        c.Method("ColorFormCloseQuery", &TColorQBEForm::ColorFormCloseQuery);
        c.Method("chkColorManageClick", &TColorQBEForm::chkColorManageClick);
    });
}
REGISTER_CLASS(TColorQBEForm)

namespace {

TfrmBase* OwnerScreen(const TComponent* form) {
    return dynamic_cast<TfrmBase*>(form->Owner());
}

} // namespace

void TColorQBEForm::ColorFormCreate(TObject* sender) {
    // An owner that is no TfrmBase leaves the switch unticked.
    FormCreate(sender);
    bool on = false;
    if (TfrmBase* screen = OwnerScreen(this))
        on = screen->GetUserSetting(ColorManageSetting.Section, ColorManageSetting.Key,
                                    ColorManageSetting.Default);
    chkColorManage->SetChecked(on);
    rememberedSwitch_ = on;
}

void TColorQBEForm::ColorFormShow(TObject* sender) {
    FormShow(sender);
    // Conversion runs after translation; the Converted flag keeps later shows from converting
    // again.
    ConvertCodePage();
}

void TColorQBEForm::SetConditions(const TColorConditions& conditions) {
    // Boxes of earlier conditions are freed first, so a second call rebuilds the list with the
    // same names.
    for (TCheckBox* box : boxes_)
        box->Free();
    boxes_.clear();
    Conditions = conditions;
    const int zeroWidth = Canvas()->TextWidth("0");
    for (std::size_t i = 0; i < Conditions.size(); ++i) {
        const TColorCondition& condition = Conditions[i];
        auto* box = NewObject<TCheckBox>(this);
        box->SetName("chkColor" + std::to_string(i));
        box->SetParent(boxMain);
        box->SetCaption(condition.ConditionMsg);
        box->SetLeft(20);
        // Rows are 20 pixels apart, so condition 2 sits at top 45; the width is the caption's
        // width plus three "0" widths and 4 pixels.
        box->SetTop(20 * static_cast<int>(i) + 5);
        box->SetWidth(Canvas()->TextWidth(condition.ConditionMsg) + 3 * zeroWidth + 4);
        TColor colour = 0;
        // A colour is applied only when its text reads as a number; otherwise the box keeps its
        // default.
        if (ReadColorNumber(condition.ConditionBkColor, colour))
            box->SetColor(colour);
        if (ReadColorNumber(condition.ConditionColorX, colour))
            box->Font()->SetColor(colour);
        boxes_.push_back(box);
    }
}

TCheckBox* TColorQBEForm::ConditionBox(int index) const {
    return index >= 0 && index < static_cast<int>(boxes_.size()) ? boxes_[index] : nullptr;
}

bool TColorQBEForm::ExecuteColorFilter(bool enabled, TColorConditions& conditions) {
    chkColorManage->SetChecked(enabled);
    rememberedSwitch_ = enabled;
    boxMain->SetEnabled(enabled);
    // Only the shorter list's count is copied; indexing boxes_ by condition relies on
    // SetConditions making one box per condition.
    for (std::size_t i = 0; i < Conditions.size() && i < conditions.size(); ++i) {
        Conditions[i].Assign(conditions[i]);
        boxes_[i]->SetChecked(conditions[i].ConditionSelected);
    }
    if (ShowModal() != mrOk)
        return false;
    // The caller's list is replaced whole, so it takes the dialog's count of conditions.
    conditions = Conditions;
    return true;
}

void TColorQBEForm::chkColorManageClick(TObject*) {
    const bool on = chkColorManage->Checked();
    if (!on)
        for (TCheckBox* box : boxes_)
            box->SetChecked(false);
    boxMain->SetEnabled(on);
}

void TColorQBEForm::ColorFormCloseQuery(TObject*, bool&) {
    // Any result but OK leaves the conditions and the stored setting as they were; canClose is
    // never changed.
    if (ModalResult() != mrOk)
        return;
    for (std::size_t i = 0; i < Conditions.size(); ++i)
        Conditions[i].ConditionSelected = boxes_[i]->Checked();
    const bool on = chkColorManage->Checked();
    if (on == rememberedSwitch_)
        return;
    // The setting belongs to this program, as the screen reads it.
    if (TfrmBase* screen = OwnerScreen(this); screen && screen->Broker)
        SetUserSetting(*screen->Broker, ColorManageSetting, on);
    rememberedSwitch_ = on;
}

TColorQBEForm* CreateColorFilterDialog(TComponent* screen, const TColorConditions& conditions) {
    auto* dialog = NewObject<TColorQBEForm>(screen);
    dialog->SetConditions(conditions);
    return dialog;
}
