/*
 * Tests the client dataset: its change log and how that log is undone or merged, indexes and
 * bookmarks, cloned cursors sharing one set of records, nested detail datasets held in a master
 * field, packet fetching and the reconciling of failed updates. Local datasets are filled from
 * ItemsPacket, whose rows follow the CODE, QTY, PRICE layout of ItemsLayout. TFakeServer answers
 * through a dispatch table: AS_GetRecords hands out its rows in packets and remembers how far it
 * got, and AS_ApplyUpdates records each delta and answers through the replaceable Apply.
 * DeltaRowsOf turns a delta packet back into rows, so tests can check status, old values and new
 * values.
 */
#include "platform/datasets/DBClient.h"

#include "platform/rtl/Dispatch.h"

#include "DataSetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using Strings = std::vector<std::string>;

namespace {

TPacketLayout ItemsLayout() {
    // CODE is a required key string of size 10; QTY and PRICE carry no attributes.
    return {{"CODE", ftString, 10, 0, pfaRequired | pfaKey, {}},
            {"QTY", ftInteger, 0, 0, 0, {}},
            {"PRICE", ftFloat, 0, 0, 0, {}}};
}

Variant ItemRow(const std::string& code, int qty, double price) {
    return VarArrayOf({code, qty, price});
}

/// A packet of items A 1, B 2, C 3 ... (count of them).
Variant ItemsPacket(int count) {
    std::vector<Variant> rows;
    // Row i holds code 'A'+i, QTY i+1 and PRICE i+0.5, so a count of 3 gives A 1 0.5, B 2 1.5 and
    // C 3 2.5.
    for (int i = 0; i < count; ++i)
        rows.push_back(ItemRow(std::string(1, static_cast<char>('A' + i)), i + 1, i + 0.5));
    return MakeDataPacket(LayoutToVariant(ItemsLayout()), VarArrayOf(rows));
}

/// An application server answering from a list of rows and recording the deltas it gets;
/// `Apply` decides what an apply answers.
struct TFakeServer {
    // Every row the server can deliver, taken from a packet of rowCount items.
    Variant Rows;
    // How many rows AS_GetRecords has handed out so far; each packet continues from here.
    int Delivered = 0;
    int Requests = 0;
    // Each delta passed to AS_ApplyUpdates, in the order the deltas came.
    std::vector<Variant> Deltas;
    // The default answer to an apply: zero errors and an empty error list.
    std::function<Variant(const Variant& delta, int maxErrors, Variant& errorCount)> Apply =
        [](const Variant&, int, Variant& errorCount) {
            errorCount = 0;
            return VarArrayOf(std::vector<Variant>{});
        };
    Variant Object;

    explicit TFakeServer(int rowCount) {
        Rows = PacketRows(ItemsPacket(rowCount));
        auto table = std::make_shared<DispatchTable>();
        // args[1] is the count asked for, args[2] returns the count sent, and args[3] holds the
        // options. A negative count means all remaining rows. With 5 rows and a count of 2,
        // successive calls send A B, then C D, then E, then nothing.
        table->AddMethod("AS_GetRecords", [this](DispatchArgs& args) {
            ++Requests;
            int count = args[1].AsInteger();
            int options = args[3].AsInteger();
            // grReset starts again from the first row.
            if (options & grReset)
                Delivered = 0;
            const auto& all = Rows.Array().Items();
            std::vector<Variant> packet;
            while (Delivered < static_cast<int>(all.size()) &&
                   (count < 0 || static_cast<int>(packet.size()) < count))
                packet.push_back(all[static_cast<std::size_t>(Delivered++)]);
            args[2] = static_cast<int>(packet.size());
            // Field metadata goes out only when the options ask for it.
            Variant metadata = (options & grMetaData) ? LayoutToVariant(ItemsLayout()) : Variant();
            return MakeDataPacket(metadata, VarArrayOf(packet));
        });
        table->AddMethod("AS_ApplyUpdates", [this](DispatchArgs& args) {
            Deltas.push_back(args[1]);
            // args[2] is the maximum error count, and args[3] receives the number of errors.
            return Apply(args[1], args[2].AsInteger(), args[3]);
        });
        Object = Variant(DispatchPtr(table));
    }
};

std::unique_ptr<TClientDataSet> LoadedItems(int count = 3) {
    auto dataSet = std::make_unique<TClientDataSet>(nullptr);
    dataSet->SetData(ItemsPacket(count));
    return dataSet;
}

std::vector<TDeltaRow> DeltaRowsOf(const Variant& delta) {
    std::vector<TDeltaRow> rows;
    // A delta is a packet whose rows item holds one entry per changed record.
    for (const Variant& row : PacketItems(PacketRows(delta), "rows"))
        rows.push_back(DeltaRowFromVariant(row));
    return rows;
}

} // namespace

// ---- the change log ----------------------------------------------------------------------------

TEST(ClientDataSetTest, TheLogKeepsTheOperationTheValuesAsReadAndTheNewValues) {
    auto items = LoadedItems();
    EXPECT_EQ(items->ChangeCount(), 0);
    // B's QTY goes from 2 to 20, while OldValue still gives the value as read.
    items->Locate("CODE", "B");
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(20);
    items->Post();
    EXPECT_EQ(items->UpdateStatus(), usModified);
    EXPECT_EQ(items->FieldByName("QTY")->OldValue().AsInteger(), 2);
    // Last moves to C, which is deleted before D is appended, so three records carry one change
    // each.
    items->Last();
    items->Delete();
    AppendItem(*items, "D", 4, 4.5);
    EXPECT_EQ(items->UpdateStatus(), usInserted);
    EXPECT_EQ(items->ChangeCount(), 3);

    std::vector<TDeltaRow> delta = DeltaRowsOf(items->Delta());
    ASSERT_EQ(delta.size(), 3u); // in the order of the changes
    EXPECT_EQ(delta[0].Status, dlModified);
    EXPECT_EQ(delta[0].OldValues[0].AsString(), "B");
    EXPECT_EQ(delta[0].OldValues[1].AsInteger(), 2);
    // A field the edit left alone has an empty new value.
    EXPECT_TRUE(delta[0].NewValues[0].IsEmpty()); // unchanged
    EXPECT_EQ(delta[0].NewValues[1].AsInteger(), 20);
    EXPECT_EQ(delta[1].Status, dlDeleted);
    EXPECT_EQ(delta[1].OldValues[0].AsString(), "C");
    EXPECT_EQ(delta[2].Status, dlInserted);
    // An inserted row has no values as read.
    EXPECT_TRUE(delta[2].OldValues.IsEmpty());
    EXPECT_EQ(delta[2].NewValues[0].AsString(), "D");
}

TEST(ClientDataSetTest, CancelUpdatesRevertRecordAndMergeChangeLog) {
    auto items = LoadedItems();
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(10);
    items->Post();
    items->Next();
    // Next moves to B, which is the record deleted.
    items->Delete();
    AppendItem(*items, "D", 4);
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "C", "D"}));

    items->First();
    // RevertRecord undoes only the current record's edit, so one of the three changes goes.
    items->RevertRecord();
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 1);
    EXPECT_EQ(items->ChangeCount(), 2);

    // CancelUpdates undoes the whole log: B returns and A's QTY is 1 again.
    items->CancelUpdates();
    EXPECT_EQ(items->ChangeCount(), 0);
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "B", "C"}));

    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(10);
    items->Post();
    // MergeChangeLog makes the current values the values as read. So 10 becomes the old value, and
    // a later CancelUpdates has nothing to undo.
    items->MergeChangeLog();
    EXPECT_EQ(items->ChangeCount(), 0);
    EXPECT_EQ(items->UpdateStatus(), usUnmodified);
    EXPECT_EQ(items->FieldByName("QTY")->OldValue().AsInteger(), 10);
    items->CancelUpdates();
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 10);
}

TEST(ClientDataSetTest, EditingBackToTheValuesAsReadLeavesNothingToApply) {
    auto items = LoadedItems();
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(7);
    items->Post();
    EXPECT_EQ(items->ChangeCount(), 1);
    items->Edit();
    // Setting QTY back to the 1 it was read with removes the record's log entry.
    items->FieldByName("QTY")->SetAsInteger(1);
    items->Post();
    EXPECT_EQ(items->ChangeCount(), 0);
    items->Edit();
    items->Post(); // nothing changed: nothing logged
    EXPECT_EQ(items->ChangeCount(), 0);
}

TEST(ClientDataSetTest, LocalDataSetsWithoutALogAndDataRoundTrips) {
    auto items = MakeItemsDataSet();
    // With the log off, appends and deletes change the records but ChangeCount stays 0. Delete
    // removes Y, the record just appended.
    items->SetLogChanges(false);
    AppendItem(*items, "X", 1);
    AppendItem(*items, "Y", 2);
    items->Delete();
    EXPECT_EQ(items->ChangeCount(), 0);
    EXPECT_EQ(items->RecordCount(), 1);

    Variant data = items->Data();
    TClientDataSet copy(nullptr);
    // Data carries the field layout, so the copy keeps CODE's size and required flag.
    copy.SetData(data);
    EXPECT_EQ(ColumnTexts(copy, "CODE"), (Strings{"X"}));
    EXPECT_EQ(copy.FieldByName("CODE")->Size(), 10);
    EXPECT_TRUE(copy.FieldByName("CODE")->Required());
    copy.EmptyDataSet();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.ChangeCount(), 0);
}

TEST(ClientDataSetTest, OpeningWithoutProviderOrDataFails) {
    TClientDataSet empty(nullptr);
    EXPECT_THROW(empty.Open(), EDatabaseError);
    EXPECT_FALSE(empty.Active());
    empty.SetProviderName("pvdMain");
    // A provider name alone is not enough to open.
    EXPECT_THROW(empty.Open(), EDatabaseError); // no application server
    EXPECT_FALSE(empty.Active());
}

// ---- order -------------------------------------------------------------------------------------

TEST(ClientDataSetTest, IndexesSortAscendingDescendingAndKeepBookmarks) {
    auto items = MakeItemsDataSet();
    AppendItem(*items, "b", 2, 9);
    AppendItem(*items, "A", 3, 8);
    AppendItem(*items, "c", 1, 8);
    AppendItem(*items, "B", 2, 7);
    items->Locate("CODE", "c");
    TBookmark atC = items->GetBookmark();

    // QTY ascending gives c 1, then b 2 and B 2 in the order they were added, then A 3.
    items->SetIndexFieldNames("QTY");
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"c", "b", "B", "A"}));
    EXPECT_EQ(items->FieldByName("CODE")->AsString(), "c"); // the current record stays
    EXPECT_TRUE(items->BookmarkValid(atC));

    items->AddIndex("byQtyDesc", "QTY", TIndexOptions{ixDescending});
    items->SetIndexName("byQtyDesc");
    // Descending QTY puts A 3 first; b and B still tie in the order they were added.
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "b", "B", "c"}));

    // The last two arguments name CODE, and the result shows CODE descending among equal prices.
    // At PRICE 8, c comes before A, between B at 7 and b at 9.
    items->AddIndex("byPriceThenCode", "PRICE;CODE", {}, "CODE", "CODE");
    items->SetIndexName("byPriceThenCode");
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"B", "c", "A", "b"}));

    items->SetIndexFieldNames("CODE"); // case-sensitive: upper case first
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "B", "b", "c"}));
    items->GotoBookmark(atC);
    // c is the last of four records in this order, so the bookmark taken earlier lands on record
    // 4.
    EXPECT_EQ(items->RecNo(), 4);

    AppendItem(*items, "Ab", 0); // a posted record goes to its place
    // Ab sorts between A and B, so the new record becomes record 2.
    EXPECT_EQ(items->RecNo(), 2);
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "Ab", "B", "b", "c"}));

    EXPECT_THROW(items->SetIndexFieldNames("NOPE"), EDatabaseError);
    // A failed SetIndexFieldNames keeps the index in use.
    EXPECT_EQ(items->IndexFieldNames(), "CODE");
    EXPECT_THROW(items->SetIndexName("missing"), EDatabaseError);
    // An empty field list drops the order and shows the records as they were added.
    items->SetIndexFieldNames("");
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"b", "A", "c", "B", "Ab"}));
}

TEST(ClientDataSetTest, ChangingTheCurrentIndexDefinitionReordersTheDataSet) {
    auto items = LoadedItems(4);
    items->AddIndex("sort", "QTY");
    items->SetIndexName("sort");
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "B", "C", "D"}));
    // Changing the options of the index in use reorders the records at once.
    items->IndexDefs()->Find("sort")->SetOptions(TIndexOptions{ixDescending});
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"D", "C", "B", "A"}));
    items->DeleteIndex("sort");
    // Deleting the index in use clears IndexName.
    EXPECT_EQ(items->IndexName(), "");
}

// ---- clones
// ----------------------------------------------------------------------------------------

TEST(ClientDataSetTest, ClonesShareTheRecordsWithTheirOwnOrderAndPosition) {
    auto items = LoadedItems(3);
    items->Locate("CODE", "B");
    TClientDataSet clone(nullptr);
    clone.CloneCursor(items.get(), false);
    EXPECT_EQ(clone.FieldByName("CODE")->AsString(), "B"); // starts where the source is
    // Index settings made on the clone leave the source's order alone, as the next check shows.
    clone.SetIndexFieldNames("QTY");
    clone.AddIndex("desc", "CODE", TIndexOptions{ixDescending});
    clone.SetIndexName("desc");
    EXPECT_EQ(ColumnTexts(clone, "CODE"), (Strings{"C", "B", "A"}));
    EXPECT_EQ(ColumnTexts(*items, "CODE"), (Strings{"A", "B", "C"}));

    clone.First();
    clone.Edit();
    // The clone's first record under CODE descending is C, which is the source's last.
    clone.FieldByName("QTY")->SetAsInteger(30);
    clone.Post();
    items->Last();
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 30); // one set of records
    // Edits made through the clone land in the shared change log.
    EXPECT_EQ(items->ChangeCount(), 1);

    items->First();
    items->Delete(); // A goes from both
    EXPECT_EQ(ColumnTexts(clone, "CODE"), (Strings{"C", "B"}));
    AppendItem(*items, "E", 5);
    // The source's new E is seen by the clone and sorted first under CODE descending.
    EXPECT_EQ(ColumnTexts(clone, "CODE"), (Strings{"E", "C", "B"}));
    // The shared log holds the edit, the delete and the append.
    EXPECT_EQ(clone.ChangeCount(), 3);

    TClientDataSet fresh(nullptr);
    // With true the new clone starts without an index, even though clone has one.
    fresh.CloneCursor(&clone, true);
    EXPECT_EQ(fresh.IndexName(), "");
    // The records are in insertion order: A was deleted and E appended last.
    EXPECT_EQ(ColumnTexts(fresh, "CODE"), (Strings{"B", "C", "E"}));
}

TEST(ClientDataSetTest, ACloneKeepsItsCurrentRecordWhenTheSourceChangesOthers) {
    auto items = LoadedItems(4);
    TClientDataSet clone(nullptr);
    clone.CloneCursor(items.get(), true);
    clone.Locate("CODE", "C");
    TDataSource source(nullptr);
    int changes = 0;
    source.OnDataChange = [&](TObject*, TField*) { ++changes; };
    source.SetDataSet(&clone);
    // Attaching the source may already raise change events; only the ones after this point count.
    changes = 0;
    items->First();
    items->Delete();
    EXPECT_EQ(clone.FieldByName("CODE")->AsString(), "C");
    // C stays current, but with A gone it moves from record 3 to record 2.
    EXPECT_EQ(clone.RecNo(), 2);
    EXPECT_GT(changes, 0); // its controls heard of it
}

// ---- nested datasets
// ---------------------------------------------------------------------------------

namespace {

/// A master (DOC) with nested LINES (LINE, QTY), both local.
class NestedTest : public ::testing::Test {
protected:
    // DOC is required, and LINES is a nested dataset field with LINE and QTY. detail is opened on
    // that field, so it shows the lines of the current master record.
    void SetUp() override {
        master = std::make_unique<TClientDataSet>(nullptr);
        master->FieldDefs()->Add("DOC", ftString, 10, true);
        TFieldDef* lines = master->FieldDefs()->Add("LINES", ftDataSet);
        lines->ChildDefs()->Add("LINE", ftInteger, 0, true);
        lines->ChildDefs()->Add("QTY", ftInteger);
        master->CreateDataSet();
        detail = std::make_unique<TClientDataSet>(nullptr);
        detail->SetDataSetField(static_cast<TDataSetField*>(master->FieldByName("LINES")));
        detail->Open();
    }
    void AddLine(int line, int qty) {
        detail->Append();
        detail->FieldByName("LINE")->SetAsInteger(line);
        detail->FieldByName("QTY")->SetAsInteger(qty);
        detail->Post();
    }
    // Lines are added while the master record is still being appended, so they belong to it. The
    // master is posted after the last line.
    void AddDocument(const std::string& doc, int lines) {
        master->Append();
        master->FieldByName("DOC")->SetAsString(doc);
        for (int i = 1; i <= lines; ++i)
            AddLine(i, i * 10);
        master->Post();
    }

    std::unique_ptr<TClientDataSet> master;
    std::unique_ptr<TClientDataSet> detail;
};

} // namespace

TEST_F(NestedTest, LinesBelongToTheirMasterRecordAndFollowIt) {
    AddDocument("D1", 2);
    AddDocument("D2", 3);
    // The master is on D2 after the second post, so the detail shows its three lines.
    EXPECT_EQ(detail->RecordCount(), 3);
    master->First();
    EXPECT_EQ(detail->RecordCount(), 2);
    EXPECT_EQ(ColumnTexts(*detail, "QTY"), (Strings{"10", "20"}));
    EXPECT_EQ(master->ChangeCount(), 7); // two documents and five lines
    master->MergeChangeLog();
    EXPECT_EQ(master->ChangeCount(), 0);

    detail->Last();
    detail->Edit();
    detail->FieldByName("QTY")->SetAsInteger(99);
    master->Next(); // moving the master posts the line first
    EXPECT_EQ(master->ChangeCount(), 1);
    std::vector<TDeltaRow> delta = DeltaRowsOf(master->Delta());
    ASSERT_EQ(delta.size(), 1u);
    EXPECT_EQ(delta[0].Status, dlUnmodified); // the master row only carries its lines
    // The master row's LINES value, at index 1 of NewValues, holds the nested delta. Wrapping it
    // in a packet with no metadata lets DeltaRowsOf read it.
    std::vector<TDeltaRow> lines = DeltaRowsOf(MakeDataPacket(Variant(), delta[0].NewValues[1]));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Status, dlModified);
    EXPECT_EQ(lines[0].NewValues[1].AsInteger(), 99);
}

TEST_F(NestedTest, LinesOfANewMasterGoAwayWhenItIsCancelled) {
    AddDocument("D1", 1);
    master->Append();
    master->FieldByName("DOC")->SetAsString("D2");
    AddLine(1, 5);
    AddLine(2, 6);
    EXPECT_EQ(detail->RecordCount(), 2);
    // Cancelling the new D2 also drops its two lines.
    master->Cancel();
    EXPECT_EQ(master->RecordCount(), 1);
    EXPECT_EQ(detail->RecordCount(), 1);
    // Only D1 and its one line remain logged.
    EXPECT_EQ(master->ChangeCount(), 2);
}

TEST_F(NestedTest, DeletingAMasterDeletesItsLinesAndCancelUpdatesBringsThemBack) {
    AddDocument("D1", 2);
    AddDocument("D2", 1);
    master->MergeChangeLog();
    master->First();
    master->Delete();
    EXPECT_EQ(master->ChangeCount(), 3); // the document and its two lines
    // After the delete, D2 becomes current.
    EXPECT_EQ(master->FieldByName("DOC")->AsString(), "D2");
    EXPECT_EQ(detail->RecordCount(), 1);
    master->CancelUpdates();
    master->First();
    EXPECT_EQ(master->FieldByName("DOC")->AsString(), "D1");
    EXPECT_EQ(detail->RecordCount(), 2);
    EXPECT_THROW(detail->ApplyUpdates(0), EDatabaseError); // lines apply with the master
}

TEST_F(NestedTest, ACloneOfTheLinesFollowsTheSameMaster) {
    AddDocument("D1", 2);
    AddDocument("D2", 3);
    TClientDataSet lines(nullptr);
    lines.CloneCursor(detail.get(), true);
    EXPECT_EQ(lines.RecordCount(), 3);
    master->First();
    // After First the master is on D1, so the clone shows D1's two lines.
    EXPECT_EQ(lines.RecordCount(), 2);
    lines.Last();
    EXPECT_EQ(lines.FieldByName("LINE")->AsInteger(), 2);
    EXPECT_EQ(detail->RecNo(), 1); // the clone walks without moving the lines
}

// ---- packets
// -------------------------------------------------------------------------------------------

TEST(ClientDataSetPacketTest, PacketsAreFetchedOnDemandOrWhenAsked) {
    TFakeServer server(5);
    TClientDataSet items(nullptr);
    items.SetAppServer(server.Object);
    items.SetProviderName("pvdItems");
    // Each request asks the server for two rows.
    items.SetPacketRecords(2);
    items.Open();
    EXPECT_EQ(items.RecordCount(), 2);
    items.Next();
    items.Next(); // past the loaded rows: the next packet comes
    // Moving past B fetches C and D, and the current record is C.
    EXPECT_EQ(items.RecordCount(), 4);
    EXPECT_EQ(items.FieldByName("CODE")->AsString(), "C");
    items.Last();
    // Last fetches the remaining row.
    EXPECT_EQ(items.RecordCount(), 5);
    // The server has nothing left to send.
    EXPECT_EQ(items.GetNextPacket(), 0);

    items.Close();
    // Without fetching on demand, moving never asks for more rows; only GetNextPacket does.
    items.SetFetchOnDemand(false);
    items.Open();
    items.Last();
    EXPECT_EQ(items.RecordCount(), 2); // nothing fetched by itself
    EXPECT_TRUE(items.Eof());
    EXPECT_EQ(items.GetNextPacket(), 2);
    // Five rows come in packets of two, so the calls return 2, 1 and 0 as the rows each call
    // added.
    EXPECT_EQ(items.GetNextPacket(), 1);
    EXPECT_EQ(items.GetNextPacket(), 0);
    EXPECT_EQ(items.RecordCount(), 5);
}

TEST(ClientDataSetPacketTest, BookmarksFindEveryRecordWhereverItWasAddedAndAfterItGoes) {
    TFakeServer server(6);
    TClientDataSet items(nullptr);
    items.SetAppServer(server.Object);
    items.SetProviderName("pvdItems");
    items.SetPacketRecords(2);
    items.SetFetchOnDemand(false);
    // Only A and B are loaded at this point.
    items.Open(); // A B
    auto add = [&](bool append, const std::string& code) {
        if (append)
            items.Append();
        else
            items.Insert();
        items.FieldByName("CODE")->SetAsString(code);
        items.Post();
    };
    items.Next();
    // Insert puts the new record before the current one, B.
    add(false, "X1"); // before B
    add(true, "X2");  // at the end
    // C and D arrive and are stored after X2.
    EXPECT_EQ(items.GetNextPacket(), 2);
    items.Last();
    // Last is D, so X3 goes before it.
    add(false, "X3"); // before D
    items.Append();   // created before the next packet, stored after it
    EXPECT_EQ(items.GetNextPacket(), 2);
    items.FieldByName("CODE")->SetAsString("X4");
    items.Post();
    EXPECT_EQ(ColumnTexts(items, "CODE"),
              (Strings{"A", "X1", "B", "X2", "C", "X3", "D", "E", "F", "X4"}));

    std::map<std::string, TBookmark> marks;
    // One bookmark is taken per record, keyed by its code.
    for (items.First(); !items.Eof(); items.Next())
        marks[items.FieldByName("CODE")->AsString()] = items.GetBookmark();
    // Each bookmark must be valid exactly when its code is still present, and going to a valid one
    // must land on that record.
    auto landsOnEach = [&](const Strings& present) {
        for (const auto& [code, mark] : marks) {
            bool kept = std::find(present.begin(), present.end(), code) != present.end();
            EXPECT_EQ(items.BookmarkValid(mark), kept) << code;
            if (!kept)
                continue;
            items.GotoBookmark(mark);
            EXPECT_EQ(items.FieldByName("CODE")->AsString(), code);
        }
    };
    landsOnEach({"A", "X1", "B", "X2", "C", "X3", "D", "E", "F", "X4"});
    items.GotoBookmark(marks["X1"]);
    items.Delete(); // an inserted record goes at once
    items.GotoBookmark(marks["C"]);
    items.Delete(); // a loaded one stays in the log, hidden
    landsOnEach({"A", "B", "X2", "X3", "D", "E", "F", "X4"});
    // CancelUpdates drops every inserted X record and brings C back.
    items.CancelUpdates();
    landsOnEach({"A", "B", "C", "D", "E", "F"});
}

TEST(ClientDataSetPacketTest, FetchedRowsJoinASortedOrder) {
    TFakeServer server(4);
    TClientDataSet items(nullptr);
    items.SetAppServer(server.Object);
    items.SetProviderName("pvdItems");
    items.SetPacketRecords(2);
    items.SetFetchOnDemand(false);
    // The index is set before Open, so rows arrive into a sorted order.
    items.AddIndex("desc", "QTY", TIndexOptions{ixDescending});
    items.SetIndexName("desc");
    items.Open();
    // A 1 and B 2 are loaded, and descending QTY puts B first.
    EXPECT_EQ(items.FieldByName("CODE")->AsString(), "B");
    items.GetNextPacket();
    EXPECT_EQ(ColumnTexts(items, "CODE"), (Strings{"D", "C", "B", "A"}));
    // The fetched rows join the order around B without moving the current record.
    EXPECT_EQ(items.FieldByName("CODE")->AsString(), "B");
}

// ---- reconciling
// -----------------------------------------------------------------------------------------

namespace {

/// Items A, B, C from the fake server; B modified to QTY 20; the server answers the apply with
/// one error for B carrying the server's row B 7.
struct TReconcileCase {
    // Name labels the case in the trace. The other fields are the expected change count, QTY and
    // old QTY of B after the apply.
    const char* Name;
    TReconcileAction Action;
    int ChangeCountAfter;
    int QtyAfter;
    int OldQtyAfter;
};

} // namespace

TEST(ClientDataSetReconcileTest, EachActionTreatsTheFailedRowAsItSays) {
    // skip and abort keep the change, and cancel drops it. refresh takes the server's 7 as both
    // values, merge keeps 20 over the server's 7, and correct applies the handler's 21.
    const TReconcileCase cases[] = {
        {"skip", raSkip, 1, 20, 2},    {"abort", raAbort, 1, 20, 2},
        {"cancel", raCancel, 0, 2, 2}, {"refresh", raRefresh, 0, 7, 7},
        {"merge", raMerge, 1, 20, 7},  {"correct", raCorrect, 1, 21, 2},
    };
    for (const TReconcileCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TFakeServer server(3);
        server.Apply = [](const Variant& delta, int, Variant& errorCount) {
            TPacketError error;
            // The first and only delta row is B's edit.
            error.RecordId =
                DeltaRowFromVariant(PacketItems(PacketRows(delta), "rows")[0]).RecordId;
            error.ErrorCode = recChanged;
            error.Message = "Record changed by another user";
            error.Context = "Updating ITEMS";
            error.CurrentValues = ItemRow("B", 7, 1.5);
            // One error is reported, for B.
            errorCount = 1;
            return ErrorsToVariant({error});
        };
        TClientDataSet items(nullptr);
        items.SetAppServer(server.Object);
        items.SetProviderName("pvdItems");
        items.Open();
        items.Locate("CODE", "B");
        items.Edit();
        items.FieldByName("QTY")->SetAsInteger(20);
        items.Post();
        std::string heard;
        items.OnReconcileError = [&](TCustomClientDataSet* row, EReconcileError& error,
                                     TUpdateKind kind, TReconcileAction& action) {
            // The handler sees QTY as read (2), the edited value (20) and the server's current
            // value (7), plus the kind of update by name.
            heard = error.Message() + "|" + error.Context() + "|" +
                    std::to_string(row->FieldByName("QTY")->OldValue().AsInteger()) + "|" +
                    std::to_string(row->FieldByName("QTY")->NewValue().AsInteger()) + "|" +
                    std::to_string(row->FieldByName("QTY")->CurValue().AsInteger()) + "|" +
                    TypeInfoOf(kind).NameOf(kind);
            if (test.Action == raCorrect)
                row->FieldByName("QTY")->SetNewValue(21);
            action = test.Action;
        };
        // ApplyUpdates returns the number of errors.
        EXPECT_EQ(items.ApplyUpdates(0), 1);
        EXPECT_EQ(heard, "Record changed by another user|Updating ITEMS|2|20|7|ukModify");
        EXPECT_EQ(items.ChangeCount(), test.ChangeCountAfter);
        items.Locate("CODE", "B");
        EXPECT_EQ(items.FieldByName("QTY")->AsInteger(), test.QtyAfter);
        EXPECT_EQ(items.FieldByName("QTY")->OldValue().AsInteger(), test.OldQtyAfter);
    }
}

TEST(ClientDataSetReconcileTest, RowsWrittenAreMergedOnlyWhenTheServerCommitted) {
    // Each case runs with a maximum of 0 errors and then of -1 errors.
    for (int maxErrors : {0, -1}) {
        SCOPED_TRACE(maxErrors);
        TFakeServer server(3);
        server.Apply = [](const Variant& delta, int, Variant& errorCount) {
            TPacketError error; // the second change fails
            // The second row of the delta is the deleted C.
            error.RecordId =
                DeltaRowFromVariant(PacketItems(PacketRows(delta), "rows")[1]).RecordId;
            error.ErrorCode = recNotFound;
            error.CurrentValues = Variant::Null();
            errorCount = 1;
            return ErrorsToVariant({error});
        };
        TClientDataSet items(nullptr);
        items.SetAppServer(server.Object);
        items.SetProviderName("pvdItems");
        items.Open();
        items.Edit();
        items.FieldByName("QTY")->SetAsInteger(10);
        items.Post();
        items.Last();
        // The edit of A is the first change and the delete of C the second.
        items.Delete();
        // With -1 the edit of A is merged, and only the failed delete stays.
        EXPECT_EQ(items.ApplyUpdates(maxErrors), 1);
        // With MaxErrors 0 the server rolled everything back: both changes stay.
        EXPECT_EQ(items.ChangeCount(), maxErrors == 0 ? 2 : 1);
    }
}
