// The user layout document: reading its settings, applying them to a form, its grids and new
// records, the XML routines, and documents that are not what they should be.
#include "support/HostObject.h"

#include "personal/MT_Doc.h"
#include "platform/controls/Forms.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/Exceptions.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <chrono>

namespace {

using ::testing::HasSubstr;

// Wraps component entries and optional grid elements in a GB2312-declared MT_User root for company
// DEMO and program CLNI07. The grid elements go after Components as its siblings.
std::string Layout(const std::string& components, const std::string& grids = "") {
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"DEMO\" "
           "ProgID=\"CLNI07\"><Components>" +
           components + "</Components>" + grids + "</MT_User>";
}

// Dumps the loaded document as UTF-8 text so tests can search it; the libxml buffer is freed once
// it has been copied.
std::string Serialized(const TMT_Doc& doc) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.Document(), &text, &size, "UTF-8");
    std::string result(reinterpret_cast<const char*>(text), size);
    xmlFree(text);
    return result;
}

/// A document screen in small: header and footer panels, two header tab sheets, edits and
/// labels, a user-defined combo box on the header dataset, and a detail grid.
class LayoutTest : public ::testing::Test {
protected:
    // Builds the form tree: both tab sheets on pgHead, the edits and the label on tbsMain, and the
    // combo on tbsMore bound to the header's UDF01. The grid is bound to the body dataset, whose
    // fields start in the order TB001 to UDF02.
    LayoutTest() {
        form.SetName("frmCLNI07");
        pnlHead->SetName("pnlHead");
        pnlHead->SetParent(&form);
        pnlFoot->SetName("pnlFoot");
        pnlFoot->SetParent(&form);
        pgHead->SetName("pgHead");
        pgHead->SetParent(&form);
        tbsMain->SetName("tbsMain");
        tbsMain->SetCaption("基本");
        tbsMain->SetPageControl(pgHead);
        tbsMore->SetName("tbsMore");
        tbsMore->SetCaption("其他");
        tbsMore->SetPageControl(pgHead);
        edTA001->SetName("edTA001");
        edTA001->SetParent(tbsMain);
        edTA003->SetName("edTA003");
        edTA003->SetParent(tbsMain);
        lblTA003->SetName("lblTA003");
        lblTA003->SetParent(tbsMain);

        // The fields are owned by the form and attached to the dataset before CreateDataSet builds
        // the in-memory table from them.
        for (auto [name, type] : {std::pair{"TA001", ftString}, std::pair{"UDF01", ftString},
                                  std::pair{"UDF51", ftFloat}}) {
            TField* field = CreateFieldOfType(type, &form);
            field->SetFieldName(name);
            field->SetDataSet(header);
        }
        header->CreateDataSet();
        dsHead->SetDataSet(header);
        cboUDF01->SetName("cboUDF01");
        cboUDF01->SetParent(tbsMore);
        cboUDF01->SetDataSource(dsHead);
        cboUDF01->SetDataField("UDF01");

        // TB004 is a memo so the grid tests can show that memo fields are skipped; UDF01 and UDF02
        // serve the combo default tests.
        for (auto [name, type] : {std::pair{"TB001", ftString}, std::pair{"TB002", ftString},
                                  std::pair{"TB003", ftString}, std::pair{"TB004", ftMemo},
                                  std::pair{"UDF01", ftString}, std::pair{"UDF02", ftString}}) {
            TField* field = CreateFieldOfType(type, &form);
            field->SetFieldName(name);
            field->SetDataSet(body);
        }
        body->CreateDataSet();
        dsBody->SetDataSet(body);
        gdBody1->SetName("gdBody1");
        gdBody1->SetParent(&form);
        gdBody1->SetDataSource(dsBody);
    }

    // Answers the body's field names in their current index order, which ApplyToGrid changes.
    std::vector<std::string> BodyFieldOrder() const {
        std::vector<std::string> names;
        for (int i = 0; i < body->FieldCount(); ++i)
            names.push_back(body->Fields().Fields(i)->FieldName());
        return names;
    }

    // Every control below takes the form as owner, so form is declared first and therefore exists
    // before they are constructed.
    TForm form{nullptr};
    TPanel* pnlHead = new TPanel(&form);
    TPanel* pnlFoot = new TPanel(&form);
    TPageControl* pgHead = new TPageControl(&form);
    TTabSheet* tbsMain = new TTabSheet(&form);
    TTabSheet* tbsMore = new TTabSheet(&form);
    TEdit* edTA001 = new TEdit(&form);
    TEdit* edTA003 = new TEdit(&form);
    TLabel* lblTA003 = new TLabel(&form);
    TClientDataSet* header = new TClientDataSet(&form);
    TDataSource* dsHead = new TDataSource(&form);
    TDataComboBox* cboUDF01 = new TDataComboBox(&form);
    TClientDataSet* body = new TClientDataSet(&form);
    TDataSource* dsBody = new TDataSource(&form);
    TDataGrid* gdBody1 = new TDataGrid(&form);
};

// ---- the empty document ----

TEST(LayoutDocument, NothingGivesTheEmptyDocument) {
    // An empty text, a text that is not XML and an unclosed element all give the same default
    // document.
    for (const std::string& text : {std::string(), std::string("not xml"), std::string("<a>")}) {
        TMT_Doc doc(text);
        std::string xml = Serialized(doc);
        // The default document carries a comment and an MT_User root with empty CompanyID and
        // ProgID and an empty Components element.
        EXPECT_THAT(xml, HasSubstr("<!-- VelmoraERP用户设置 -->"));
        EXPECT_THAT(xml, HasSubstr("<MT_User CompanyID=\"\" ProgID=\"\"><Components/></MT_User>"));
        EXPECT_STREQ(reinterpret_cast<const char*>(doc.Document()->encoding), "GB2312");
        EXPECT_EQ(doc.GetComponentValue("edTA001", "Parent"), NotSetValue);
        // NotSetValue is two bytes long, which keeps it apart from a value that is set but empty.
        EXPECT_EQ(doc.GetComponentValue("edTA001", "Parent").size(), 2u);
        EXPECT_EQ(doc.ListRequiredIDs("Components/*[Required='-1']"), "");
    }
    // An empty text reports no load error, while a malformed one does.
    EXPECT_EQ(TMT_Doc("").LoadError(), "");
    EXPECT_THAT(TMT_Doc("<a>").LoadError(), HasSubstr("no well-formed XML"));
}

TEST_F(LayoutTest, TheEmptyDocumentChangesNothing) {
    // A default-constructed document has nothing to apply, so the controls keep their parents,
    // their visibility and the field order.
    TMT_Doc doc;
    doc.ApplyToForm(&form);
    doc.ApplyToGrid(gdBody1, "gdBody1");
    EXPECT_EQ(edTA001->Parent(), tbsMain);
    EXPECT_TRUE(edTA001->Visible());
    EXPECT_EQ(BodyFieldOrder()[0], "TB001");
}

TEST(LayoutDocument, AMissingComponentsElementIsCreated) {
    // A root without Components gets one added as its child, so callers can rely on Components()
    // not being null.
    TMT_Doc doc("<MT_User><gdBody1/></MT_User>");
    ASSERT_NE(doc.Components(), nullptr);
    EXPECT_EQ(doc.Components()->parent, doc.Root());
}

// ---- reading settings ----

TEST(LayoutDocument, SettingsAreReadByComponentAndByGridField) {
    // Covers a set value, an empty value, a missing value, a component whose element is not named
    // Component, an ID containing both quote marks, and grid fields looked up under their grid
    // element.
    TMT_Doc doc(Layout("<Component ID=\"edTA001\"><Parent>Tail</Parent><Hint></Hint></Component>"
                       "<Other ID=\"edTA003\"><Required>-1</Required></Other>"
                       "<Component ID=\"it's &quot;x&quot;\"><Hint>quoted</Hint></Component>",
                       "<gdBody1><Field ID=\"TB002\"><DataSource>GMPME</DataSource></Field>"
                       "</gdBody1>"));
    EXPECT_EQ(doc.LoadError(), "");
    EXPECT_EQ(doc.GetComponentValue("edTA001", "Parent"), "Tail");
    // An empty value is set, as distinct from a missing one.
    EXPECT_EQ(doc.GetComponentValue("edTA001", "Hint"), "");
    EXPECT_EQ(doc.GetComponentValue("edTA001", "Required"), NotSetValue);
    EXPECT_EQ(doc.GetComponentValue("edTA003", "Required"), "-1");
    EXPECT_EQ(doc.GetComponentValue("it's \"x\"", "Hint"), "quoted");
    // An ID shaped like an XPath predicate is compared as one literal, so it matches nothing.
    EXPECT_EQ(doc.GetComponentValue("x' or '1'='1", "Hint"), NotSetValue);
    EXPECT_EQ(doc.GetFieldValue("gdBody1", "TB002", "DataSource"), "GMPME");
    EXPECT_EQ(doc.GetFieldValue("gdBody1", "TB003", "DataSource"), NotSetValue);
    EXPECT_EQ(doc.GetFieldValue("gdBody2", "TB002", "DataSource"), NotSetValue);
    // A grid name with a space is not a valid element name; the lookup still answers NotSetValue
    // rather than failing.
    EXPECT_EQ(doc.GetFieldValue("gd Body", "TB002", "DataSource"), NotSetValue);
}

TEST(LayoutDocument, RequiredIDsAreTheFieldNamesAtTheEndOfTheControlNames) {
    TMT_Doc doc(Layout("<Component ID=\"edTA001\"><Required>-1</Required></Component>"
                       "<Component ID=\"edTA002\"><Required>0</Required></Component>"
                       "<Component ID=\"cboTA003\"><Required>-1</Required></Component>",
                       "<gdBody1><Field ID=\"TB004\"><Required>-1</Required></Field></gdBody1>"));
    // Only entries whose Required is -1 count. Each gives the field name at the end of its ID, so
    // edTA001 gives TA001 and cboTA003 gives TA003, joined by commas in document order.
    EXPECT_EQ(doc.ListRequiredIDs("Components/*[Required='-1']"), "TA001,TA003");
    EXPECT_EQ(doc.ListRequiredIDs("gdBody1/*[Required='-1']"), "TB004");
    // A path that is not valid XPath gives an empty list rather than an exception.
    EXPECT_EQ(doc.ListRequiredIDs("Components/*[Required="), "");
}

TEST(LayoutDocument, FindItemCreatesWhatIsMissing) {
    TMT_Doc doc;
    // With create set, the missing Component with this ID is made under Components. Looking it up
    // again without create finds the same node, so an ID with both quote marks round-trips.
    xmlNodePtr item = doc.FindItem(doc.Components(), "Component", true, "a'b\"c");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(doc.FindItem(doc.Components(), "Component", false, "a'b\"c"), item);
    xmlNodePtr setting = doc.FindChild(item, "Parent", true);
    EXPECT_EQ(doc.FindChild(item, "Parent", false), setting);
    // A name that is not a valid element name is not created even when asked, and null comes back.
    EXPECT_EQ(doc.FindChild(item, "no name", true), nullptr);
}

// ---- XML routines ----

struct ReadCase {
    // Each case holds the text, the XPath, the attribute name (empty for the element's text) and
    // the expected answer.
    const char* xml;
    const char* path;
    const char* attribute;
    const char* value;
};

class ReadXMLValueCase : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadXMLValueCase, AnswersTheSelectedTextOrTheDefault) {
    const ReadCase& c = GetParam();
    // Every failing case answers the default passed here: a missing node or attribute, malformed
    // XML, a bad path or an empty text.
    EXPECT_EQ(ReadXMLValue(c.xml, c.path, c.attribute, "default"), c.value);
}

// The second case shows that the attribute name is trimmed before use.
INSTANTIATE_TEST_SUITE_P(Texts, ReadXMLValueCase,
                         testing::Values(ReadCase{"<r><a x=\"1\">text</a></r>", "a", "", "text"},
                                         ReadCase{"<r><a x=\"1\">text</a></r>", "a", " x ", "1"},
                                         ReadCase{"<r><a x=\"1\">text</a></r>", "a", "y",
                                                  "default"},
                                         ReadCase{"<r><a x=\"1\">text</a></r>", "b", "", "default"},
                                         ReadCase{"<r><a>中文</a></r>", "a", "", "中文"},
                                         ReadCase{"<r><a>text</a>", "a", "", "default"},
                                         ReadCase{"<r><a>text</a></r>", "a[", "", "default"},
                                         ReadCase{"", "a", "", "default"}));

TEST(XPathLiterals, AnyTextBecomesOneLiteral) {
    // Text without a single quote goes in single quotes, and text with one goes in double quotes.
    // Text with both is split into a concat of pieces, each quoted with the other mark.
    EXPECT_EQ(XPathLiteral("abc"), "'abc'");
    EXPECT_EQ(XPathLiteral("it's"), "\"it's\"");
    EXPECT_EQ(XPathLiteral("a'b\"c"), "concat('a', \"'\", 'b\"c')");
}

// ---- applying to a form ----

TEST_F(LayoutTest, ControlsMoveToThePanelsAndToATabSheetByNameOrCaption) {
    // The Parent value names the target. Tail moves a control to pnlFoot, tbsMore's caption picks
    // that sheet, the word given for lblTA003 picks pnlHead, and a sheet's name picks that sheet.
    TMT_Doc doc(Layout("<Component ID=\"edTA001\"><Parent>Tail</Parent></Component>"
                       "<Component ID=\"edTA003\"><Parent>其他</Parent></Component>"
                       "<Component ID=\"lblTA003\"><Parent>单头</Parent></Component>"
                       "<Component ID=\"cboUDF01\"><Parent>tbsMain</Parent></Component>"));
    doc.ApplyToForm(&form);
    EXPECT_EQ(edTA001->Parent(), pnlFoot);
    EXPECT_EQ(edTA003->Parent(), tbsMore);
    EXPECT_EQ(lblTA003->Parent(), pnlHead);
    EXPECT_EQ(cboUDF01->Parent(), tbsMain);
}

TEST_F(LayoutTest, AControlNeverMovesIntoItself) {
    // pgHead would go onto tbsMore, one of its own sheets, and pnlHead onto itself. Both moves are
    // refused, and the controls stay on the form.
    TMT_Doc doc(Layout("<Component ID=\"pgHead\"><Parent>tbsMore</Parent></Component>"
                       "<Component ID=\"pnlHead\"><Parent>Header</Parent></Component>"));
    doc.ApplyToForm(&form);
    EXPECT_EQ(pgHead->Parent(), &form);
    EXPECT_EQ(pnlHead->Parent(), &form);
}

struct FlagCase {
    const char* value;
    bool visible;
};

class VisibleFlag : public LayoutTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(VisibleFlag, FollowsTheLayoutToolsRule) {
    TMT_Doc doc(Layout(std::string("<Component ID=\"edTA001\"><DCVisible>") + GetParam().value +
                       "</DCVisible></Component><Component ID=\"tbsMore\"><DCVisible>" +
                       GetParam().value + "</DCVisible></Component>"));
    // Starting from the opposite visibility proves that the document set the value, not a default.
    edTA001->SetVisible(!GetParam().visible);
    doc.ApplyToForm(&form);
    EXPECT_EQ(edTA001->Visible(), GetParam().visible) << GetParam().value;
    // A tab sheet takes the flag as TabVisible instead of Visible.
    EXPECT_EQ(tbsMore->TabVisible(), GetParam().visible) << GetParam().value;
}

// An empty value shows the control, as Y, TRUE and -1 do; false, N, F and 0 hide it.
INSTANTIATE_TEST_SUITE_P(Values, VisibleFlag,
                         testing::Values(FlagCase{"false", false}, FlagCase{"N", false},
                                         FlagCase{"F", false}, FlagCase{"0", false},
                                         FlagCase{"Y", true}, FlagCase{"TRUE", true},
                                         FlagCase{"-1", true}, FlagCase{"", true}));

TEST_F(LayoutTest, PropertiesAreSetByTheirKind) {
    // The form itself is found by its name. Name is never renamed, an unknown property is ignored,
    // a component not on the form is skipped, and DisplayLabel sets a label's caption.
    TMT_Doc doc(Layout("<Component ID=\"frmCLNI07\"><Caption>检验</Caption></Component>"
                       "<Component ID=\"edTA001\"><Left>120</Left><Hint>提示</Hint>"
                       "<ReadOnly>Y</ReadOnly><Name>edOther</Name><NoSuchThing>1</NoSuchThing>"
                       "</Component>"
                       "<Component ID=\"lblTA003\"><DisplayLabel>洁净室</DisplayLabel></Component>"
                       "<Component ID=\"cboUDF01\"><Items>A&#13;&#10;B</Items></Component>"
                       "<Component ID=\"edNothing\"><Left>1</Left></Component>"));
    doc.ApplyToForm(&form);
    EXPECT_EQ(form.Caption(), "检验");
    EXPECT_EQ(edTA001->Left(), 120);
    EXPECT_EQ(edTA001->Hint(), "提示");
    EXPECT_TRUE(edTA001->ReadOnly());
    EXPECT_EQ(edTA001->Name(), "edTA001");
    EXPECT_EQ(lblTA003->Caption(), "洁净室");
    // The stored CR LF ends up as a tab inside a single item, and Items()->Text() then ends that
    // item with its own line break.
    EXPECT_EQ(cboUDF01->Items()->Text(), "A\tB\r\n");
}

TEST_F(LayoutTest, AnIntegerSettingThatIsNoNumberIsAConversionError) {
    TMT_Doc doc(Layout("<Component ID=\"edTA001\"><Left>far</Left></Component>"));
    // Integer properties are converted strictly, and the conversion error reaches the caller
    // instead of being swallowed.
    EXPECT_THROW(doc.ApplyToForm(&form), EConvertError);
}

TEST_F(LayoutTest, AComboDefaultGoesIntoTheNewRecord) {
    // The tag matches whatever its case. The combo's default goes into the header's new record,
    // while the edit's entry leaves TA001 null.
    TMT_Doc doc(Layout("<Component ID=\"cboUDF01\"><defaultText>洁净</defaultText></Component>"
                       "<Component ID=\"edTA001\"><DEFAULTTEXT>x</DEFAULTTEXT></Component>"));
    header->Append();
    doc.ApplyComboDefaults(&form);
    EXPECT_EQ(header->FieldByName("UDF01")->AsString(), "洁净");
    EXPECT_TRUE(header->FieldByName("TA001")->IsNull());
}

// ---- applying to a grid ----

TEST_F(LayoutTest, GridFieldsTakeTheirSettingsAndTheirOrder) {
    // Index values 1 to 3 reorder TB001 to TB003, TB002 is also hidden, and TB004 is a memo with
    // only a DisplayLabel.
    TMT_Doc doc(Layout("", "<gdBody1>"
                           "<Field ID=\"TB001\"><Index>3</Index><DisplayLabel>单别</DisplayLabel>"
                           "</Field>"
                           "<Field ID=\"TB002\"><Index>1</Index><Visible>N</Visible></Field>"
                           "<Field ID=\"TB003\"><Index>2</Index></Field>"
                           "<Field ID=\"TB004\"><DisplayLabel>备注</DisplayLabel></Field>"
                           "</gdBody1>"));
    doc.ApplyToGrid(gdBody1, "gdBody1");
    // Applied in the order 1, 2, 3, so the three end in that order.
    EXPECT_EQ(BodyFieldOrder(),
              (std::vector<std::string>{"TB002", "TB003", "TB004", "TB001", "UDF01", "UDF02"}));
    EXPECT_EQ(body->FieldByName("TB001")->DisplayLabel(), "单别");
    EXPECT_FALSE(body->FieldByName("TB002")->Visible());
    // Memo fields are left alone.
    EXPECT_EQ(body->FieldByName("TB004")->DisplayLabel(), "TB004");
}

TEST_F(LayoutTest, IndexesApplyInTheirTextOrder) {
    TMT_Doc doc(Layout("", "<gdBody1><Field ID=\"TB001\"><Index>10</Index></Field>"
                           "<Field ID=\"TB002\"><Index>2</Index></Field></gdBody1>"));
    doc.ApplyToGrid(gdBody1, "gdBody1");
    // "10" before "2": TB001 goes to the end, then TB002 to position 2.
    EXPECT_EQ(BodyFieldOrder(),
              (std::vector<std::string>{"TB003", "TB004", "TB002", "UDF01", "UDF02", "TB001"}));
}

TEST_F(LayoutTest, AUserDefinedComboFieldGetsItsDefaultOnANewLine) {
    // Only a user-defined field whose ControlType is Combo gets its DefaultText, trimmed of
    // spaces. UDF02 is an Edit, and TB002 is not a user-defined field.
    TMT_Doc doc(Layout("", "<gdBody1>"
                           "<Field ID=\"UDF01\"><ControlType>Combo</ControlType>"
                           "<DefaultText> 合格 </DefaultText></Field>"
                           "<Field ID=\"UDF02\"><ControlType>Edit</ControlType>"
                           "<DefaultText>no</DefaultText></Field>"
                           "<Field ID=\"TB002\"><ControlType>Combo</ControlType>"
                           "<DefaultText>no</DefaultText></Field></gdBody1>"));
    body->Append();
    doc.ApplyGridComboDefaults(gdBody1);
    EXPECT_EQ(body->FieldByName("UDF01")->AsString(), "合格");
    EXPECT_TRUE(body->FieldByName("UDF02")->IsNull());
    EXPECT_TRUE(body->FieldByName("TB002")->IsNull());

    // A hidden field gets no default, even on a new record.
    body->FieldByName("UDF01")->SetVisible(false);
    body->Append();
    doc.ApplyGridComboDefaults(gdBody1);
    EXPECT_TRUE(body->FieldByName("UDF01")->IsNull());
}

// A field of 8 bytes (code page 936) takes four Chinese characters, not four and a letter. A
// default that does not fit is not written cut: the field keeps its value, and the one told
// hears of each field once however many records are added.
TEST_F(LayoutTest, ADefaultTooLongForItsFieldIsLeftOutAndToldOnce) {
    // The datasets are closed and recreated so that the new 8-byte size of UDF01 takes effect.
    for (TClientDataSet* dataSet : {header, body}) {
        dataSet->Close();
        dataSet->FieldDefs()->Clear();
        dataSet->FieldByName("UDF01")->SetSize(8);
        dataSet->CreateDataSet();
    }
    struct TTold {
        TField* Field;
        std::string Text;
    };
    // Nine Latin letters are nine bytes, one more than the field holds.
    for (auto [text, fits] : {std::pair{"洁净室甲", true}, std::pair{"洁净室甲A", false},
                              std::pair{"ABCDEFGHI", false}}) {
        SCOPED_TRACE(text);
        TMT_Doc doc(Layout(std::string("<Component ID=\"cboUDF01\"><DEFAULTTEXT>") + text +
                               "</DEFAULTTEXT></Component>",
                           std::string("<gdBody1><Field ID=\"UDF01\"><ControlType>Combo"
                                       "</ControlType><DefaultText>") +
                               text + "</DefaultText></Field></gdBody1>"));
        std::vector<TTold> told;
        // Records each refused field with its text. The callback is optional, as the quiet
        // document at the end shows.
        doc.OnDefaultTooLong = [&told](TField* field, const std::string& refused) {
            told.push_back({field, refused});
        };
        for (int record = 0; record < 2; ++record) {
            header->Append();
            // A value already in the field shows that a refused default leaves the field as it
            // was.
            header->FieldByName("UDF01")->SetAsString("旧");
            doc.ApplyComboDefaults(&form);
            EXPECT_EQ(header->FieldByName("UDF01")->AsString(), fits ? text : "旧");
            // Cancel drops the new record, so the next Append starts from a clean record and
            // neither dataset keeps pending inserts.
            header->Cancel();
            body->Append();
            body->FieldByName("UDF01")->SetAsString("旧");
            doc.ApplyGridComboDefaults(gdBody1);
            EXPECT_EQ(body->FieldByName("UDF01")->AsString(), fits ? text : "旧");
            body->Cancel();
        }
        if (fits) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        // Two records were added to each dataset, yet each field is reported only once.
        ASSERT_EQ(told.size(), 2u) << "each field once, not on every new record";
        EXPECT_EQ(told[0].Field, header->FieldByName("UDF01"));
        EXPECT_EQ(told[1].Field, body->FieldByName("UDF01"));
        EXPECT_EQ(told[0].Text, text);
        EXPECT_EQ(told[1].Text, text);
    }

    // Nobody to tell: still nothing cut is written.
    TMT_Doc quiet(Layout("<Component ID=\"cboUDF01\"><DEFAULTTEXT>洁净室甲A</DEFAULTTEXT>"
                         "</Component>"));
    header->Append();
    quiet.ApplyComboDefaults(&form);
    // The fresh record's UDF01 starts null and stays null.
    EXPECT_TRUE(header->FieldByName("UDF01")->IsNull());
    header->Cancel();
}

// ---- documents that are not what they should be ----

struct HostileCase {
    const char* name;
    std::string text;
};

class HostileDocument : public LayoutTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileDocument, IsRefusedOrLoadedQuicklyAndChangesNothingItShouldNot) {
    // Loading, applying and reading together must take less than 20 seconds.
    auto start = std::chrono::steady_clock::now();
    TMT_Doc doc(GetParam().text);
    doc.ApplyToForm(&form);
    doc.ApplyToGrid(gdBody1, "gdBody1");
    doc.GetComponentValue("edTA001", "Hint");
    doc.ListRequiredIDs("Components/*[Required='-1']");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Whatever the document says, edTA001 keeps its name and its place on tbsMain.
    EXPECT_EQ(edTA001->Name(), "edTA001");
    EXPECT_EQ(edTA001->Parent(), tbsMain);
    // Even a refused document leaves a Components element to work with.
    EXPECT_NE(doc.Components(), nullptr);
    // Nothing from outside the text ever comes in.
    EXPECT_THAT(Serialized(doc), ::testing::Not(HasSubstr("root:")));
}

// Puts depth empty a elements, nested one inside another, within edTA001's entry.
std::string Nested(int depth) {
    std::string text = "<MT_User><Components><Component ID=\"edTA001\">";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</Component></Components></MT_User>";
}

// Builds twelve entity levels, each made of eight references to the level below. If entities were
// substituted, l12 would expand to 8^12, or 68,719,476,736, copies of the base text.
std::string Laughs() {
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE MT_User [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 12; ++i)
        text += "<!ENTITY l" + std::to_string(i) + " \"" + std::string() + "&l" +
                std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";\">";
    return text + "]><MT_User><Components><Component ID=\"edTA001\"><Hint>&l12;</Hint>"
                  "</Component></Components></MT_User>";
}

// The cases are nesting 100000 deep, a 9 MiB hint, the entity chain and an external entity naming
// a local file. Then come bytes that are not valid UTF-8 and an unknown encoding. Last are
// settings that rename a control, reparent it onto itself or onto an unknown place, a component
// without an ID, grid settings with a negative index and field properties, and a root other than
// MT_User.
INSTANTIATE_TEST_SUITE_P(
    Documents, HostileDocument,
    testing::Values(
        HostileCase{"DeepNesting", Nested(100000)},
        HostileCase{"HugeText", "<MT_User><Components><Component ID=\"edTA001\"><Hint>" +
                                    std::string(9 * 1024 * 1024, 'x') +
                                    "</Hint></Component></Components></MT_User>"},
        HostileCase{"EntityExpansion", Laughs()},
        HostileCase{"ExternalEntity",
                    "<?xml version=\"1.0\"?><!DOCTYPE MT_User [<!ENTITY e SYSTEM "
                    "\"file:///etc/passwd\">]><MT_User><Components><Component ID=\"edTA001\">"
                    "<Hint>&e;</Hint></Component></Components></MT_User>"},
        HostileCase{"BadUtf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MT_User><Components>"
                               "<Component ID=\"edTA001\"><Hint>\xff\xfe</Hint></Component>"
                               "</Components></MT_User>"},
        HostileCase{"UnknownEncoding",
                    "<?xml version=\"1.0\" encoding=\"NO-SUCH\"?><MT_User><Components>"
                    "<Component ID=\"edTA001\"><Hint>\xb0\xa1</Hint></Component>"
                    "</Components></MT_User>"},
        HostileCase{"UnknownComponentsAndProperties",
                    Layout("<Component ID=\"edNope\"><Left>1</Left></Component>"
                           "<Component ID=\"edTA001\"><Parent>edTA001</Parent><Name>x</Name>"
                           "<Owner>y</Owner><Parent>nowhere</Parent><Font>z</Font></Component>"
                           "<Component><Left>1</Left></Component>",
                           "<gdBody1><Field ID=\"TB001\"><Index>-99</Index><FieldName>Q</FieldName>"
                           "<DataType>9</DataType></Field></gdBody1>")},
        HostileCase{"OtherRoot", "<x><Components><Component ID=\"edTA001\"><Tag>3</Tag>"
                                 "</Component></Components></x>"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(LayoutDocument, TextsDecodeByWhatTheyAre) {
    // In memory a text is UTF-8 whatever it declares.
    TMT_Doc utf8(Layout("<Component ID=\"edTA001\"><Hint>洁净室</Hint></Component>"));
    EXPECT_EQ(utf8.GetComponentValue("edTA001", "Hint"), "洁净室");
    // Bytes of the declared code page are decoded from it.
    TMT_Doc gb("<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User><Components>"
               "<Component ID=\"edTA001\"><Hint>\xbd\xe0\xbe\xbb</Hint></Component>"
               "</Components></MT_User>");
    // The bytes in the declared GB2312 load without error and come back as UTF-8 text.
    EXPECT_EQ(gb.LoadError(), "");
    EXPECT_EQ(gb.GetComponentValue("edTA001", "Hint"), "洁净");
}

// ---- obtaining the document ----

TEST(LayoutDocument, TheServersLayoutIsLoadedAndAFailureGivesTheEmptyDocument) {
    // The fake server answers GetFormat with whatever answer holds at call time, because the
    // lambda captures it by reference.
    auto server = std::make_shared<THostObject>();
    Variant answer = Layout("<Component ID=\"edTA001\"><Parent>Tail</Parent></Component>");
    server->On("GetFormat", [&](DispatchArgs&) { return answer; });
    Variant appServer{DispatchPtr(server)};

    auto doc = LoadLayoutDocument(appServer, "DEMO", "CLNI07", nullptr, "CLNI07");
    EXPECT_EQ(doc->GetComponentValue("edTA001", "Parent"), "Tail");
    // GetFormat receives the company as its first argument and the program as its second.
    EXPECT_EQ(VarToStr(server->LastArgs["GetFormat"][0]), "DEMO");
    EXPECT_EQ(VarToStr(server->LastArgs["GetFormat"][1]), "CLNI07");

    // A null answer, an empty text and malformed XML each give the empty document.
    for (Variant other : {Variant(), Variant(""), Variant("<broken")}) {
        answer = other;
        auto empty = LoadLayoutDocument(appServer, "DEMO", "CLNI07", nullptr, "CLNI07");
        EXPECT_EQ(empty->GetComponentValue("edTA001", "Parent"), NotSetValue);
        EXPECT_NE(empty->Components(), nullptr);
    }
    // With no server at all, LoadLayoutDocument still gives a usable document instead of failing.
    auto none = LoadLayoutDocument(Variant(), "DEMO", "CLNI07", nullptr, "CLNI07");
    EXPECT_NE(none->Components(), nullptr);
}

} // namespace
