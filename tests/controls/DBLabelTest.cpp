/*
 * Exercises TDBLabel, a label bound to a focus control. The tests cover its defaults, where it
 * stands beside that control, how it takes its caption from the control's data field, and the rule
 * that two labels may not share one control. Each test builds its edits and labels on the
 * fixture's shown screen and reads the results back through the label's accessors.
 */
#include "controls/DBLabel.h"

#include "platform/dataaware/DBCtrls.h"
#include "platform/datasets/DBClient.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

class DBLabelTest : public ControlsTest {
protected:
    TDBLabel* MakeLabel(int width = 36, int height = 13) {
        auto* label = NewObject<TDBLabel>(screen.get());
        label->SetParent(screen.get());
        // AutoSize goes off before SetBounds so the caption cannot resize the label. The expected
        // rectangles can then rely on a fixed 36 x 13.
        label->SetAutoSize(false);
        label->SetBounds(0, 0, width, height);
        return label;
    }
};

TEST_F(DBLabelTest, CreatedBesideNothingWithItsOwnCaption) {
    auto* label = NewObject<TDBLabel>(screen.get());
    EXPECT_EQ(label->Caption(), "挂靠标签");
    EXPECT_TRUE(label->AutoAlign());
    EXPECT_TRUE(label->AutoCaption());
    EXPECT_EQ(label->Gap(), 4);
    EXPECT_EQ(label->Pos(), psLeft);
    EXPECT_EQ(label->FocusControl(), nullptr);
}

TEST_F(DBLabelTest, StandsOnTheSideItsPosNames) {
    struct Case {
        TPos Pos;
        TRect Expected;
    };
    // An edit at Left 94, Top 32, 120 x 21 and a 36 x 13 label, gap 4.
    for (const Case& c :
         {Case{psLeft, Bounds(54, 36, 36, 13)}, Case{psRight, Bounds(218, 36, 36, 13)},
          Case{psTop, Bounds(94, 15, 36, 13)}, Case{psBottom, Bounds(94, 57, 36, 13)}}) {
        SCOPED_TRACE(TypeInfoOf(c.Pos).NameOf(c.Pos));
        // A fresh edit and label are made on each pass, so an earlier binding cannot make this
        // SetFocusControl refuse as a second label for the same control.
        auto* edit = Make<TEdit>(94, 32, 120, 21);
        auto* label = MakeLabel();
        label->SetPos(c.Pos);
        label->SetFocusControl(edit);
        // Left: 94 - 4 - 36 = 54, top centred at 32 + (21 - 13) / 2 = 36. Right: 94 + 120 + 4 =
        // 218. Top: 32 - 4 - 13 = 15. Bottom: 32 + 21 + 4 = 57.
        EXPECT_EQ(label->BoundsRect(), c.Expected);
    }
}

TEST_F(DBLabelTest, EqualHeightsShareTheTopAndNegativePlacesBecomeZero) {
    auto* edit = Make<TEdit>(94, 32, 120, 13);
    auto* label = MakeLabel();
    label->SetFocusControl(edit);
    // The heights are equal, so centring adds nothing and the label takes the edit's top.
    EXPECT_EQ(label->Top(), 32);
    auto* high = Make<TEdit>(20, 5, 120, 21);
    auto* above = MakeLabel();
    above->SetPos(psTop);
    above->SetFocusControl(high);
    // Above the edit would be 5 - 4 - 13 = -12, which the label clamps to 0.
    EXPECT_EQ(above->Top(), 0) << "not -12";
    above->SetPos(psLeft);
    // On the left it would be 20 - 4 - 36 = -20, which is clamped to 0 as well.
    EXPECT_EQ(above->Left(), 0);
    above->SetGap(10);
    above->SetAutoAlign(false);
    // With AutoAlign off, neither a moved control nor a new gap repositions the label.
    high->SetLeft(300);
    above->SetGap(2);
    EXPECT_EQ(above->Left(), 0) << "without AutoAlign the label stays";
}

TEST_F(DBLabelTest, TakesTheDisplayLabelOfTheControlsField) {
    auto* items = new TClientDataSet(screen.get());
    items->FieldDefs()->Add("TA004", ftString, 10);
    items->CreateDataSet();
    items->FieldByName("TA004")->SetDisplayLabel("洁净室");
    auto* source = new TDataSource(screen.get());
    source->SetDataSet(items);
    auto* edit = Make<TDBEdit>();
    edit->SetDataSource(source);
    edit->SetDataField("TA004");
    auto* label = MakeLabel();
    label->SetFocusControl(edit);
    // The caption follows the DisplayLabel of the field named by the DBEdit's DataSource and
    // DataField.
    EXPECT_EQ(label->Caption(), "洁净室");

    edit->SetDataField("NOSUCH");
    label->SetCaption("kept");
    // RefreshFromControl re-reads the caption on request. When the field does not exist it keeps
    // the current caption.
    label->RefreshFromControl();
    EXPECT_EQ(label->Caption(), "kept") << "a missing field leaves the caption";

    auto* plain = Make<TEdit>(0, 100);
    auto* other = MakeLabel();
    other->SetFocusControl(plain);
    EXPECT_EQ(other->Caption(), "挂靠标签") << "no DataSource property: caption kept";
    other->SetAutoCaption(false);
    edit->SetDataField("TA004");
    label->SetAutoCaption(false);
    label->SetCaption("manual");
    // With AutoCaption off, refreshing keeps the hand-set caption even though the field exists
    // again.
    label->RefreshFromControl();
    EXPECT_EQ(label->Caption(), "manual");
}

TEST_F(DBLabelTest, ASecondLabelForTheSameControlIsRefusedWithAMessage) {
    auto* edit = Make<TEdit>();
    auto* previous = Make<TEdit>(0, 200);
    auto* first = MakeLabel();
    auto* second = MakeLabel();
    first->SetFocusControl(edit);
    second->SetFocusControl(previous);
    // The refusal shows a dialog, so the scripted driver is given its answer before the call that
    // raises it.
    driver.AnswerDialog(mrOk);
    second->SetFocusControl(edit);
    EXPECT_EQ(second->FocusControl(), previous);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "不能同时有两个 DBLabel 指到同一个 Control.");
    second->SetFocusControl(nullptr);
    EXPECT_EQ(second->FocusControl(), nullptr);
    // Freeing the control clears the first label's binding, so FocusControl is not left pointing
    // at the freed edit.
    edit->Free();
    EXPECT_EQ(first->FocusControl(), nullptr) << "a freed control is forgotten";
    EXPECT_EQ(driver.Problems(), "");
}

} // namespace
