#pragma once
// What the field-convention tests share: a root data module whose designed dataset binds the
// module's handlers to its fields by name, a broker whose host manager and validator are
// small dispatch objects of the test, and a scripted driver that answers and records the
// message dialogs.
#include "data/RadicalCD.h"

#include "broker/Brokers.h"
#include "platform/components/FormFile.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/Dispatch.h"
#include "platform/testing/ScriptedDriver.h"
#include "support/HostObject.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// The designed dataset: one field per convention, each bound by handler name.
inline constexpr const char* RadicalFieldsForm = R"FORM(
    dmTest : TdmRadical {
        cdsMain : TClientDataSet {
            cdsMainDT : TStringField { FieldName = "DT" Size = 8
                OnGetText = DateFieldGetText OnSetText = DateFieldSetText
                OnValidate = DateFieldValidate }
            cdsMainDD : TDateField { FieldName = "DD"
                OnGetText = DateFieldGetText OnSetText = DateFieldSetText
                OnValidate = DateFieldValidate }
            cdsMainSTAMP : TStringField { FieldName = "STAMP" Size = 17
                OnGetText = DateTimeFieldGetText }
            cdsMainYM : TStringField { FieldName = "YM" Size = 6
                OnGetText = YMFieldGetText OnSetText = YMFieldSetText
                OnValidate = YMFieldValidate }
            cdsMainMD : TStringField { FieldName = "MD" Size = 4
                OnGetText = MDFieldGetText OnSetText = MDFieldSetText
                OnValidate = MDFieldValidate }
            cdsMainYR : TStringField { FieldName = "YR" Size = 4
                OnGetText = YearFieldGetText OnSetText = YearFieldSetText }
            cdsMainHM : TStringField { FieldName = "HM" Size = 4
                OnGetText = TimeFieldGetText OnSetText = TimeFieldSetText
                OnValidate = TimeFieldValidate }
            cdsMainDY : TStringField { FieldName = "DY" Size = 2
                OnSetText = DayFieldSetText OnValidate = DayFieldValidate }
            cdsMainMO : TStringField { FieldName = "MO" Size = 2
                OnSetText = MonthFieldSetText OnValidate = MonthFieldValidate }
            cdsMainSECS : TIntegerField { FieldName = "SECS"
                OnGetText = SecondFldGetText OnSetText = SecondFldSetText }
            cdsMainPCT : TFloatField { FieldName = "PCT"
                OnGetText = PercentFieldGetText OnSetText = PercentFieldSetText }
            cdsMainCODE : TStringField { FieldName = "CODE" Size = 10 DisplayLabel = "洁净室" }
            cdsMainNAME : TStringField { FieldName = "NAME" Size = 10 }
            cdsMainTA005C : TStringField { FieldName = "TA005C" Size = 10 }
            cdsMainQTY : TIntegerField { FieldName = "QTY" }
            cdsMainWHEN : TDateTimeField { FieldName = "WHEN" }
        }
    })FORM";

class RadicalTest : public ::testing::Test {
protected:
    RadicalTest() {
        ReadFormText(*module, RadicalFieldsForm, "RadicalFields.form");
        main = dynamic_cast<TClientDataSet*>(module->FindComponent("cdsMain"));
        main->CreateDataSet();
        main->Append();

        // The host's texts: the kind and code, and the field's label where a message names it.
        manager->On("GetMessage", [](DispatchArgs& args) {
            std::string key = args[0].AsString() + args[1].AsString();
            bool labelled =
                key == "E000001" || key == "W000004" || key == "E000002" || key == "W000005";
            return Variant(key + (labelled ? " %s" : ""));
        });
        validator->On("CheckValue", [this](DispatchArgs& args) {
            args[4] = FoundRow;
            return Variant(!FoundRow.IsEmpty());
        });
        lookupWindow->On("F2GetData", [this](DispatchArgs&) { return LookupRows; });
        broker->Manager = Variant(DispatchPtr(manager));
        broker->Validator = Variant(DispatchPtr(validator));
        broker->LookupWindow = Variant(DispatchPtr(lookupWindow));
        broker->DBName = "DEMO";
        module->Broker = broker.get();
    }

    ~RadicalTest() override {
        for (THostObject* object : {manager.get(), validator.get(), lookupWindow.get()})
            object->LastArgs.clear();
    }

    TField* Field(const std::string& name) const { return main->FieldByName(name); }

    /// Takes the field's validator away, to see what its input handler alone stores.
    void Unvalidated(const std::string& name) { Field(name)->OnValidate = nullptr; }

    /// Types the text into the field as an editor would (the record in edit).
    void Enter(const std::string& name, const std::string& text) {
        if (main->State() == dsBrowse)
            main->Edit();
        Field(name)->SetText(text);
    }

    /// The field's stored text and the text a grid shows.
    std::string Stored(const std::string& name) const { return Field(name)->AsString(); }
    std::string Shown(const std::string& name) const { return Field(name)->DisplayText(); }

    /// Puts a stored value in place without running the field's input handler or validator.
    void Put(const std::string& name, const Variant& value) {
        TField* field = Field(name);
        TFieldNotifyEvent validator = field->OnValidate;
        field->OnValidate = nullptr;
        field->SetValue(value);
        field->OnValidate = validator;
    }

    /// The kind and code of every message shown ("E000005"), in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> codes;
        for (const TDialogRecord& dialog : driver.Dialogs())
            codes.push_back(dialog.Text.substr(0, dialog.Text.find(' ')));
        return codes;
    }

    /// The field validator's verdict on a value: the message code, or "" when it passed. The
    /// dialog of the expected message is answered with OK. A refusal is a message and the
    /// silent abort together, leaving the record in edit with the old value: a message
    /// without the abort (the bad value stored) or an abort without a message fails the test.
    std::string Verdict(const std::string& name, const Variant& value,
                        const std::string& expected) {
        return Refusal(
            name, expected, [&](TField* field) { field->SetValue(value); }, Show(value));
    }

    /// The same for a text typed into the field: its input handler may refuse it already.
    std::string TypedVerdict(const std::string& name, const std::string& entry,
                             const std::string& expected) {
        return Refusal(
            name, expected, [&](TField* field) { field->SetText(entry); }, "\"" + entry + "\"");
    }

    /// Runs the change and answers the code of the message it showed, "" for none.
    std::string Refusal(const std::string& name, const std::string& expected,
                        const std::function<void(TField*)>& change, const std::string& what) {
        if (main->State() == dsBrowse)
            main->Edit();
        if (!expected.empty())
            driver.AnswerDialog(mrOk);
        TField* field = Field(name);
        Variant before = field->Value();
        std::size_t shown = driver.Dialogs().size();
        bool aborted = false;
        try {
            change(field);
        } catch (const EAbort&) {
            aborted = true;
            EXPECT_TRUE(main->State() == dsInsert || main->State() == dsEdit);
            EXPECT_EQ(Show(field->Value()), Show(before)) << "a refused value is not stored";
        }
        EXPECT_EQ(driver.PendingSteps(), 0) << "no message for " << what;
        bool messaged = driver.Dialogs().size() != shown;
        if (messaged && !aborted)
            ADD_FAILURE() << name << ": a message for " << what << " without the abort stores "
                          << Show(field->Value());
        if (aborted && !messaged)
            ADD_FAILURE() << name << ": " << what << " refused without a message";
        return messaged ? Messages().back() : "";
    }

    static std::string Show(const Variant& value) {
        if (value.IsNull())
            return "null";
        if (value.IsEmpty())
            return "~";
        if (VarIsArray(value)) {
            std::string text = "[";
            for (const Variant& item : value.Array().Items())
                text += (text.size() > 1 ? ", " : "") + Show(item);
            return text + "]";
        }
        return value.IsString() ? "\"" + value.AsString() + "\"" : value.AsString();
    }

    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
    TScriptedDriver driver;
    std::unique_ptr<TdmRadical, TFreeObject> module{NewObject<TdmRadical>(nullptr)};
    TClientDataSet* main = nullptr; ///< owned by the module
    std::unique_ptr<TBrokers, TFreeObject> broker{new TBrokers(nullptr)};
    std::shared_ptr<THostObject> manager = std::make_shared<THostObject>();
    std::shared_ptr<THostObject> validator = std::make_shared<THostObject>();
    std::shared_ptr<THostObject> lookupWindow = std::make_shared<THostObject>();
    /// What the validator's CheckValue finds; Empty means nothing.
    Variant FoundRow;
    /// What the look-up window answers.
    Variant LookupRows;
};
