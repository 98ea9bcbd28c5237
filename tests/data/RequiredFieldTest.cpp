// Finding the first empty required field of a dataset from the program's list of required
// fields per dataset.
#include "data/KnlBase.h"

#include "platform/components/FormFile.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// TA004 is read-only, TA005 is invisible and TA006 is calculated, so none of them can count as
// required.
inline constexpr const char* RequiredForm = R"FORM(
    frmOwner : TComponent {
        cdsMain : TClientDataSet {
            cdsMainTA003 : TStringField { FieldName = "TA003" Size = 8 }
            cdsMainTA004 : TStringField { FieldName = "TA004" Size = 8 ReadOnly = True }
            cdsMainTA005 : TStringField { FieldName = "TA005" Size = 8 Visible = False }
            cdsMainTA006 : TStringField { FieldName = "TA006" Size = 8 FieldKind = fkCalculated }
            cdsMainTA007 : TStringField { FieldName = "TA007" Size = 8 }
            cdsMainTA008 : TStringField { FieldName = "TA008" Size = 8 }
        }
    })FORM";

TEST(RequiredField, TheFirstEmptyWritableVisibleDataFieldOfTheDatasetsGroupIsFound) {
    std::unique_ptr<TComponent, TFreeObject> owner(new TComponent(nullptr));
    ReadFormText(*owner, RequiredForm, "Required.form");
    auto* main = dynamic_cast<TClientDataSet*>(owner->FindComponent("cdsMain"));
    main->CreateDataSet();
    main->Append();
    // TA003 stays empty, TA007 holds only blanks and TA008 is filled.
    main->FieldByName("TA007")->SetAsString("  ");
    main->FieldByName("TA008")->SetAsString("S101");

    struct TCase {
        const char* Spec;
        const char* Found; ///< empty: none
    };
    // The spec uses "dataset:field,...", with groups separated by ";". The dataset name matches
    // case-insensitively, as "CdsMain" shows. A group for another dataset is skipped, and so is an
    // unknown field such as NOPE.
    const TCase cases[] = {
        {"CdsMain:TA003,TA004", "TA003"},
        {"cdsBody1:TA003;cdsMain:TA004,TA005,TA006,TA007", "TA007"}, // blanks count as empty
        {"cdsMain:NOPE,TA008,TA003", "TA003"},
        {"cdsMain:TA008", ""},
        {"cdsBody1:TA003", ""},
        {"cdsMain", ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        // The field is seeded with TA008, so a miss proves the output is reset to null.
        TField* field = main->FindField("TA008");
        bool found = FindEmptyRequiredField(main, c.Spec, field);
        EXPECT_EQ(found, *c.Found != 0) << c.Spec;
        EXPECT_EQ(field ? field->FieldName() : "", c.Found) << c.Spec;
    }
}

} // namespace
