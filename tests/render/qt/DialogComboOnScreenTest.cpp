// The dialog combo on screen: its look-up button is drawn at the right edge of the edit, on a
// page and over a grid cell, sunken while the mouse holds it and greyed with the control; the
// edit's text never runs under it.
#include "QtRenderFixture.h"

#include "platform/dataaware/DataCombo.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

namespace {

const char* DialogComboText = R"FORM(
frmDialogCombo : TForm {
    Caption = "对话组合框"
    ClientWidth = 420
    ClientHeight = 220
    Font.Name = "宋体"
    Font.Height = -12
    dsDocs : TDataSource { }
    edRoom : TDataComboDlg { Left = 10 Top = 10 Width = 160 Height = 21 DataSource = dsDocs DataField = "TA010" TabOrder = 0 }
    edPlain : TDBEdit { Left = 200 Top = 10 Width = 160 Height = 21 DataSource = dsDocs DataField = "TA010" TabOrder = 1 }
    gdDocs : TDataGrid { Left = 10 Top = 50 Width = 400 Height = 160 DataSource = dsDocs TabOrder = 2 }
    cboRoomG : TDataComboDlg { Visible = False }
}
)FORM";

/// The form over three documents; TA010 (20 bytes) is shown through cboRoomG in the grid.
TForm* NewDialogComboForm() {
    auto* form = NewObject<TForm>(nullptr);
    auto* docs = new TClientDataSet(form);
    docs->FieldDefs()->Add("TA001", ftString, 4);
    docs->FieldDefs()->Add("TA010", ftString, 20);
    docs->CreateDataSet();
    for (const char* room : {"一号洁净室", "二号洁净室", "三号洁净室"}) {
        docs->Append();
        docs->FieldByName("TA001")->SetAsString("CL01");
        docs->FieldByName("TA010")->SetAsString(room);
        docs->Post();
    }
    docs->First();
    docs->ControlType()->Add("TA010;CustomEdit;cboRoomG");
    ReadFormText(*form, DialogComboText, "DialogCombo.form");
    dynamic_cast<TDataSource*>(form->FindComponent("dsDocs"))->SetDataSet(docs);
    return form;
}

class DialogComboOnScreen : public QtRenderTest {
protected:
    void SetUp() override {
        QtRenderTest::SetUp();
        form = NewDialogComboForm();
        room = dynamic_cast<TDataComboDlg*>(form->FindComponent("edRoom"));
        plain = dynamic_cast<TDBEdit*>(form->FindComponent("edPlain"));
        grid = dynamic_cast<TDataGrid*>(form->FindComponent("gdDocs"));
        cellEditor = dynamic_cast<TDataComboDlg*>(form->FindComponent("cboRoomG"));
        form->Show();
        Settle();
    }
    void TearDown() override {
        form->Free();
        QtRenderTest::TearDown();
    }

    QImage Picture(TControl* control) {
        Settle();
        TQtControlView* view = ViewOf(control);
        return view ? view->grab().toImage() : QImage();
    }
    /// The part of a control's picture where its button stands.
    static QImage ButtonPart(const QImage& picture, const TDataComboDlg& combo) {
        const TRect button = combo.ButtonRect();
        return picture.copy(button.Left, button.Top, button.Width(), button.Height());
    }
    /// Pixels of a picture's part that differ from `colour`.
    static int PixelsOtherThan(const QImage& part, QRgb colour) {
        int count = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                count += part.pixel(x, y) != colour;
        return count;
    }
    /// The darkest pixel of the button's middle, where its dots stand.
    static int DarkestInMiddle(const QImage& button) {
        int darkest = 255;
        for (int y = button.height() / 2 - 2; y <= button.height() / 2 + 2; ++y)
            for (int x = 3; x < button.width() - 3; ++x)
                darkest = std::min(darkest, qGray(button.pixel(x, y)));
        return darkest;
    }
    /// Checks what a person sees of a dialog combo: a button face at the right edge with dark
    /// dots, where an edit of the same field shows only its background.
    void ExpectButtonShown(TDataComboDlg* combo, const QImage& picture) {
        ASSERT_FALSE(picture.isNull()) << combo->Name() << " has no view";
        const QImage button = ButtonPart(picture, *combo);
        const QRgb background = picture.pixel(picture.width() / 2, picture.height() / 2);
        EXPECT_GT(PixelsOtherThan(button, background), button.width() * button.height() / 2)
            << combo->Name() << ": the button's face is not the edit's background";
        EXPECT_LT(DarkestInMiddle(button), 100) << combo->Name() << ": the dots show";
    }

    TForm* form = nullptr;
    TDataComboDlg* room = nullptr;
    TDBEdit* plain = nullptr;
    TDataGrid* grid = nullptr;
    TDataComboDlg* cellEditor = nullptr;
};

TEST_F(DialogComboOnScreen, TheButtonStandsAtTheRightEdgeAndTheTextStaysLeftOfIt) {
    const QImage shown = Picture(room);
    ExpectButtonShown(room, shown);
    // The plain edit of the same field, beside it, has no button there.
    const QImage edit = Picture(plain);
    const QImage editEdge = ButtonPart(edit, *room);
    EXPECT_LT(PixelsOtherThan(editEdge, edit.pixel(edit.width() / 2, edit.height() / 2)),
              editEdge.width() * editEdge.height() / 3);

    // A text far longer than the edit: the button looks as it did with the short one.
    room->SetText("一号洁净室一号洁净室一号洁净室一号洁净室一号洁净室一号洁净室");
    const QImage longText = Picture(room);
    EXPECT_EQ(ButtonPart(longText, *room), ButtonPart(shown, *room));
    EXPECT_NE(longText, shown) << "the text itself is drawn";
    Screenshot(form, "DialogComboOnAPage");

    // Without its button the control is an edit: the text runs to the edge.
    const TRect edge = room->ButtonRect();
    room->SetShowButton(false);
    EXPECT_NE(Picture(room).copy(edge.Left, edge.Top, edge.Width(), edge.Height()),
              ButtonPart(longText, *room));
}

TEST_F(DialogComboOnScreen, TheButtonIsSunkenWhileHeldAndGreyedWithTheControl) {
    const QImage up = ButtonPart(Picture(room), *room);
    TQtControlView* view = ViewOf(room);
    ASSERT_NE(view, nullptr);
    const TRect button = room->ButtonRect();
    const QPoint onButton(button.Left + button.Width() / 2, button.Top + button.Height() / 2);
    int asked = 0;
    QImage whileHeld;
    room->OnCustomDlg = [&](TObject*) {
        ++asked;
        whileHeld = ButtonPart(view->grab().toImage(), *room);
    };
    QTest::mousePress(view, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(asked, 1) << "the press asks for the look-up";
    EXPECT_TRUE(room->ButtonDown());
    EXPECT_NE(whileHeld, up);
    EXPECT_EQ(ButtonPart(Picture(room), *room), whileHeld) << "still held, still sunken";
    QTest::mouseRelease(view, Qt::LeftButton, {}, onButton);
    EXPECT_FALSE(room->ButtonDown());
    EXPECT_EQ(ButtonPart(Picture(room), *room), up);

    room->SetEnabled(false);
    const QImage disabled = ButtonPart(Picture(room), *room);
    EXPECT_NE(disabled, up);
    EXPECT_GT(DarkestInMiddle(disabled), 100) << "the dots are grey";
    QTest::mouseClick(view, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(asked, 1) << "a disabled control asks nothing";
    EXPECT_FALSE(room->ButtonDown());
}

// The look-up is a modal window that takes the mouse's release; the button must not stay
// sunken once it is closed.
TEST_F(DialogComboOnScreen, AButtonWhoseLookUpTookTheReleaseComesUpAgain) {
    const QImage up = ButtonPart(Picture(room), *room);
    TQtControlView* view = ViewOf(room);
    ASSERT_NE(view, nullptr);
    room->OnCustomDlg = [&](TObject*) {
        Later([&] {
            auto* dialog = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseRelease(WindowOf(dialog), Qt::LeftButton, {}, QPoint(5, 5));
            Click(dynamic_cast<TControl*>(dialog->FindComponent("OK")));
        });
        ShowMessage("选择洁净室");
    };
    const TRect button = room->ButtonRect();
    QTest::mousePress(view, Qt::LeftButton, {},
                      QPoint(button.Left + button.Width() / 2, button.Top + button.Height() / 2));
    EXPECT_FALSE(room->ButtonDown());
    EXPECT_EQ(ButtonPart(Picture(room), *room), up);
}

// Typed through the window as a keyboard layout types Chinese: the first character shows the
// dialog combo over the cell, ten fill the 20-byte field, an eleventh is refused.
TEST_F(DialogComboOnScreen, OverAGridCellTheButtonShowsAndTheTextStaysLeftOfIt) {
    auto type = [this](const QString& character) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
        QApplication::sendEvent(WindowOf(form), &press);
    };
    form->SetActiveControl(grid);
    grid->SetSelectedField(grid->DataSet()->FieldByName("TA010"));
    type("洁");
    ASSERT_EQ(grid->ShownCellControl(), cellEditor);
    ASSERT_EQ(cellEditor->Text(), "洁");
    const QImage shown = Picture(cellEditor);
    ASSERT_EQ(shown.height(), grid->CellRect(grid->Col(), grid->Row()).Height());
    ExpectButtonShown(cellEditor, shown);

    for (int i = 0; i < 10; ++i)
        type("洁");
    EXPECT_EQ(cellEditor->Text(), "洁洁洁洁洁洁洁洁洁洁") << "ten fit, the eleventh is refused";
    const QImage longer = Picture(cellEditor);
    EXPECT_NE(longer, shown);
    EXPECT_EQ(ButtonPart(longer, *cellEditor), ButtonPart(shown, *cellEditor));
    Screenshot(form, "DialogComboOverAGridCell");
    QTest::keyClick(WindowOf(form), Qt::Key_Escape);
}

} // namespace
