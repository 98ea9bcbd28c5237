/*
 * Exercises a TClientDataSet holding three items A, B and C, covering event order, navigation,
 * insert, edit, post and cancel rules, bookmarks, locate and lookup, calculated fields, data
 * sources and links, and designing from a form file. The fixture fills the dataset before
 * attaching a TEventRecorder, so each test sees only the events of its own calls. Each Take hands
 * back the events raised since the previous Take. Compile-time checks keep view positions, stored
 * indexes, bookmarks and plain ints from converting into, or comparing with, one another.
 */
#include "platform/datasets/DB.h"

#include "platform/components/FormFile.h"

#include "DataSetTestSupport.h"

#include <gtest/gtest.h>

#include <type_traits>

using Strings = std::vector<std::string>;

namespace {

/// Three items A, B, C; events recorded from then on.
class DataSetTest : public ::testing::Test {
protected:
    // Items go in as CODE, QTY and PRICE; the recorder comes last so the appends and First are not
    // recorded.
    void SetUp() override {
        items = MakeItemsDataSet();
        AppendItem(*items, "A", 1, 1.5);
        AppendItem(*items, "B", 2, 2.5);
        AppendItem(*items, "C", 3, 3.5);
        items->First();
        recorder = std::make_unique<TEventRecorder>(*items);
    }
    std::string Code() { return items->FieldByName("CODE")->AsString(); }

    std::unique_ptr<TClientDataSet> items;
    std::unique_ptr<TEventRecorder> recorder;
};

} // namespace

TEST_F(DataSetTest, OperationsRaiseTheirEventsInTheClassicOrder) {
    items->Next();
    EXPECT_EQ(recorder->Take(), (Strings{"BeforeScroll", "AfterScroll"}));

    items->Edit();
    EXPECT_EQ(items->State(), dsEdit);
    items->FieldByName("QTY")->SetAsInteger(20);
    items->Post();
    EXPECT_EQ(recorder->Take(), (Strings{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));

    // Insert scrolls to the new record, so a scroll pair wraps OnNewRecord and AfterInsert.
    items->Insert();
    EXPECT_EQ(recorder->Take(), (Strings{"BeforeInsert", "BeforeScroll", "OnNewRecord",
                                         "AfterInsert", "AfterScroll"}));
    items->Cancel();
    EXPECT_EQ(recorder->Take(), (Strings{"BeforeCancel", "AfterCancel"}));

    // Delete also scrolls, which adds a scroll pair around AfterDelete.
    items->Delete();
    EXPECT_EQ(recorder->Take(),
              (Strings{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));

    // The data is taken before Close so SetData can reopen with the same rows; opening lands on a
    // record and so ends with AfterScroll.
    Variant data = items->Data();
    items->Close();
    EXPECT_EQ(recorder->Take(), (Strings{"BeforeClose", "AfterClose"}));
    items->SetData(data);
    EXPECT_EQ(recorder->Take(), (Strings{"BeforeOpen", "AfterOpen", "AfterScroll"}));
}

TEST_F(DataSetTest, NavigationKeepsBofAndEofAndMovesOnlyAsFarAsThereAreRecords) {
    EXPECT_TRUE(items->Bof());
    EXPECT_FALSE(items->Eof());
    // From A, asking for five moves stops at C after two, and MoveBy returns the two it moved;
    // reaching the end sets Eof.
    EXPECT_EQ(items->MoveBy(5), 2);
    EXPECT_EQ(Code(), "C");
    EXPECT_TRUE(items->Eof());
    EXPECT_EQ(items->RecNo(), 3);
    items->Next(); // at the end: nothing moves, the scroll events still run
    EXPECT_EQ(recorder->Take(),
              (Strings{"BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll"}));
    // Moving back one clears Eof and returns -1.
    EXPECT_EQ(items->MoveBy(-1), -1);
    EXPECT_FALSE(items->Eof());
    items->SetRecNo(1);
    EXPECT_EQ(Code(), "A");
    // Prior on the first record sets Bof.
    items->Prior();
    EXPECT_TRUE(items->Bof());
    items->Last();
    EXPECT_EQ(Code(), "C");
    EXPECT_EQ(items->RecordCount(), 3);
}

TEST_F(DataSetTest, ARaisingOnNewRecordReturnsToBrowse) {
    // The failing handler undoes the append: the dataset is back in browse with three records,
    // still on A.
    items->OnNewRecord = [](TDataSet*) { throw EDatabaseError("no new rows today"); };
    EXPECT_THROW(items->Append(), EDatabaseError);
    EXPECT_EQ(items->State(), dsBrowse);
    EXPECT_EQ(items->RecordCount(), 3);
    EXPECT_EQ(Code(), "A");
}

TEST_F(DataSetTest, ARaisingBeforePostKeepsTheRecordInEdit) {
    // Abort raises EAbort from BeforePost, so the post fails but the record stays in edit with 99;
    // Cancel then restores A's stored 1.
    items->BeforePost = [](TDataSet*) { Abort(); };
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(99);
    EXPECT_THROW(items->Post(), EAbort);
    EXPECT_EQ(items->State(), dsEdit);
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 99);
    items->Cancel();
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 1);
}

// A view position, a stored index and a bookmark do not mix: none converts to another, to or
// from a plain number, or compares with another.
template <class A, class B>
concept Comparable = requires(A a, B b) {
    // The requires-expression only checks that these compile, so the concept holds when both ==
    // and < exist for the pair.
    a == b;
    a < b;
};
// Each static_assert fails the build if an implicit conversion or construction between these index
// types appears.
static_assert(!std::is_convertible_v<TViewPosition, TStoredIndex> &&
              !std::is_convertible_v<TStoredIndex, TViewPosition>);
static_assert(!std::is_convertible_v<int, TViewPosition> &&
              !std::is_convertible_v<int, TStoredIndex>);
static_assert(!std::is_convertible_v<TViewPosition, int> &&
              !std::is_convertible_v<TStoredIndex, int>);
static_assert(!std::is_constructible_v<TViewPosition, TBookmark> &&
              !std::is_constructible_v<TStoredIndex, TBookmark> &&
              !std::is_constructible_v<TBookmark, TStoredIndex>);
static_assert(Comparable<TViewPosition, TViewPosition> && Comparable<TStoredIndex, TStoredIndex>);
static_assert(!Comparable<TViewPosition, TStoredIndex> && !Comparable<TViewPosition, int>);
// SetActivePosition accepts a view position only; calling it with a stored index or an int must
// not compile.
static_assert(
    !std::is_invocable_v<decltype(&TDataSet::SetActivePosition), TDataSet&, TStoredIndex> &&
    !std::is_invocable_v<decltype(&TDataSet::SetActivePosition), TDataSet&, int>);
// -7 compares equal to TViewPosition::None(), and a default TStoredIndex is none.
static_assert(TViewPosition(-7) == TViewPosition::None() && TStoredIndex().IsNone());

TEST_F(DataSetTest, WhileInsertingTheRowsAfterTheNewOneSitOnePlaceLaterInTheView) {
    items->Last();
    TBookmark c = items->GetBookmark();
    items->First();
    items->Next(); // B
    items->Insert();
    items->FieldByName("CODE")->SetAsString("AB");
    EXPECT_EQ(items->ViewCount(), 4);
    // The new row takes B's view position 1 while A stays at 0, and B and C move to 2 and 3.
    EXPECT_EQ(items->CurrentPosition(), TViewPosition(1));
    Strings painted;
    // Painting sets the active position to each view row in turn and reads CODE there.
    for (int row = 0; row < items->ViewCount(); ++row) {
        items->SetActivePosition(TViewPosition(row));
        painted.push_back(Code());
    }
    // The active position is set back to the current one so that following field reads refer to
    // the inserted record again.
    items->SetActivePosition(items->CurrentPosition());
    EXPECT_EQ(painted, (Strings{"A", "AB", "B", "C"}));
    items->SetActivePosition(TViewPosition(3));
    // C, bookmarked before the insert, is found at view position 3.
    EXPECT_TRUE(items->ActiveBookmark() == c);
    items->SetActivePosition(TViewPosition(1));
    EXPECT_FALSE(items->ActiveBookmark()) << "the new record is not stored yet";
    items->SetActivePosition(items->CurrentPosition());
    items->Post();
    // After posting, AB is stored as the second record.
    EXPECT_EQ(items->RecNo(), 2);
    EXPECT_EQ(Code(), "AB");
    items->Last();
    items->Insert();
    items->Cancel(); // back on the record the new one would have gone before
    EXPECT_EQ(Code(), "C");
}

TEST_F(DataSetTest, InsertPutsTheNewRecordBeforeTheCurrentOneAndAppendAtTheEnd) {
    items->Next(); // B
    items->Insert();
    // An inserted record that has not been posted has no record number, so RecNo reads -1.
    EXPECT_EQ(items->RecNo(), -1);
    EXPECT_EQ(items->UpdateStatus(), usInserted);
    items->FieldByName("CODE")->SetAsString("AB");
    items->Post();
    EXPECT_EQ(Code(), "AB");
    // Append adds at the end whatever the current position, so Z follows C.
    AppendItem(*items, "Z", 9);
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "AB", "B", "C", "Z"}));
}

TEST_F(DataSetTest, CheckBrowseModePostsAModifiedRecordAndCancelsAnUntouchedOne) {
    items->OnNewRecord = [](TDataSet* dataSet) { dataSet->FieldByName("QTY")->SetAsInteger(7); };
    items->Append();
    EXPECT_FALSE(items->Modified()); // defaults of OnNewRecord are no modification
    // An untouched appended record is cancelled here, leaving three records.
    items->CheckBrowseMode();
    EXPECT_EQ(items->RecordCount(), 3);

    items->Append();
    items->FieldByName("CODE")->SetAsString("D");
    EXPECT_TRUE(items->Modified());
    items->Next(); // navigation posts it
    EXPECT_EQ(items->RecordCount(), 4);
    // The QTY of 7 set in OnNewRecord was posted together with D.
    EXPECT_EQ(items->Lookup("CODE", "D", "QTY").AsInteger(), 7);
}

TEST_F(DataSetTest, EditOfAnEmptyDataSetInserts) {
    auto empty = MakeItemsDataSet();
    // With no records there is nothing to edit, so Edit starts an insert.
    empty->Edit();
    EXPECT_EQ(empty->State(), dsInsert);
}

TEST_F(DataSetTest, PostRefusesAMissingRequiredValueUnlessConstraintsAreDisabled) {
    items->Append();
    items->FieldByName("QTY")->SetAsInteger(4);
    try {
        // The appended record has no CODE, so Post raises an error naming that field and the
        // record stays in insert.
        items->Post();
        FAIL() << "a null CODE was posted";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("CODE"), std::string::npos) << error.what();
    }
    EXPECT_EQ(items->State(), dsInsert);
    // With constraints disabled the same record posts, making four.
    items->DisableConstraints();
    items->Post();
    items->EnableConstraints();
    EXPECT_EQ(items->RecordCount(), 4);
}

TEST_F(DataSetTest, ChangingAFieldOutsideEditIsRefused) {
    // In browse state any assignment raises; a read-only field also refuses in edit, so QTY keeps
    // A's 1.
    EXPECT_THROW(items->FieldByName("QTY")->SetAsInteger(5), EDatabaseError);
    items->FieldByName("QTY")->SetReadOnly(true);
    items->Edit();
    EXPECT_THROW(items->FieldByName("QTY")->SetAsInteger(5), EDatabaseError);
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 1);
}

TEST_F(DataSetTest, BookmarksLocateAndLookup) {
    items->Next();
    TBookmark atB = items->GetBookmark();
    items->Last();
    TBookmark atC = items->GetBookmark();
    EXPECT_TRUE(items->BookmarkValid(atB));
    items->GotoBookmark(atB);
    EXPECT_EQ(Code(), "B");
    // CompareBookmarks is negative when the first bookmark is earlier, positive when it is later,
    // and zero for the same record.
    EXPECT_LT(items->CompareBookmarks(atB, atC), 0);
    EXPECT_GT(items->CompareBookmarks(atC, atB), 0);
    EXPECT_EQ(items->CompareBookmarks(atB, items->Bookmark()), 0);

    // The values in the array match the listed fields in order.
    EXPECT_TRUE(items->Locate("QTY;CODE", VarArrayOf({3, "C"})));
    EXPECT_EQ(Code(), "C");
    EXPECT_FALSE(items->Locate("CODE", "x"));
    EXPECT_EQ(Code(), "C"); // a failed locate stays
    // Case-insensitive 'a' matches A; below, the partial key 'Be' matches Beta, the only CODE
    // beginning with it.
    EXPECT_TRUE(items->Locate("CODE", "a", TLocateOptions{loCaseInsensitive}));
    EXPECT_EQ(Code(), "A");
    AppendItem(*items, "Beta", 5);
    items->First();
    EXPECT_TRUE(items->Locate("CODE", "Be", TLocateOptions{loPartialKey}));
    EXPECT_EQ(Code(), "Beta");

    // With two result fields Lookup returns an array in the listed order; a miss gives null, and
    // neither call moves off Beta.
    Variant found = items->Lookup("CODE", "B", "QTY;PRICE");
    EXPECT_EQ(found[0].AsInteger(), 2);
    EXPECT_DOUBLE_EQ(found[1].AsFloat(), 2.5);
    EXPECT_TRUE(items->Lookup("CODE", "none", "QTY").IsNull());
    EXPECT_EQ(Code(), "Beta");
    // Two key fields with one value raise an error.
    EXPECT_THROW(items->Locate("QTY;CODE", "only one"), EDatabaseError);

    items->Delete();
    // No bookmark 9999 exists, so it is invalid and going to it raises.
    EXPECT_FALSE(items->BookmarkValid(TBookmark{9999}));
    EXPECT_THROW(items->GotoBookmark(TBookmark{9999}), EDatabaseError);
}

TEST_F(DataSetTest, CalculatedFieldsAreComputedPerRecordAndCannotBeAssigned) {
    // The dataset is closed so persistent fields can be attached before CreateDataSet: one per
    // field def, typed from it, plus the calculated TOTAL.
    items->Close();
    // Persistent fields: the data fields and one calculated field.
    for (const char* name : {"CODE", "QTY", "PRICE"}) {
        TField* field = CreateFieldOfType(items->FieldDefs()->Find(name)->DataType(), items.get());
        field->SetFieldName(name);
        field->SetDataSet(items.get());
    }
    auto* total = new TFloatField(items.get());
    total->SetFieldName("TOTAL");
    total->SetFieldKind(fkCalculated);
    total->SetDataSet(items.get());
    int calculations = 0;
    // OnCalcFields writes QTY times PRICE into TOTAL, and `calculations` counts its runs.
    items->OnCalcFields = [&](TDataSet* dataSet) {
        ++calculations;
        dataSet->FieldByName("TOTAL")->SetAsFloat(dataSet->FieldByName("QTY")->AsFloat() *
                                                  dataSet->FieldByName("PRICE")->AsFloat());
    };
    items->CreateDataSet();
    AppendItem(*items, "A", 2, 1.5);
    AppendItem(*items, "B", 4, 0.5);
    items->First();
    // A gives 2 × 1.5 = 3.0; B below gives 4 × 0.5 = 2.0, and with QTY edited to 10 it gives 10 ×
    // 0.5 = 5.0.
    EXPECT_DOUBLE_EQ(total->AsFloat(), 3.0);
    EXPECT_DOUBLE_EQ(total->AsFloat(), 3.0);
    EXPECT_EQ(calculations, 1); // cached for the record
    items->Next();
    EXPECT_DOUBLE_EQ(total->AsFloat(), 2.0);
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(10);
    EXPECT_DOUBLE_EQ(total->AsFloat(), 5.0); // follows the edit
    // Assigning the calculated field outside its handler raises.
    EXPECT_THROW(total->SetAsFloat(1), EDatabaseError);
    items->Cancel();
}

TEST_F(DataSetTest, DataSourceAndLinksHearStateDataAndFieldChanges) {
    TDataSource source(nullptr);
    Strings heard;
    source.OnStateChange = [&](TObject*) {
        heard.push_back("state " + TypeInfoOf(dsBrowse).NameOf(source.State()));
    };
    source.OnDataChange = [&](TObject*, TField* field) {
        heard.push_back(field ? "field " + field->FieldName() : "data");
    };
    // Attaching a dataset reports its browse state and a whole-record change, with a null field.
    source.SetDataSet(items.get());
    EXPECT_EQ(heard, (Strings{"state dsBrowse", "data"}));
    heard.clear();

    TFieldDataLink link;
    Strings linkHeard;
    link.OnDataChange = [&](TObject*) {
        linkHeard.push_back(link.Field() ? "show " + link.Field()->AsString() : "show nothing");
    };
    link.OnEditingChange = [&](TObject*) {
        linkHeard.push_back(link.Editing() ? "editing" : "browsing");
    };
    // When the dataset posts, the link writes its input through OnUpdateData.
    link.OnUpdateData = [&](TObject*) { link.Field()->SetAsString("typed"); };
    // Attaching with CODE set finds the field and shows A at once.
    link.SetFieldName("CODE");
    link.SetDataSource(&source);
    ASSERT_NE(link.Field(), nullptr);
    EXPECT_EQ(linkHeard, (Strings{"show A"}));
    linkHeard.clear();

    EXPECT_TRUE(link.Edit()); // AutoEdit puts the dataset into edit
    // Modified marks the link's input as changed, so the Post below calls OnUpdateData first.
    link.Modified();
    items->Post(); // the link writes its input first
    EXPECT_EQ(items->FieldByName("CODE")->AsString(), "typed");
    // The source hears the link's write to CODE between entering edit and the post's return to
    // browse.
    EXPECT_EQ(heard, (Strings{"state dsEdit", "data", "field CODE", "state dsBrowse", "data"}));
    // While the link writes its input it is not told to show the field again.
    EXPECT_EQ(linkHeard, (Strings{"editing", "show A", "browsing", "show typed"}));

    heard.clear();
    // Disabling the source deactivates the link and reports dsInactive.
    source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(heard, (Strings{"state dsInactive"}));
    source.SetEnabled(true);
    link.SetDataSource(nullptr);
}

TEST_F(DataSetTest, DisabledControlsHearOneChangeWhenEnabledAgain) {
    TDataSource source(nullptr);
    int changes = 0;
    int states = 0;
    source.OnDataChange = [&](TObject*, TField*) { ++changes; };
    source.OnStateChange = [&](TObject*) { ++states; };
    source.SetDataSet(items.get());
    // The counters are cleared after attaching, which already raised a state change and a data
    // change.
    changes = states = 0;
    items->DisableControls();
    items->Next();
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(11);
    items->Post();
    items->Last();
    EXPECT_EQ(changes + states, 0);
    // Eight events: a scroll pair each for Next and Last, and before/after pairs for Edit and
    // Post.
    EXPECT_EQ(recorder->Take().size(), 8u); // dataset events still run
    items->EnableControls();
    // Enabling again sends one data change for all the suppressed work.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(states, 0); // same state as when disabled
}

TEST_F(DataSetTest, AGridLinkReadsTheRowsOfItsWindow) {
    TDataSource source(nullptr);
    source.SetDataSet(items.get());
    TDataLink grid;
    // The grid link keeps a window of two records.
    grid.SetBufferCount(2);
    grid.SetDataSource(&source);
    EXPECT_EQ(grid.RecordCount(), 2);
    items->Last();
    EXPECT_EQ(grid.ActiveRecord(), 1); // the window followed the current record to B, C
    // SetActiveRecord moves the dataset's active record to that window row, so field reads follow
    // it.
    grid.SetActiveRecord(0);
    EXPECT_EQ(Code(), "B");
    grid.SetActiveRecord(1);
    EXPECT_EQ(Code(), "C");
    items->Insert(); // the new row shows in the window, before C
    EXPECT_EQ(grid.RecordCount(), 2);
    grid.SetActiveRecord(0);
    EXPECT_EQ(Code(), "B");
    grid.SetActiveRecord(1);
    // The new row's CODE is still empty, so it reads as an empty string.
    EXPECT_EQ(Code(), "");
    items->Cancel();
}

TEST_F(DataSetTest, FieldsCanBeParkedAndMovedByName) {
    // FieldByName ignores case and finds QTY at index 1; SetIndex then moves it first.
    TField* qty = items->FieldByName("qty");
    EXPECT_EQ(qty->Index(), 1);
    qty->SetIndex(0);
    EXPECT_EQ(items->Fields()[0], qty);
    // FindField returns null for an unknown name, while FieldByName raises.
    EXPECT_EQ(items->FindField("missing"), nullptr);
    EXPECT_THROW(items->FieldByName("missing"), EDatabaseError);
    EXPECT_FALSE(GetMethodProp(items.get(), "OnCalcFields").Assigned());
    // AfterScroll has a handler and OnCalcFields has none; clearing AfterScroll through
    // SetMethodProp silences its event until the saved method is put back.
    TMethod saved = GetMethodProp(items.get(), "AfterScroll");
    EXPECT_TRUE(saved.Assigned());
    SetMethodProp(items.get(), "AfterScroll", TMethod{});
    items->Next();
    EXPECT_TRUE(recorder->Take().size() == 1); // BeforeScroll only
    SetMethodProp(items.get(), "AfterScroll", saved);
    items->Next();
    EXPECT_EQ(recorder->Take(), (Strings{"BeforeScroll", "AfterScroll"}));
}

TEST(DataSetFormTest, AFormFileDesignsDataSetsFieldsAndDataSources) {
    TComponent module(nullptr);
    // Reading the form text creates each component by class with its name and properties, and
    // DataSet = cdsItems is resolved to the dataset component.
    ReadFormText(module, R"FORM(
        dmItems : TComponent {
            cdsItems : TClientDataSet {
                FieldDefs = [ { Name = "CODE" DataType = ftString Size = 10 }
                              { Name = "QTY" DataType = ftInteger } ]
                IndexFieldNames = "QTY"
                cdsItemsCODE : TStringField { FieldName = "CODE" Size = 10 DisplayLabel = "编号" }
                cdsItemsQTY : TIntegerField { FieldName = "QTY" DisplayFormat = "#,##0" }
            }
            dsItems : TDataSource { DataSet = cdsItems AutoEdit = False }
        })FORM",
                 "items.form");
    auto* items = dynamic_cast<TClientDataSet*>(module.FindComponent("cdsItems"));
    auto* source = dynamic_cast<TDataSource*>(module.FindComponent("dsItems"));
    ASSERT_TRUE(items && source);
    EXPECT_EQ(source->DataSet(), items);
    EXPECT_FALSE(source->AutoEdit());
    // CreateDataSet uses the designed fields, so FieldByName returns the form's cdsItemsCODE
    // component.
    items->CreateDataSet();
    EXPECT_EQ(items->FieldByName("CODE"), module.FindComponent("cdsItemsCODE"));
    EXPECT_EQ(items->FieldByName("CODE")->DisplayLabel(), "编号");
    for (auto [code, qty] : {std::pair{"B", 1200}, std::pair{"A", 5}}) {
        items->Append();
        items->FieldByName("CODE")->SetAsString(code);
        items->FieldByName("QTY")->SetAsInteger(qty);
        items->Post();
    }
    // IndexFieldNames = "QTY" orders rows by QTY, so A (5) comes before B (1200) even though it
    // was appended second.
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "B"}));
    items->Last();
    // Last is B, and DisplayFormat "#,##0" shows 1200 as 1,200.
    EXPECT_EQ(items->FieldByName("QTY")->DisplayText(), "1,200");
}
