/*
 * Checks how form classes are built from their form files and how form text is read. Each test
 * class describes itself in StaticClass through DescribeClass: first a form file path, then fields
 * and methods under the names the file uses, which the reader binds to the components it creates
 * and to event handlers. NewObject builds an instance from its class's file and lays a derived
 * class's file over its ancestor's, while ReadFormText reads text given inline. Mistakes raise
 * EFormFileError carrying the file, the line and the offending name.
 */
#include "platform/components/FormFile.h"

#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Base form whose fields and handlers are filled and bound from TestBaseForm.form; the counters
// record what the file and the tests trigger.
class TTestBaseForm : public TForm {
    DECLARE_CLASS(TTestBaseForm, TForm)
    explicit TTestBaseForm(TComponent* owner) : TForm(owner) {}

    TPanel* pnlTop = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
    TComboBox* cbo01 = nullptr;
    TMenuItem* miAdd = nullptr;

    // Records whether btnOK was already bound when OnCreate ran, which shows that components are
    // made before the handler runs.
    void FormCreate(TObject*) { okExistedAtCreate = btnOK != nullptr; }
    void btnOKClick(TObject*) { ++okClicks; }
    void miAddClick(TObject*) { ++adds; }

    bool okExistedAtCreate = false;
    int okClicks = 0;
    int adds = 0;
};

// The names given to Field and Method must match component names and handler names in the form
// file; a field with no matching component stays nullptr.
const TClassInfo& TTestBaseForm::StaticClass() {
    return DescribeClass<TTestBaseForm>([](TClassBuilder<TTestBaseForm>& c) {
        c.FormFile("tests/platform/forms/TestBaseForm.form");
        c.Field("pnlTop", &TTestBaseForm::pnlTop);
        c.Field("btnOK", &TTestBaseForm::btnOK);
        c.Field("btnCancel", &TTestBaseForm::btnCancel);
        c.Field("cbo01", &TTestBaseForm::cbo01);
        c.Field("miAdd", &TTestBaseForm::miAdd);
        c.Method("FormCreate", &TTestBaseForm::FormCreate);
        c.Method("btnOKClick", &TTestBaseForm::btnOKClick);
        c.Method("miAddClick", &TTestBaseForm::miAddClick);
    });
}
REGISTER_CLASS(TTestBaseForm)

class TTestDerivedForm : public TTestBaseForm {
    DECLARE_CLASS(TTestDerivedForm, TTestBaseForm)
    explicit TTestDerivedForm(TComponent* owner) : TTestBaseForm(owner) {}

    TEdit* edName = nullptr;
    void edNameChange(TObject*) { ++nameChanges; }
    int nameChanges = 0;
};

// Names only what the derived file adds. The base's fields and handlers come from TTestBaseForm,
// whose file is read first and then overridden.
const TClassInfo& TTestDerivedForm::StaticClass() {
    return DescribeClass<TTestDerivedForm>([](TClassBuilder<TTestDerivedForm>& c) {
        c.FormFile("tests/platform/forms/TestDerivedForm.form");
        c.Field("edName", &TTestDerivedForm::edName);
        c.Method("edNameChange", &TTestDerivedForm::edNameChange);
    });
}
REGISTER_CLASS(TTestDerivedForm)

/// A form class whose file does not exist.
class TTestMissingForm : public TForm {
    DECLARE_CLASS(TTestMissingForm, TForm)
    explicit TTestMissingForm(TComponent* owner) : TForm(owner) {}
};

const TClassInfo& TTestMissingForm::StaticClass() {
    return DescribeClass<TTestMissingForm>([](TClassBuilder<TTestMissingForm>& c) {
        c.FormFile("tests/platform/forms/NoSuchForm.form");
    });
}

/// A component with a collection, a string list and a set, for the value syntax.
class TTestHeader : public TCollectionItem {
    DECLARE_CLASS(TTestHeader, TCollectionItem)
    explicit TTestHeader(TCollection* collection) : TCollectionItem(collection) {}
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }
    int Width() const { return width_; }
    void SetWidth(int width) { width_ = width; }

private:
    std::string caption_;
    // Headers whose text leaves Width out keep this default.
    int width_ = 50;
};

const TClassInfo& TTestHeader::StaticClass() {
    return DescribeClass<TTestHeader>([](TClassBuilder<TTestHeader>& c) {
        c.Prop("Caption", &TTestHeader::Caption, &TTestHeader::SetCaption);
        c.Prop("Width", &TTestHeader::Width, &TTestHeader::SetWidth);
    });
}

class TTestTable : public TComponent {
    DECLARE_CLASS(TTestTable, TComponent)
    explicit TTestTable(TComponent* owner) : TComponent(owner) {}
    TCollectionOf<TTestHeader>* Headers() const { return headers_.get(); }
    // The setters copy with Assign instead of keeping the passed pointers, so the table keeps
    // owning its own collection and list.
    void SetHeaders(TCollectionOf<TTestHeader>* headers) { headers_->Assign(headers); }
    TStrings* Lines() const { return lines_.get(); }
    void SetLines(TStrings* lines) { lines_->Assign(lines); }
    TFontStyles Styles() const { return styles_; }
    void SetStyles(TFontStyles styles) { styles_ = styles; }
    int Color() const { return color_; }
    void SetColor(int color) { color_ = color; }
    double Ratio() const { return ratio_; }
    void SetRatio(double ratio) { ratio_ = ratio; }

private:
    std::unique_ptr<TCollectionOf<TTestHeader>> headers_ =
        std::make_unique<TCollectionOf<TTestHeader>>();
    std::unique_ptr<TStrings> lines_ = std::make_unique<TStrings>();
    TFontStyles styles_;
    int color_ = 0;
    double ratio_ = 0;
};

// Headers and Lines are registered as objects with a getter and a setter, the rest as plain
// properties; Color also gets ColorType().
const TClassInfo& TTestTable::StaticClass() {
    return DescribeClass<TTestTable>([](TClassBuilder<TTestTable>& c) {
        c.Object("Headers", &TTestTable::Headers, &TTestTable::SetHeaders);
        c.Object("Lines", &TTestTable::Lines, &TTestTable::SetLines);
        c.Prop("Styles", &TTestTable::Styles, &TTestTable::SetStyles);
        c.Prop("Color", &TTestTable::Color, &TTestTable::SetColor, ColorType());
        c.Prop("Ratio", &TTestTable::Ratio, &TTestTable::SetRatio);
    });
}
// Registered so that form text can create a TTestTable by its class name, as the value-syntax test
// does.
REGISTER_CLASS(TTestTable)

template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

// Reads TestBaseForm.form through NewObject. It checks form properties, parenting from nesting,
// ownership by the form, the inherited font, list items, menus, short-cuts and event bindings.
TEST(FormFileTest, FormIsBuiltFromItsFile) {
    Owned<TTestBaseForm> form(NewObject<TTestBaseForm>(nullptr));
    EXPECT_EQ(form->Name(), "frmTestBase");
    EXPECT_EQ(form->Caption(), "Base");
    EXPECT_EQ(form->ClientWidth(), 400);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_TRUE(form->okExistedAtCreate) << "OnCreate runs after the components are made";

    // Nesting gives parents; the form owns everything.
    ASSERT_NE(form->btnOK, nullptr);
    EXPECT_EQ(form->btnOK->Parent(), form->pnlTop);
    EXPECT_EQ(form->pnlTop->Parent(), form.get());
    EXPECT_EQ(form->btnOK->Owner(), form.get());
    EXPECT_EQ(form->pnlTop->Width(), 400) << "the top-aligned panel spans the form";
    EXPECT_EQ(form->pnlTop->Tag(), 2000);

    // Properties: texts, enumerations, identifiers, and the font the children inherit.
    EXPECT_TRUE(form->btnOK->Default());
    EXPECT_EQ(form->btnOK->ModalResult(), mrOk);
    EXPECT_EQ(form->btnOK->Font()->Name(), "宋体");
    EXPECT_EQ(form->btnCancel->TabOrder(), 0) << "TabOrder from the file, whatever the order made";
    EXPECT_EQ(form->cbo01->Items()->Count(), 3);
    EXPECT_EQ(form->cbo01->Text(), "2.急件");
    EXPECT_EQ(form->cbo01->Color(), 11534335);

    // Menus nest their items; short-cuts read from names and texts.
    ASSERT_NE(form->Menu(), nullptr);
    TMenuItem* file = form->Menu()->Items()->Items(0);
    EXPECT_EQ(file->Caption(), "文件(&F)");
    EXPECT_EQ(file->Items(0), form->miAdd);
    EXPECT_EQ(form->miAdd->ShortCut(), VK_F5);
    // ShortCut combines a key with shift states; the second item's short-cut must equal Ctrl+H.
    EXPECT_EQ(file->Items(1)->ShortCut(), ShortCut('H', {ssCtrl}));

    // Event bindings name published handlers of the form.
    form->btnOK->Click();
    EXPECT_EQ(form->okClicks, 1);
    // The binding keeps the handler's published name, so it can be looked up again.
    EXPECT_EQ(GetMethodProp(form->btnOK, "OnClick").Name(), "btnOKClick");
}

// The derived file adds btnExtra inside the inherited panel and changes btnOK's caption.
// Properties and handlers it leaves alone keep the base file's values, and one click still counts
// once.
TEST(FormFileTest, DerivedFileExtendsAndOverridesTheAncestorsFile) {
    Owned<TTestDerivedForm> form(NewObject<TTestDerivedForm>(nullptr));
    EXPECT_EQ(form->Name(), "frmTestDerived");
    EXPECT_EQ(form->Caption(), "Derived");
    auto* extra = dynamic_cast<TButton*>(form->FindComponent("btnExtra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Parent(), form->pnlTop) << "nested in an inherited panel";
    EXPECT_EQ(form->btnOK->Caption(), "保存");
    EXPECT_TRUE(form->btnOK->Default()) << "what the derived file leaves alone stays";
    form->btnOK->Click();
    EXPECT_EQ(form->okClicks, 1);
    ASSERT_NE(form->edName, nullptr);
    EXPECT_EQ(form->edName->Text(), "A001");
    form->edName->SetText("A002");
    // SetText fires OnChange once, through the edNameChange binding the derived file makes.
    EXPECT_EQ(form->nameChanges, 1);
}

// Both forms read the same file and so the same name; the second form created under the same owner
// gets the suffix _1, which keeps names unique within an owner.
TEST(FormFileTest, TwoFormsOfOneOwnerGetDistinctNames) {
    TComponent owner(nullptr);
    auto* first = NewObject<TTestBaseForm>(&owner);
    auto* second = NewObject<TTestBaseForm>(&owner);
    EXPECT_EQ(first->Name(), "frmTestBase");
    EXPECT_EQ(second->Name(), "frmTestBase_1");
}

TEST(FormFileTest, ValueSyntaxCoversListsCollectionsSetsAndNumbers) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    // Strings use backslash escapes and $ starts a hexadecimal number. Parentheses hold list
    // items, with numbers stored as text, and square brackets hold either collection items in
    // braces or set members. Numbers may be negative or fractional.
    ReadFormText(*form, R"FORM(
        frmValues : TForm {
            Caption = "line\n\"two\""
            Color = $80000005
            tbl : TTestTable {
                Lines = ("a", "b", 3)
                Headers = [ { Caption = "序号" Width = 37 }, { Caption = "关号" } ]
                Styles = [fsBold, fsItalic]
                Color = $00ECFFFB
                Ratio = -2.5
            }
        })FORM",
                 "values.form");
    EXPECT_EQ(form->Caption(), "line\n\"two\"");
    EXPECT_EQ(form->Color(), clWindow) << "a hexadecimal system colour keeps its bit pattern";
    auto* table = dynamic_cast<TTestTable*>(form->FindComponent("tbl"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Lines()->CommaText(), "a,b,3");
    ASSERT_EQ(table->Headers()->Count(), 2);
    EXPECT_EQ(table->Headers()->Items(0)->Width(), 37);
    EXPECT_EQ(table->Headers()->Items(1)->Caption(), "关号");
    EXPECT_EQ(table->Styles(), (TFontStyles{fsBold, fsItalic}));
    // $00ECFFFB and 15532027 are the same integer.
    EXPECT_EQ(table->Color(), 15532027);
    EXPECT_DOUBLE_EQ(table->Ratio(), -2.5);
}

// References are resolved after the whole text is read, so ActiveControl and FocusControl may name
// edLater before it is declared.
TEST(FormFileTest, ReferencesMayNameComponentsFurtherDown) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    ReadFormText(*form, R"FORM(
        frmRefs : TForm {
            ActiveControl = edLater
            lbl : TLabel { FocusControl = edLater Caption = "&Name" }
            edLater : TEdit { }
        })FORM",
                 "refs.form");
    auto* edit = form->FindComponent("edLater");
    EXPECT_EQ(form->ActiveControl(), edit);
    EXPECT_EQ(dynamic_cast<TLabel*>(form->FindComponent("lbl"))->FocusControl(), edit);
}

// One bad form text together with the line and the name its error must report; an empty Name means
// the error names nothing.
struct BadForm {
    const char* Text;
    int Line;
    const char* Name;
};

TEST(FormFileTest, MistakesNameTheFileLineAndName) {
    const BadForm cases[] = {
        {"frm : TForm {\n  x : TNoSuchControl { }\n}", 2, "TNoSuchControl"},
        {"frm : TForm {\n  b : TButton {\n    Captoin = \"x\"\n  }\n}", 3, "Captoin"},
        {"frm : TForm {\n  OnCreate = NoSuchHandler\n}", 2, "NoSuchHandler"},
        {"frm : TForm {\n\n  ActiveControl = edMissing\n}", 3, "edMissing"},
        {"frm : TForm {\n  Position = poNowhere\n}", 2, "Position"},
        {"frm : TForm {\n  Font.Shape = 1\n}", 2, "Shape"},
        {"frm : TForm {\n  edGone { Text = \"x\" }\n}", 2, "edGone"},
        {"frm : TForm {\n  b : TButton { }\n  b : TButton { }\n}", 3, "b"},
        {"frm : TForm {\n  Caption = \"open\n}", 2, ""},
        {"frm : TForm {\n  Caption \"x\"\n}", 2, "x"},
        {"frm : TEdit { }", 1, "TEdit"},
    };
    for (const BadForm& bad : cases) {
        // A fresh form for each row, so a half-read form never carries into the next case.
        Owned<TForm> form(NewObject<TForm>(nullptr));
        try {
            ReadFormText(*form, bad.Text, "screens/Bad.form");
            ADD_FAILURE() << "no error for: " << bad.Text;
        } catch (const EFormFileError& error) {
            EXPECT_EQ(error.Line(), bad.Line) << bad.Text;
            EXPECT_EQ(error.Name(), bad.Name) << bad.Text;
            EXPECT_EQ(error.File(), "screens/Bad.form");
            // The message must contain the location as file:line, for example screens/Bad.form:3.
            EXPECT_NE(error.Message().find("screens/Bad.form:" + std::to_string(bad.Line)),
                      std::string::npos);
        }
    }
}

TEST(FormFileTest, HandlerOfTheWrongShapeIsRefused) {
    Owned<TTestBaseForm> form(NewObject<TTestBaseForm>(nullptr));
    try {
        ReadFormText(*form, "frmTestBase : TTestBaseForm {\n  OnKeyPress = btnOKClick\n}",
                     "x.form");
        ADD_FAILURE() << "a notify handler was bound to a key event";
    } catch (const EFormFileError& error) {
        EXPECT_EQ(error.Name(), "btnOKClick");
        EXPECT_EQ(error.Line(), 2);
    }
}

// Only requires the path to appear within File(); the error's Name is the class being created.
TEST(FormFileTest, MissingFormFileIsReportedWithItsPath) {
    try {
        NewObject<TTestMissingForm>(nullptr);
        ADD_FAILURE() << "created without its form file";
    } catch (const EFormFileError& error) {
        EXPECT_NE(error.File().find("tests/platform/forms/NoSuchForm.form"), std::string::npos);
        EXPECT_EQ(error.Name(), "TTestMissingForm");
    }
}

// SetFormFileRoot changes state shared by every test, so each way out must put the empty root
// back. The catch restores it and rethrows, and the normal path restores it after the block.
TEST(FormFileTest, RootFollowsTheConfiguredFolder) {
    TempFolder temp;
    std::string folder = temp.Path();
    temp.Write("tests/platform/forms/TestBaseForm.form",
               "frmElsewhere : TTestBaseForm { Caption = \"elsewhere\" }");
    // A relative form file path is now looked up under folder, so the class reads the replacement
    // file written there.
    SetFormFileRoot(folder);
    try {
        Owned<TTestBaseForm> form(NewObject<TTestBaseForm>(nullptr));
        EXPECT_EQ(form->Caption(), "elsewhere");
        EXPECT_EQ(form->btnOK, nullptr) << "fields without a component stay empty";
    } catch (...) {
        SetFormFileRoot("");
        throw;
    }
    SetFormFileRoot("");
    // After clearing, the root no longer contains the temporary folder.
    EXPECT_EQ(FormFileRoot().find(folder), std::string::npos);
}

} // namespace
