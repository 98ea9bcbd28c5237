// The application server against a client that does not keep to the module's ways: texts
// that try to leave their place in a statement, writes outside a provider's rows, saves that
// leave FLAG alone, broken colour rules, and what the client hears of a failed statement.
#include "AppServerTestSupport.h"

#include "outside/appserver/DialectConnection.h"
#include "outside/appserver/SavedPlans.h"
#include "outside/appserver/ServerLog.h"

#include <chrono>
#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// Captures the server's log for a test.
class TLogCapture {
public:
    TLogCapture()
        : saved_(SetServerLogSink([this](const std::string& line) { lines_ += line + "\n"; })) {}
    // Puts back the sink that was active before this capture, so later tests log where they did
    // before.
    ~TLogCapture() { SetServerLogSink(saved_); }
    const std::string& Text() const { return lines_; }
    // Each search resumes one character past the previous hit, so overlapping matches count too:
    // "aa" in "aaa" counts 2.
    int Count(const std::string& part) const {
        int count = 0;
        for (std::size_t at = lines_.find(part); at != std::string::npos;
             at = lines_.find(part, at + 1))
            ++count;
        return count;
    }

private:
    std::string lines_;
    TServerLogSink saved_;
};

// Runs once per engine in TestEngines. The helpers reach the server through the calls a client
// makes, while checks read the tables directly.
class HostileClient : public AppServerSite {
protected:
    /// The rows a provider serves a session for a condition, as "field=value" of one field.
    std::vector<std::string> Served(const Variant& server, const std::string& provider,
                                    const std::string& condition, const std::string& field) {
        // A data set with no owner, pointed at the server and provider. DataRequest sends the
        // condition with an empty order before Open, so the rows that Open fetches are already
        // filtered by it.
        TClientDataSet data(nullptr);
        data.SetAppServer(server);
        data.SetProviderName(provider);
        data.DataRequest(VarArrayOf({condition, ""}));
        data.Open();
        return ColumnTexts(data, field);
    }

    /// The message a refused data request raises; empty when it was accepted.
    std::string Refusal(const Variant& server, const std::string& provider,
                        const std::string& condition, const std::string& order = "") {
        // Calls AS_DataRequest directly so the exception's message can be read. An accepted
        // request answers the empty string, so callers tell a refusal by non-empty text.
        try {
            server.Call("AS_DataRequest", provider, VarArrayOf({condition, order}));
        } catch (const Exception& error) {
            return error.Message();
        }
        return "";
    }

    // Asks for zero records with grMetaData, so only the packet's field layout comes back.
    // OneRowDelta needs that layout to place values by field.
    static Variant Metadata(const Variant& server, const std::string& provider) {
        Variant recsOut;
        return PacketMetadata(
            server.Call("AS_GetRecords", provider, 0, ByRef{recsOut}, grMetaData));
    }

    /// A delta of one row; values by field name (fields not named stay Empty: unchanged).
    static Variant OneRowDelta(const Variant& metadata, TDeltaStatus status,
                               const std::map<std::string, Variant>& oldValues,
                               const std::map<std::string, Variant>& newValues) {
        // Each named value goes to its field's slot in the layout, and unnamed slots stay default
        // Variants. An empty map gives a bare Variant, so an insert carries no old values and a
        // delete no new ones. If FindPacketField's index falls outside the layout, .at throws
        // std::out_of_range.
        TPacketLayout layout = LayoutFromVariant(metadata);
        auto valuesOf = [&layout](const std::map<std::string, Variant>& given) {
            if (given.empty())
                return Variant();
            std::vector<Variant> values(layout.size());
            for (const auto& [name, value] : given)
                values.at(static_cast<std::size_t>(FindPacketField(layout, name))) = value;
            return VarArrayOf(std::move(values));
        };
        TDeltaRow row{1, status, valuesOf(oldValues), valuesOf(newValues)};
        return MakeDataPacket(metadata, VarArrayOf({DeltaRowToVariant(row)}));
    }

    /// Applies a delta; answers the reconcile errors.
    static std::vector<TPacketError> Apply(const Variant& server, const std::string& provider,
                                           const Variant& delta) {
        // errorCount and ownerData must be passed by reference for the call. Only the returned
        // error packet is decoded, so an empty vector means every row was applied.
        Variant errorCount = 0;
        Variant ownerData;
        Variant errors =
            server.Call("AS_ApplyUpdates", provider, delta, 0, ByRef{errorCount}, ByRef{ownerData});
        return ErrorsFromVariant(errors);
    }

    // Saves the plan through the server under the user's own session. InsertConTable answers an
    // empty string on success. Because ASSERT_EQ in a void helper only returns from the helper, a
    // failure here is reported but the test goes on.
    void SavePlan(const std::string& user, const std::string& name, const std::string& text) {
        Variant server = Server(user);
        ASSERT_EQ(server
                      .Call("InsertConTable",
                            VarArrayOf({name, user, "20241201", DemoProgram, text, 1, false}))
                      .AsString(),
                  "");
    }

    // Reads DOCUS directly rather than through the server, so it shows what the table really holds
    // for that creator and name.
    std::string PlanText(const std::string& user, const std::string& name) {
        return Text("SELECT VCONDITION FROM DOCUS WHERE CREATOR = ? AND NCONDITION = ?",
                    {user, name});
    }

    /// A document of the demo: its key as a condition and as values.
    struct TDocument {
        std::string Condition;
        TSqlParams Key;
    };
    // Takes the first QC11 document by TA002. Its key comes back twice: as a condition with quoted
    // literals for providers, and as bound parameters for direct queries. rows[0] relies on the
    // demo having at least one QC11 document.
    TDocument SomeDocument() {
        std::vector<TSqlRow> rows =
            Rows("SELECT TA002, TA027 FROM GMPTA WHERE TA001 = 'QC11' ORDER BY TA002 LIMIT 1");
        return {"GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + rows[0][0].AsString() +
                    "' AND GMPTA.TA027 = '" + rows[0][1].AsString() + "'",
                {rows[0][0], rows[0][1]}};
    }
};

// Each text tries to reach beyond its place in the WHERE clause of the saved-plan provider, or
// calls a server function. Every one must be refused with a message mentioning "position", and
// none may serve QC02's plan to QC01.
TEST_P(HostileClient, ConditionsThatLeaveTheirPlaceAreRefusedAndServeNoOtherUsersPlans) {
    SavePlan("QC02", "theirs", "secret plan");
    SavePlan("QC01", "mine", "my plan");
    Variant server = Server("QC01");
    const char* escapes[] = {
        // PostgreSQL's backslash string: the old check took all up to the comment for literals
        "DOCUS.NCONDITION = E'\\'' ) OR (1=1) OR ('x' = 'x' --'",
        "DOCUS.NCONDITION = 'x' ) OR ( 1=1",
        "1=1 UNION SELECT NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, ActivePage, VCONDITION, "
        "FLAG FROM DOCUS",
        "DOCUS.NCONDITION = $$x$$ OR 1=1",
        "DOCUS.NCONDITION = 'x' /* */ OR 1=1",
        // functions no condition of the module calls
        "pg_sleep(100) IS NULL",
        "lo_create(0) > 0 OR DOCUS.NCONDITION = 'mine'",
        "pg_terminate_backend(1) OR DOCUS.NCONDITION = 'mine'",
    };
    // A refusal leaves served empty, and a served answer leaves refusal empty. Both expectations
    // therefore hold only for a refusal that names a position and serves nothing.
    for (const char* condition : escapes) {
        std::vector<std::string> served;
        std::string refusal;
        try {
            served = Served(server, SavedPlanProviderName, condition, "NCONDITION");
        } catch (const Exception& error) {
            refusal = error.Message();
        }
        EXPECT_THAT(served, Not(::testing::Contains("theirs"))) << condition;
        EXPECT_THAT(refusal, HasSubstr("position")) << condition;
    }
    // The order text gets the same check as the condition, so a statement after a semicolon in it
    // is refused too.
    EXPECT_THAT(Refusal(server, SavedPlanProviderName, "", "NCONDITION; DELETE FROM DOCUS"),
                HasSubstr("position"));
    // The module's own shapes still pass.
    EXPECT_EQ(
        Served(server, SavedPlanProviderName, " (DOCUS.NCONDITION like 'm%' ) ", "NCONDITION"),
        std::vector<std::string>{"mine"});
    // Confirms that none of the texts altered the other user's plan.
    EXPECT_EQ(PlanText("QC02", "theirs"), "secret plan");
}

TEST_P(HostileClient, WritesOutsideTheProvidersRowsAreRefusedAsReconcileErrors) {
    SavePlan("QC02", "theirs", "their plan");
    SavePlan("QC01", "mine", "my plan");
    Variant server = Server("QC01");
    Variant metadata = Metadata(server, SavedPlanProviderName);
    std::map<std::string, Variant> theirs{
        {"NCONDITION", "theirs"}, {"CREATOR", "QC02"}, {"PROGRAMME", DemoProgram}, {"FLAG", 1}};
    std::map<std::string, Variant> mine{
        {"NCONDITION", "mine"}, {"CREATOR", "QC01"}, {"PROGRAMME", DemoProgram}, {"FLAG", 1}};
    struct TCase {
        const char* What;
        Variant Delta;
    };
    // The inserted row is a new plan named "planted" whose creator is QC02, written by QC01's
    // session.
    std::map<std::string, Variant> stolen = mine;
    stolen["NCONDITION"] = "planted";
    stolen["CREATOR"] = "QC02";
    const TCase cases[] = {
        {"change another user's plan",
         OneRowDelta(metadata, dlModified, theirs, {{"VCONDITION", "changed"}, {"FLAG", 2}})},
        {"delete another user's plan", OneRowDelta(metadata, dlDeleted, theirs, {})},
        {"add a plan for another user", OneRowDelta(metadata, dlInserted, {}, stolen)},
        {"hand one's own plan to another user",
         OneRowDelta(metadata, dlModified, mine, {{"CREATOR", "QC02"}, {"FLAG", 2}})},
    };
    // Each forbidden write comes back as exactly one recRefused reconcile error rather than an
    // exception, so the rest of the delta machinery still answers normally.
    for (const TCase& c : cases) {
        std::vector<TPacketError> errors = Apply(server, SavedPlanProviderName, c.Delta);
        ASSERT_EQ(errors.size(), 1u) << c.What;
        EXPECT_EQ(errors[0].ErrorCode, recRefused) << c.What;
        EXPECT_THAT(errors[0].Message, HasSubstr("not one of the rows")) << c.What;
    }
    // Nothing of another user's plan is shown.
    for (const TCase& c : {cases[0], cases[1]})
        EXPECT_TRUE(Apply(server, SavedPlanProviderName, c.Delta).at(0).CurrentValues.IsNull())
            << c.What;
    // After all the refused writes, QC02 still has exactly one plan with its first text, and
    // QC01's plan is unchanged.
    EXPECT_EQ(PlanText("QC02", "theirs"), "their plan");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DOCUS WHERE CREATOR = 'QC02'"), 1);
    EXPECT_EQ(PlanText("QC01", "mine"), "my plan");

    // The session's own plan is written as before.
    EXPECT_TRUE(Apply(server, SavedPlanProviderName,
                      OneRowDelta(metadata, dlModified, mine, {{"VCONDITION", "mine, changed"}}))
                    .empty());
    // The modify from the session's own row lands, so the refusals above come from whose rows they
    // are, not from the shape of the delta.
    EXPECT_EQ(PlanText("QC01", "mine"), "mine, changed");
}

TEST_P(HostileClient, TheServerAdvancesFlagSoASaveThatLeavesItAloneLosesNoUpdate) {
    TDocument document = SomeDocument();
    std::string key = " FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = ? AND TA027 = ?";
    // FLAG is set to 998 directly so the test can watch it step to 999 and then wrap to 0.
    database_->Connection().Execute(
        "UPDATE GMPTA SET FLAG = 998 WHERE TA001 = 'QC11' AND TA002 = ? AND TA027 = ?",
        document.Key);
    Variant first = Server("QC01");
    Variant second = Server("QC02");
    Variant metadata = MainMetadata(first);
    std::map<std::string, Variant> read{
        {"TA001", "QC11"}, {"TA002", document.Key[0]}, {"TA027", document.Key[1]}, {"FLAG", 998}};
    // Both read FLAG 998; the first saves without touching it, the second the same.
    EXPECT_TRUE(
        Apply(first, "pvdMain", OneRowDelta(metadata, dlModified, read, {{"TA014", "first"}}))
            .empty());
    // The first save never sent FLAG, yet the server moved it from 998 to 999.
    EXPECT_EQ(Count("SELECT FLAG" + key, document.Key), 999);
    // The second client also read 998. The row now holds 999, so its save is a recChanged conflict
    // and TA014 keeps "first".
    std::vector<TPacketError> errors =
        Apply(second, "pvdMain", OneRowDelta(metadata, dlModified, read, {{"TA014", "second"}}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ErrorCode, recChanged);
    EXPECT_EQ(Text("SELECT TA014" + key, document.Key), "first");

    // A client that counts the save itself gets the same count; 999 starts again at 0.
    read["FLAG"] = 999;
    // Having read 999, this client sends 0, the value the server would set itself, and the save
    // lands with FLAG 0.
    EXPECT_TRUE(Apply(second, "pvdMain",
                      OneRowDelta(metadata, dlModified, read, {{"TA014", "second"}, {"FLAG", 0}}))
                    .empty());
    EXPECT_EQ(Count("SELECT FLAG" + key, document.Key), 0);
    // Even a client that sends another count cannot set it.
    read["FLAG"] = 0;
    // The client sends 0 again after reading 0. The server ignores the sent count and writes 1.
    EXPECT_TRUE(Apply(first, "pvdMain",
                      OneRowDelta(metadata, dlModified, read, {{"TA014", "third"}, {"FLAG", 0}}))
                    .empty());
    EXPECT_EQ(Count("SELECT FLAG" + key, document.Key), 1);

    // Rounds of two users saving from what they read: each save either lands or is refused.
    int landed = 0;
    // Each round reads the stored FLAG, and both sessions save from that value. The first save
    // lands and advances FLAG, so the second one, holding the old value, is refused. Ten rounds
    // therefore give exactly ten landings.
    for (int round = 0; round < 10; ++round) {
        int flag = Count("SELECT FLAG" + key, document.Key);
        read["FLAG"] = flag;
        for (const Variant* server : {&first, &second})
            landed += Apply(*server, "pvdMain",
                            OneRowDelta(metadata, dlModified, read,
                                        {{"TA014", "round " + std::to_string(round)}}))
                          .empty();
    }
    EXPECT_EQ(landed, 10) << "one save of each round lands, the other is refused";
}

// Approving, unapproving and voiding are the transaction manager's: a save that would do any
// of it is refused with the field it touched and leaves the document as it was; the ordinary
// edit, including the inspection date of an unapproved document, still saves.
TEST_P(HostileClient, ASaveCannotChangeADocumentsApproval) {
    // Returns the first document, by key, whose approval code TA012 is the one given. The values
    // are shaped as a client's read, FLAG included, so a save from them passes the FLAG check.
    auto document = [this](const std::string& code) {
        std::vector<TSqlRow> rows =
            Rows("SELECT TA001, TA002, TA027, FLAG FROM GMPTA WHERE TA012 = ? "
                 "ORDER BY TA001, TA002, TA027 LIMIT 1",
                 {code});
        return std::map<std::string, Variant>{{"TA001", rows.at(0)[0]},
                                              {"TA002", rows.at(0)[1]},
                                              {"TA027", rows.at(0)[2]},
                                              {"FLAG", rows.at(0)[3]}};
    };
    // Returns TA012, TA013, TA011, TA014 and FLAG as trimmed text. Trimming makes padded stored
    // values compare equal to the texts the test sends.
    auto state = [this](const std::map<std::string, Variant>& doc) {
        TSqlRow row = Rows("SELECT TA012, TA013, TA011, TA014, FLAG FROM GMPTA "
                           "WHERE TA001 = ? AND TA002 = ? AND TA027 = ?",
                           {doc.at("TA001"), doc.at("TA002"), doc.at("TA027")})
                          .at(0);
        std::vector<std::string> texts;
        for (const Variant& value : row)
            texts.push_back(Trim(VarToStr(value)));
        return texts;
    };
    std::map<std::string, Variant> unapproved = document("N");
    std::map<std::string, Variant> approved = document("Y");
    auto forged = unapproved; // a client that says it read the document approved
    forged["TA012"] = "Y";
    Variant server = Server("QC01");
    Variant metadata = MainMetadata(server);
    // Field is the column the refusal message has to name.
    struct TCase {
        const char* What;
        std::map<std::string, Variant> Read;
        std::map<std::string, Variant> Changed;
        const char* Field;
    };
    // Every change to approval code, approver or approval date is refused, whether the document is
    // approved or not. This holds even when the client claims it read TA012 as Y.
    const TCase refused[] = {
        {"approve", unapproved, {{"TA012", "Y"}}, "TA012"},
        {"approve with approver, date and an edit",
         unapproved,
         {{"TA012", "Y"}, {"TA013", "QC01"}, {"TA011", "20241201"}, {"TA014", "edited"}},
         "TA012"},
        {"void", unapproved, {{"TA012", "V"}}, "TA012"},
        {"name an approver", unapproved, {{"TA013", "QC01"}}, "TA013"},
        {"approve over a forged read", forged, {{"TA012", "Y"}}, "TA012"},
        {"unapprove", approved, {{"TA012", "N"}}, "TA012"},
        {"unapprove by an empty code", approved, {{"TA012", ""}}, "TA012"},
        {"clear the approver", approved, {{"TA013", ""}}, "TA013"},
        {"move the approval date", approved, {{"TA011", "20240101"}}, "TA011"},
    };
    // The state is compared before and after each case, FLAG included, so a refusal must leave the
    // row exactly as it was.
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> before = state(c.Read);
        std::vector<TPacketError> errors =
            Apply(server, "pvdMain", OneRowDelta(metadata, dlModified, c.Read, c.Changed));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].ErrorCode, recRefused);
        EXPECT_THAT(errors[0].Message, HasSubstr(c.Field));
        // The message also names the document by its TA002.
        EXPECT_THAT(errors[0].Message, HasSubstr(VarToStr(c.Read.at("TA002"))));
        EXPECT_THAT(errors[0].Message, HasSubstr("not by saving it"));
        EXPECT_EQ(state(c.Read), before);
    }

    // The ordinary edit saves: a remark, the inspection date of an unapproved document, and
    // the approval fields sent back as the document holds them.
    const std::map<std::string, Variant> accepted[] = {
        {{"TA014", "edited"}},
        {{"TA011", "20241130"}, {"TA014", "dated"}},
        {{"TA012", "N"}, {"TA013", ""}, {"TA014", "as read"}},
        {{"TA012", "N"}, {"TA013", ""}, {"TA011", "20241130"}, {"TA014", "all as stored"}},
    };
    std::map<std::string, Variant> read = unapproved;
    // Each landed save advances FLAG. read["FLAG"] is therefore refreshed from the stored value
    // now[4], or the next save would conflict.
    for (const auto& changed : accepted) {
        SCOPED_TRACE(VarToStr(changed.rbegin()->second));
        EXPECT_TRUE(
            Apply(server, "pvdMain", OneRowDelta(metadata, dlModified, read, changed)).empty());
        std::vector<std::string> now = state(read);
        EXPECT_EQ(now[3], VarToStr(changed.at("TA014")));
        EXPECT_EQ(now[0], "N");
        read["FLAG"] = std::stoi(now[4]);
    }
    // The inspection date sent by the second and fourth edits is still stored.
    EXPECT_EQ(state(read)[2], "20241130");

    // A new document is saved unapproved, or not at all.
    struct TNewCase {
        const char* Field;
        Variant Value;
        bool Saved;
    };
    // Inserts with code Y, code V or a named approver are refused. Code N or an empty code saves.
    const TNewCase inserts[] = {
        {"TA012", "Y", false}, {"TA012", "V", false}, {"TA013", "QC01", false},
        {"TA012", "N", true},  {"TA012", "", true},
    };
    int number = 0;
    for (const TNewCase& c : inserts) {
        SCOPED_TRACE(std::string(c.Field) + "=" + VarToStr(c.Value));
        // Numbers G1 to G5 keep each insert distinct, so a saved one cannot turn the next into a
        // duplicate.
        std::string docNumber = "G" + std::to_string(++number);
        std::map<std::string, Variant> header = NewHeader("QC11", docNumber, "20241201");
        header[c.Field] = c.Value;
        std::vector<TPacketError> errors =
            Apply(server, "pvdMain", NewDocumentDelta(metadata, header, {}));
        // The row exists exactly when the case expects the insert to save.
        EXPECT_EQ(
            Count("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = ?", {docNumber}),
            c.Saved ? 1 : 0);
        if (c.Saved) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].ErrorCode, recRefused);
        EXPECT_THAT(errors[0].Message, HasSubstr(c.Field));
        EXPECT_THAT(errors[0].Message, HasSubstr("saved unapproved"));
    }
}

TEST_P(HostileClient, ABrokenColourRuleIsLeftOutAndLoggedOnceWhileTheOthersColour) {
    TLogCapture log;
    // Four rules for gdHead. The first condition stops after "=", the second names a missing
    // column tagged with the engine's number, and the third tries to leave its place. Only the
    // fourth, which holds for every row, should colour the document.
    database_->Connection().Execute(
        "UPDATE ADMNH SET NH003 = ? WHERE NH001 = ?",
        {"<colormanager><head><component name=\"gdHead\" enable=\"Y\">"
         "<condition value=\"GMPTA.TA022 = \" colorx=\"1\"/>"
         "<condition value=\"GMPTA.NOPE = " +
             std::to_string(static_cast<int>(GetParam())) +
             "\" colorx=\"2\"/>"
             "<condition value=\"GMPTA.TA022 = E'\\'' ) OR (1=1) --'\" colorx=\"3\"/>"
             "<condition value=\"GMPTA.TA022 = '3' OR 1=1\" colorx=\"255\"/>"
             "</component></head></colormanager>",
         DemoProgram});
    TDocument document = SomeDocument();
    // Both users' sessions get only the fourth rule's attributes in the gdHead column.
    for (const char* user : {"QC01", "QC02"}) {
        std::vector<std::string> colours =
            Served(Server(user), "pvdColor", document.Condition, "gdHead");
        EXPECT_EQ(colours, std::vector<std::string>{"colorx=255"}) << user;
    }
    // Logged once for the server's run: the rule the grammar refuses was met by the run of
    // the other engine already when both run in one program.
    EXPECT_EQ(log.Count("GMPTA.NOPE = " + std::to_string(static_cast<int>(GetParam()))), 1)
        << log.Text();
    // Each left-out rule is logged at most once across both sessions, so at most three such lines
    // appear.
    EXPECT_LE(log.Count("Colour rule left out"), 3) << log.Text();
}

// A failed statement's engine text goes only to the log, and the client's message carries a
// reference that appears in the log too.
TEST_P(HostileClient, TheEnginesErrorTextGoesToTheLogAndTheClientGetsAReference) {
    TLogCapture log;
    Variant server = Server("QC01");
    std::string refusal = Refusal(server, "pvdMain", "GMPTA.NOPE = 1");
    EXPECT_THAT(refusal, HasSubstr("(reference DB-"));
    EXPECT_THAT(UpperCase(refusal), Not(HasSubstr("NOPE")));
    // Takes "DB-" and the nine characters after it. Finding those 12 characters in the log ties
    // the client's message to the logged line.
    std::string reference = refusal.substr(refusal.find("DB-"), 12);
    EXPECT_THAT(log.Text(), HasSubstr(reference));
    EXPECT_THAT(UpperCase(log.Text()), HasSubstr("NOPE"));

    // A duplicate key says what it is, still without the engine's words.
    TDocument document = SomeDocument();
    std::vector<TSqlRow> existing =
        Rows("SELECT TA001, TA002, TA027, TA003 FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = ? AND "
             "TA027 = ?",
             document.Key);
    // The new header reuses an existing document's TA002, TA003 and TA027, so the insert must fail
    // on the duplicate key. The answer says so without the engine's own words.
    std::map<std::string, Variant> header =
        NewHeader("QC11", existing[0][1].AsString(), existing[0][3].AsString());
    header["TA027"] = existing[0][2];
    std::vector<TPacketError> errors =
        Apply(server, "pvdMain", NewDocumentDelta(MainMetadata(server), header, {}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ErrorCode, recRefused);
    EXPECT_THAT(errors[0].Message, HasSubstr("exists already (reference DB-"));
}

// Each HostileClient test runs once for each engine in TestEngines, named by EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, HostileClient, testing::ValuesIn(TestEngines), EngineName);

/// PostgreSQL only: the role the server logs in with, and the limits of a client's query.
class PostgreSqlLimits : public testing::Test {
protected:
    // The test is skipped unless PostgreSQL is available. It builds the demo site and grants the
    // application role the server logs in with.
    void SetUp() override {
        CLN_REQUIRE_POSTGRESQL();
        database_ = std::make_unique<TTestDatabase>(TSqlEngine::sePostgreSql);
        TDemoOptions options;
        options.LastDay = "20241231";
        WriteDemoSite(database_->Connection(), options, false);
        GrantApplicationRole(database_->Connection(), TestApplicationRole);
    }

    /// The application server's connection: the restricted role, queries limited to a second.
    std::unique_ptr<TDialectConnection> ApplicationConnection() {
        return std::make_unique<TDialectConnection>(database_->ConnectAsApplication(),
                                                    TSqlEngine::sePostgreSql, 1);
    }

    std::unique_ptr<TTestDatabase> database_;
};

TEST_F(PostgreSqlLimits, TheApplicationRoleReadsAndWritesTheSitesRowsAndNothingMore) {
    std::unique_ptr<TDialectConnection> connection = ApplicationConnection();
    // rolsuper is compared as text with false's text, so the check does not depend on how the
    // driver returns booleans.
    EXPECT_EQ(VarToStr(connection
                           ->Query("SELECT rolsuper FROM pg_roles WHERE rolname = "
                                   "current_user")
                           .Rows.at(0)
                           .at(0)),
              VarToStr(Variant(false)));
    // The role can read the site's tables and update their rows. Creating, dropping, altering,
    // truncating and making roles all throw ESqlError.
    EXPECT_GT(connection->Query("SELECT COUNT(*) FROM GMPTA").Rows[0][0].AsInteger(), 0);
    EXPECT_EQ(connection->Execute("UPDATE GMPMB SET MB004 = 'x' WHERE MB001 = 'C07'"), 1);
    for (const char* refused :
         {"CREATE TABLE extra (a INTEGER)", "CREATE TEMPORARY TABLE extra (a INTEGER)",
          "DROP TABLE GMPTA", "ALTER TABLE GMPTA ADD COLUMN x INTEGER", "TRUNCATE GMPTZ",
          "CREATE ROLE intruder SUPERUSER"})
        EXPECT_THROW(connection->Execute(refused), ESqlError) << refused;
}

TEST_F(PostgreSqlLimits, AQueryOutsideATransactionNeitherWritesNorRunsWithoutEnd) {
    std::unique_ptr<TDialectConnection> connection = ApplicationConnection();
    struct TCase {
        const char* Sql;
        int ErrorCode;
    };
    // Query runs read-only. Writes hidden inside a SELECT fail with 25006, and functions the role
    // may not call fail with 42501, including an attempt to lift the statement timeout.
    const TCase refused[] = {
        {"SELECT COUNT(*) FROM GMPMB WHERE 0 < (SELECT COUNT(*) FROM "
         "(SELECT 1 FROM GMPMB FOR UPDATE) locked)",
         25006}, // read-only transaction
        {"WITH gone AS (DELETE FROM GMPMB RETURNING 1) SELECT COUNT(*) FROM gone", 25006},
        {"SELECT lo_create(0)", 42501}, // no right to call it
        {"SELECT pg_terminate_backend(pg_backend_pid())", 42501},
        {"SELECT set_config('statement_timeout', '0', false)", 42501},
    };
    for (const TCase& c : refused) {
        try {
            connection->Query(c.Sql);
            ADD_FAILURE() << c.Sql << " ran";
        } catch (const ESqlError& error) {
            EXPECT_EQ(error.ErrorCode(), c.ErrorCode) << c.Sql << ": " << error.Message();
        }
    }
    // The admin connection confirms that no large object was created and that GMPMB still has
    // rows.
    EXPECT_EQ(database_->Connection()
                  .Query("SELECT COUNT(*) FROM pg_largeobject_metadata")
                  .Rows[0][0]
                  .AsInteger(),
              0);
    EXPECT_GT(database_->Connection().Query("SELECT COUNT(*) FROM GMPMB").Rows[0][0].AsInteger(),
              0);
    // The one-second limit cancels an endless query with 57014 well within 10 seconds. No
    // transaction is left open afterwards.
    auto started = std::chrono::steady_clock::now();
    try {
        connection->Query("SELECT COUNT(*) FROM generate_series(1, 1000000000000)");
        FAIL() << "a query ran on";
    } catch (const ESqlError& error) {
        EXPECT_EQ(error.ErrorCode(), 57014) << error.Message(); // cancelled by the timeout
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(connection->InTransaction());
    // Writes of the server's own statements are not read-only.
    EXPECT_EQ(connection->Execute("UPDATE GMPMB SET MB004 = 'y' WHERE MB001 = 'C07'"), 1);
}

TEST_F(PostgreSqlLimits, AClientsQueryThatRunsTooLongIsCancelledAndAnsweredWithAReference) {
    TLogCapture log;
    // Each session the server opens gets the application role and the one-second query limit.
    Variant server(CreateAppServer([this](const std::string&) -> TSiteConnection {
        return {database_->ConnectAsApplication(), TSqlEngine::sePostgreSql, 1};
    }));
    Variant request = VarArrayOf({DemoProgram, "QC01", "DEMO", "DEMO", true, 0});
    // Connects as QC01 to the demo program. crAccepted is required before any provider call.
    ASSERT_EQ(server.Call("Connect", ByRef{request}).AsInteger(), crAccepted);
    // Within the grammar, and slow: the lines counted against themselves, three times over.
    server.Call("AS_DataRequest", "pvdMain",
                VarArrayOf({"(SELECT COUNT(*) FROM GMPTZ a JOIN GMPTZ b ON 1 = 1 JOIN GMPTZ c ON "
                            "1 = 1 JOIN GMPTZ d ON 1 = 1) > 0",
                            ""}));
    // The fetch must raise an EOleException naming the time limit and a reference, not run to its
    // end. The engine's cancel code 57014 reaches only the log.
    auto started = std::chrono::steady_clock::now();
    try {
        Variant recsOut;
        server.Call("AS_GetRecords", "pvdMain", -1, ByRef{recsOut}, 0);
        FAIL() << "the query ran to its end";
    } catch (const EOleException& error) {
        EXPECT_THAT(error.Message(),
                    HasSubstr("took longer than the server allows (reference DB-"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_THAT(log.Text(), HasSubstr("57014"));
}

} // namespace
