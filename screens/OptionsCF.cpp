/*
 * Edits a user's screen options. On create it sets the caption from the memo's first line and
 * hides both display panels. On show it loads the four display flags from the server's
 * GetUserDefine answer and the four general flags from the owner screen, then notes every box's
 * state in noted_. Box clicks redraw the matching example. OK writes only the general settings
 * whose boxes changed and, if any display box changed, all four display flags together.
 */
#include "screens/OptionsCF.h"

#include "broker/Brokers.h"
#include "data/BaseCD.h"
#include "personal/MT_Doc.h"
#include "personal/UserDefINI.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "screens/BaseCF.h"

const TClassInfo& TfrmOptions::StaticClass() {
    return DescribeClass<TfrmOptions>([](TClassBuilder<TfrmOptions>& c) {
        c.FormFile("screens/OptionsCF.form");
        c.Field("mmoMsg", &TfrmOptions::mmoMsg);
        c.Field("pgOptions", &TfrmOptions::pgOptions);
        c.Field("tsGeneral", &TfrmOptions::tsGeneral);
        c.Field("chkKeepOnAdd", &TfrmOptions::chkKeepOnAdd);
        c.Field("chkFocusPageOne", &TfrmOptions::chkFocusPageOne);
        c.Field("chkColorManage", &TfrmOptions::chkColorManage);
        c.Field("lblStart", &TfrmOptions::lblStart);
        c.Field("chkFastInput", &TfrmOptions::chkFastInput);
        c.Field("lbl02", &TfrmOptions::lbl02);
        c.Field("tsDisplay", &TfrmOptions::tsDisplay);
        c.Field("lblType", &TfrmOptions::lblType);
        c.Field("lstType", &TfrmOptions::lstType);
        c.Field("lblNumberHint", &TfrmOptions::lblNumberHint);
        c.Field("pnlNumber", &TfrmOptions::pnlNumber);
        c.Field("chkNumberThousand", &TfrmOptions::chkNumberThousand);
        c.Field("chkNumberAutoZero", &TfrmOptions::chkNumberAutoZero);
        c.Field("grpNumberExample", &TfrmOptions::grpNumberExample);
        c.Field("lblNumberExample", &TfrmOptions::lblNumberExample);
        c.Field("pnlMoney", &TfrmOptions::pnlMoney);
        c.Field("chkMoneyThousand", &TfrmOptions::chkMoneyThousand);
        c.Field("chkMoneyAutoZero", &TfrmOptions::chkMoneyAutoZero);
        c.Field("grpMoneyExample", &TfrmOptions::grpMoneyExample);
        c.Field("lblMoneyExample", &TfrmOptions::lblMoneyExample);
        c.Field("btnOK", &TfrmOptions::btnOK);
        c.Field("btnCancel", &TfrmOptions::btnCancel);
        c.Method("OptionsFormCreate", &TfrmOptions::OptionsFormCreate);
        c.Method("OptionsFormShow", &TfrmOptions::OptionsFormShow);
        c.Method("lstTypeClick", &TfrmOptions::lstTypeClick);
        c.Method("MoneyBoxClick", &TfrmOptions::MoneyBoxClick);
        c.Method("NumberBoxClick", &TfrmOptions::NumberBoxClick);
        c.Method("btnOKClick", &TfrmOptions::btnOKClick);
    });
}
REGISTER_CLASS(TfrmOptions)

namespace {

// Null when the owner is not a TfrmBase; callers then keep their defaults.
TfrmBase* OwnerScreen(const TComponent* form) {
    return dynamic_cast<TfrmBase*>(form->Owner());
}

/// The example value both formats show.
constexpr double ExampleValue = 9999999.9;

// Builds a FormatFloat pattern. (true, true, 3) gives "#,##0.000", so ExampleValue shows as
// 9,999,999.900. (false, false, 2) gives "###0.##", which shows 9999999.9.
std::string ExampleFormat(bool thousand, bool autoZero, int digits) {
    return Format("#%s##0.%s", std::string(thousand ? "," : ""),
                  std::string(static_cast<std::size_t>(digits), autoZero ? '0' : '#'));
}

} // namespace

// The base FormCreate runs first. An empty memo gives an empty caption. Both panels stay hidden
// until OptionsFormShow picks one from the type list's first entry.
void TfrmOptions::OptionsFormCreate(TObject* sender) {
    FormCreate(sender);
    // The caption is the dialog's own, in the screen's characters.
    std::string caption = mmoMsg->Lines()->Count() > 0 ? mmoMsg->Lines()->Strings(0) : "";
    if (KtConverter)
        caption = VarToStr(KtConverter->ToScreen(caption));
    SetCaption(caption);
    pgOptions->SetActivePage(tsGeneral);
    pnlNumber->SetVisible(false);
    pnlMoney->SetVisible(false);
    lstType->SetItemIndex(0);
}

void TfrmOptions::OptionsFormShow(TObject* sender) {
    // Settings load before the states are noted, so noted_ holds the loaded values and Changed
    // reports only the user's edits. The examples are drawn after the load so they match it.
    FormShow(sender);
    LoadNumberSettings();
    LoadGeneralSettings();
    ShowTypePanel();
    DrawExamples();
    noted_.clear();
    for (TCheckBox* box :
         {chkKeepOnAdd, chkFocusPageOne, chkColorManage, chkFastInput, chkNumberThousand,
          chkNumberAutoZero, chkMoneyThousand, chkMoneyAutoZero})
        noted_[box->Name()] = box->Checked();
}

void TfrmOptions::LoadNumberSettings() {
    if (!Broker)
        return;
    // Any Exception stops the load; boxes already set keep their new states.
    try {
        Variant answer;
        // The request names the company, user and program with NumberFieldsSection. A blank
        // answer, or a document without a root, leaves the boxes alone.
        Broker->CallCounter(
            "GetUserDefine",
            VarArrayOf({Broker->CompanyID, Broker->UserID, Broker->ProgramID, NumberFieldsSection}),
            answer);
        if (VarIsBlank(answer))
            return;
        TXMLDocument document = LoadXMLDocument(VarToStr(answer));
        const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
        if (!root)
            return;
        // Takes the first element child with exactly this name. Its trimmed text ticks the box
        // only when it reads "True" in any letter case.
        auto flag = [root](const char* name) {
            for (const xmlNode* child = root->children; child; child = child->next)
                if (child->type == XML_ELEMENT_NODE &&
                    std::string(reinterpret_cast<const char*>(child->name)) == name)
                    return SameText(Trim(XMLNodeText(child)), "True");
            return true; // a missing element ticks its box
        };
        chkNumberAutoZero->SetChecked(flag("QuantityFieldAutoZero"));
        chkNumberThousand->SetChecked(flag("QuantityFieldThousand"));
        chkMoneyAutoZero->SetChecked(flag("MoneyFieldAutoZero"));
        chkMoneyThousand->SetChecked(flag("MoneyFieldThousand"));
    } catch (const Exception&) {
        // the boxes keep their design states
    }
}

void TfrmOptions::LoadGeneralSettings() {
    TfrmBase* screen = OwnerScreen(this);
    if (!screen)
        return;
    // Each box is paired with its setting definition. The owner screen returns the stored value,
    // or the definition's default.
    const std::pair<TCheckBox*, const TUserSettingDef*> boxes[] = {
        {chkKeepOnAdd, &KeepOnAddSetting},
        {chkFocusPageOne, &FocusPageOneSetting},
        {chkColorManage, &ColorManageSetting},
        {chkFastInput, &FastInputSetting},
    };
    for (const auto& [box, setting] : boxes)
        box->SetChecked(screen->GetUserSetting(setting->Section, setting->Key, setting->Default));
}

void TfrmOptions::ShowTypePanel() {
    // Index 0 shows the number panel and 1 the money panel; any other index shows neither.
    pnlNumber->SetVisible(lstType->ItemIndex() == 0);
    pnlMoney->SetVisible(lstType->ItemIndex() == 1);
}

int TfrmOptions::MoneyDigits() const {
    TfrmBase* screen = OwnerScreen(this);
    TdmBase* module = screen ? screen->BaseModule() : nullptr;
    if (!module || !Broker)
        return 2;
    // The digit count comes from the module for the currency in system parameter sys003. A
    // negative answer, or a missing module or broker, gives 2.
    const int digits = module->GetCurrencyDigits(Broker->GetSysParam("sys003"), cdtMoney);
    return digits < 0 ? 2 : digits;
}

std::string TfrmOptions::MoneyFormat() const {
    return ExampleFormat(chkMoneyThousand->Checked(), chkMoneyAutoZero->Checked(), MoneyDigits());
}

std::string TfrmOptions::NumberFormat() const {
    // Quantities always show three decimal places in the example.
    return ExampleFormat(chkNumberThousand->Checked(), chkNumberAutoZero->Checked(), 3);
}

void TfrmOptions::DrawExamples() {
    lblMoneyExample->SetCaption(FormatFloat(MoneyFormat(), ExampleValue));
    lblNumberExample->SetCaption(FormatFloat(NumberFormat(), ExampleValue));
}

void TfrmOptions::lstTypeClick(TObject*) {
    ShowTypePanel();
}

void TfrmOptions::MoneyBoxClick(TObject*) {
    // Each box group redraws only its own example.
    lblMoneyExample->SetCaption(FormatFloat(MoneyFormat(), ExampleValue));
}

void TfrmOptions::NumberBoxClick(TObject*) {
    lblNumberExample->SetCaption(FormatFloat(NumberFormat(), ExampleValue));
}

bool TfrmOptions::Changed(const TCheckBox* box) const {
    // A box with no noted state counts as changed, so it is written whenever OK is pressed.
    auto noted = noted_.find(box->Name());
    return noted == noted_.end() || noted->second != box->Checked();
}

void TfrmOptions::btnOKClick(TObject*) {
    // The modal result is set first, so OK closes the dialog even with no broker to write to.
    SetModalResult(mrOk);
    if (!Broker)
        return;
    const std::pair<TCheckBox*, const TUserSettingDef*> boxes[] = {
        {chkKeepOnAdd, &KeepOnAddSetting},
        {chkFocusPageOne, &FocusPageOneSetting},
        {chkColorManage, &ColorManageSetting},
        {chkFastInput, &FastInputSetting},
    };
    // A failed write leaves the setting as stored; the screen still takes the boxes.
    for (const auto& [box, setting] : boxes)
        if (Changed(box))
            SetUserSetting(*Broker, *setting, box->Checked());
    // The four display flags are stored together: a change to any one of them writes all four.
    if (Changed(chkNumberAutoZero) || Changed(chkNumberThousand) || Changed(chkMoneyAutoZero) ||
        Changed(chkMoneyThousand))
        SetNumberFieldsSetting(*Broker, chkNumberAutoZero->Checked(), chkNumberThousand->Checked(),
                               chkMoneyAutoZero->Checked(), chkMoneyThousand->Checked());
}
