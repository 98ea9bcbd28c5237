/*
 * Builds a demo database for a cleanroom inspection program as in-memory tables of rows. It draws
 * on fixed seed arrays, embedded data texts and one seeded pseudo-random engine, so the same
 * options give the same rows. TDemoBuilder::Run adds master data, then plans, measures, numbers
 * and links a year of inspections per room before the room, header, line and attachment tables
 * read that plan. Random draws are taken in call order, so adding or moving one changes every
 * later value. AddRow prepends each row's audit values and checks its width.
 */
#include "outside/server/DemoData.h"

#include "outside/server/DbSchema.h"
#include "outside/server/EmbeddedTexts.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <random>

// Index of the first column whose name matches, ignoring case, or -1 when none does.
int TDemoTable::ColumnIndex(const std::string& column) const {
    for (size_t i = 0; i < Columns.size(); ++i)
        if (SameText(Columns[i], column))
            return static_cast<int>(i);
    return -1;
}

// Answers "3" as soon as one count exceeds its limit, else "2"; a blank limit or count counts as
// 0. Limits 3520, 29, blank, 3 against counts 1200, 30, blank, 0 fail at the second pair, since 29
// < 30.
std::string JudgeInspection(const std::array<Variant, 4>& limits,
                            const std::array<Variant, 4>& counts) {
    auto valueOf = [](const Variant& value) { return value.IsBlank() ? 0.0 : value.AsFloat(); };
    for (size_t i = 0; i < limits.size(); ++i)
        if (valueOf(limits[i]) < valueOf(counts[i]))
            return "3";
    return "2";
}

namespace {

// --- Fixed master data of the plant ---

const char* const ProgramCode = "CLNI07";
const char* const PrintProgramCode = "CLNP44";

// One cleanroom. Level must be a code that ReadLevels produces and Cycle a code of CycleSeeds,
// else the builder throws when it looks them up.
struct TRoomSeed {
    const char* Code;
    const char* Name;
    const char* Building;
    const char* Level;
    // SamplingPoints turns this area into the number of sampling points, which sets the number of
    // line rows.
    double Area; // square metres
    const char* Cycle;
    const char* WorkCentre; // empty: the room is no work centre
    const char* WorkCentreName;
};

const char* const SterileBuilding = "无菌制剂车间";
const char* const SolidsBuilding = "口服固体制剂车间";
const char* const LabBuilding = "质量检验中心";

// Each room's index shifts its first planned day (see PlanInspections), so reordering or inserting
// rows changes the plan and every random value after it.
const TRoomSeed RoomSeeds[] = {
    {"S101", "灌装间A级区", SterileBuilding, "A-D", 12.0, "C07", "WC-F01", "无菌灌装线"},
    {"S102", "灌装间B级背景区", SterileBuilding, "B-D", 48.5, "C07", "WC-F01", "无菌灌装线"},
    {"S103", "冻干进出料A级区", SterileBuilding, "A-D", 9.6, "C07", "WC-L01", "冻干线"},
    {"S104", "冻干间B级背景区", SterileBuilding, "B-D", 36.0, "C07", "WC-L01", "冻干线"},
    {"S105", "配液间", SterileBuilding, "C-D", 30.2, "C30", "WC-P01", "配液系统"},
    {"S106", "轧盖间", SterileBuilding, "C-S", 22.4, "C30", "WC-F01", "无菌灌装线"},
    {"S107", "洗瓶间", SterileBuilding, "D-S", 40.0, "C90", "WC-W01", "洗烘瓶线"},
    {"S108", "二更衣间", SterileBuilding, "B-S", 10.5, "C30", "", ""},
    {"S109", "一更衣间", SterileBuilding, "D-S", 14.0, "C90", "", ""},
    {"S110", "物料传递间", SterileBuilding, "C-S", 8.0, "C30", "", ""},
    {"T201", "称量间", SolidsBuilding, "D-S", 18.0, "C90", "WC-G01", "制粒线"},
    {"T202", "制粒间", SolidsBuilding, "D-S", 65.0, "C90", "WC-G01", "制粒线"},
    {"T203", "压片间", SolidsBuilding, "D-S", 42.0, "C90", "WC-T01", "压片线"},
    {"T204", "包衣间", SolidsBuilding, "D-S", 38.0, "C90", "WC-T01", "压片线"},
    {"T205", "胶囊填充间", SolidsBuilding, "D-S", 35.0, "C90", "WC-C01", "胶囊线"},
    {"T206", "内包装间", SolidsBuilding, "D-S", 80.0, "C90", "WC-B01", "铝塑包装线"},
    {"T207", "中间站", SolidsBuilding, "D-S", 55.0, "C180", "", ""},
    {"T208", "洁具间", SolidsBuilding, "D-S", 6.0, "C180", "", ""},
    {"Q301", "无菌检查室", LabBuilding, "B-S", 16.0, "C30", "", ""},
    {"Q302", "无菌检查隔离器", LabBuilding, "A-S", 2.0, "C07", "WC-Q01", "无菌检查隔离器"},
    {"Q303", "微生物限度检查室", LabBuilding, "ISO7", 20.0, "C30", "", ""},
    {"Q304", "生物安全柜", LabBuilding, "ISO5", 1.5, "C30", "WC-Q02", "生物安全柜"},
    {"Q305", "阳性对照室", LabBuilding, "ISO7", 12.0, "C30", "", ""},
    {"Q306", "培养基制备间", LabBuilding, "ISO8", 25.0, "C90", "", ""},
    {"Q307", "精密仪器室", LabBuilding, "ISO8", 40.0, "C180", "", ""},
    {"Q308", "样品缓冲间", LabBuilding, "ISO6", 6.0, "C90", "", ""},
};

struct TCycleSeed {
    const char* Code;
    const char* Name;
    int Days;
};

// Days is both the step between a room's planned inspections and the gap added to get the next
// planned date written for it.
const TCycleSeed CycleSeeds[] = {
    {"C01", "每日", 1},    {"C07", "每周", 7},      {"C30", "每月", 30},
    {"C90", "每季度", 90}, {"C180", "每半年", 180}, {"C365", "每年", 365},
};

struct TUserSeed {
    const char* Code;
    const char* Name;
    const char* Group;
    const char* EnglishName;
    const char* InUse;
    const char* Department;
    const char* GroupList;
    const char* Rights; // POWER_DATA for the inspection program; empty: no rights row
};

// The first row is the model whose group, department, group list and rights every extra user from
// the options copies.
const TUserSeed UserSeeds[] = {
    {"DEMO", "演示用户", "QA", "Demo User", "Y", "质量保证部", "QA,QC",
     "CLNI07,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY"},
    {"QA01", "张敏", "QA", "Zhang Min", "Y", "质量保证部", "QA,QC",
     "CLNI07,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY"},
    {"QC01", "李强", "QC", "Li Qiang", "Y", "质量控制部", "QC",
     "CLNI07,N,N,YYYNNYYYYYNN,YYYNNYN,YNNNNYN"},
    {"QC02", "王芳", "QC", "Wang Fang", "Y", "质量控制部", "QC",
     "CLNI07,N,N,YYYNNYYYYYNN,YYYNNYN,YNNNNYN"},
    {"VIEW01", "赵磊", "AUD", "Zhao Lei", "Y", "审计部", "AUD",
     "CLNI07,N,N,NNNNNYRRNNNN,NNNNNYN,NNNNNYN"},
    {"HR01", "刘洋", "HR", "Liu Yang", "Y", "人力资源部", "HR", ""},
    {"OLD01", "陈静", "QC", "Chen Jing", "N", "质量控制部", "QC",
     "CLNI07,N,N,YYYNNYYYYYNN,YYYNNYN,YNNNNYN"},
};

// Document types of the inspection program: numbering kind 1 by day, 2 by month, 4 manual.
struct TDocTypeSeed {
    const char* Code;
    const char* Name;
    const char* Category;
    const char* Numbering;
    int Digits;
    const char* EnglishName;
    const char* Program;
};

// Only QC12 is marked periodic in the eleventh value. AssignNumbers uses its own widths 3, 5 and 4
// by type and does not read Digits. IQ01 belongs to another program and gets no inspections.
const TDocTypeSeed DocTypeSeeds[] = {
    {"QC11", "日常检验单", "Y4", "1", 3, "Routine inspection", ProgramCode},
    {"QC12", "定期检验单", "Y4", "2", 5, "Periodic inspection", ProgramCode},
    {"QC19", "实验室检验", "Y4", "4", 4, "Laboratory inspection", ProgramCode},
    {"IQ01", "进货检验单", "Y1", "1", 3, "Incoming inspection", "QMSI01"},
};

// AddCleanrooms writes the ISO basis for levels whose code starts with "ISO" and the GMP basis for
// all others.
const char* const TestBasisGmp = "GB/T 16292~16294-2010";
const char* const TestBasisIso = "ISO 14644-1:2015";

// Names of the four measured values, for judgement notes.
const char* const CountNames[4] = {"≥0.5um尘粒", "≥5um尘粒", "浮游菌", "沉降菌"};

// --- Reading the data files ---

std::vector<std::string> SplitLine(std::string_view line, char delimiter) {
    // Splits at every delimiter, with no quoting, and keeps empty fields: "a,,b" gives three
    // fields, and a trailing delimiter gives an empty last field.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(delimiter, start);
        fields.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// The data lines of a delimited text: comment lines ("#") and blank lines are skipped.
std::vector<std::vector<std::string>> ReadDelimited(std::string_view text, char delimiter,
                                                    size_t fieldCount) {
    // Lines are right-trimmed before they are tested, so a line of blanks is skipped as well. A
    // data line whose field count differs from fieldCount throws with the line's text.
    std::vector<std::vector<std::string>> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line = TrimRight(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields = SplitLine(line, delimiter);
        if (fields.size() != fieldCount)
            throw Exception("Malformed data line: " + line);
        lines.push_back(std::move(fields));
    }
    return lines;
}

// State is "1" at rest, "2" in operation and empty otherwise. A limit the file leaves empty stays
// unset and is written as Null later.
struct TLevel {
    std::string Code, Name, Grade, State, Standard;
    std::array<std::optional<double>, 4> Limits; // 0.5 um, 5 um, airborne, settling
    std::optional<double> Contact;
};

// An empty field means no value; any other text goes through StrToFloat.
std::optional<double> OptionalNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return StrToFloat(text);
}

// One level per line of the limits file; the code tells grade and state ("B-D": grade B in
// operation), with the EU rows prefixed "EU-" and the ISO classes written "ISO5".
std::vector<TLevel> ReadLevels() {
    // Fields are standard, grade, state, four limits and the contact value, and the header line is
    // skipped. A non-ISO row of grade B in operation gets code "B-D"; an EU one gets "EU-B-D". An
    // ISO grade written "ISO 7" becomes "ISO7". Any state other than at rest gives the "-D"
    // suffix.
    std::vector<TLevel> levels;
    for (const auto& fields : ReadDelimited(EmbeddedCleanroomLimits(), ',', 8)) {
        if (fields[0] == "standard")
            continue; // the header line
        TLevel level;
        const std::string& standard = fields[0];
        level.Grade = fields[1];
        level.State = fields[2] == "at_rest" ? "1" : fields[2] == "in_operation" ? "2" : "";
        std::string stateName = level.State == "1" ? "(静态)" : level.State == "2" ? "(动态)" : "";
        if (standard.starts_with("ISO")) {
            level.Code = StringReplace(level.Grade, " ", "", rfReplaceAll);
            level.Name = level.Grade + "级";
            level.Standard = "ISO 14644-1:2015";
        } else {
            bool eu = standard.starts_with("EU");
            level.Code = (eu ? "EU-" : "") + level.Grade + (level.State == "1" ? "-S" : "-D");
            level.Name = (eu ? "EU " : "") + level.Grade + "级" + stateName;
            level.Standard = eu ? "EU GMP附录1(2022)" : "中国GMP(2010)附录1";
        }
        for (size_t i = 0; i < 4; ++i)
            level.Limits[i] = OptionalNumber(fields[3 + i]);
        level.Contact = OptionalNumber(fields[7]);
        levels.push_back(std::move(level));
    }
    return levels;
}

// --- Deterministic pseudo-random numbers (the engine's sequence is fixed by the standard;
// the library's distributions are not, so they are not used) ---

class TRandom {
public:
    // Unit keeps the top 53 bits of a 64-bit output and scales by 2^-53. Between scales Unit by
    // the width of the range and truncates, so Between(0, 3) with Unit 0.8 gives 0 + int(3.2) = 3.
    explicit TRandom(std::uint64_t seed) : engine_(seed) {}
    /// In [0, 1).
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    /// In [low, high].
    int Between(int low, int high) { return low + static_cast<int>(Unit() * (high - low + 1)); }
    // True when one draw falls below probability, so Chance(0.06) holds for about six draws in a
    // hundred.
    bool Chance(double probability) { return Unit() < probability; }

private:
    std::mt19937_64 engine_;
};

// --- Dates ---

std::string Ymd(TDateTime date) {
    return FormatDateTime("yyyymmdd", date);
}

// Refuses text that is not exactly eight characters or not a valid calendar date; a part that is
// not a number becomes 0 and so fails TryEncodeDate.
TDateTime ParseYmd(const std::string& text) {
    TDateTime date = 0;
    if (text.size() != 8 ||
        !TryEncodeDate(StrToIntDef(text.substr(0, 4), 0), StrToIntDef(text.substr(4, 2), 0),
                       StrToIntDef(text.substr(6, 2), 0), date))
        throw Exception("Not a date (YYYYMMDD): " + text);
    return date;
}

// Inspections happen on working days: a Saturday or Sunday moves to the Monday after.
TDateTime NextWorkday(TDateTime date) {
    // Saturday moves two days ahead and Sunday one; any other day stays as it is.
    int weekday = DayOfWeek(date); // 1 Sunday .. 7 Saturday
    return weekday == 7 ? date + 2 : weekday == 1 ? date + 1 : date;
}

// "YYYYMMDDhhmmsszzz" of a day at the given minute after midnight.
std::string Stamp(TDateTime date, int minuteOfDay) {
    // Minute 510 gives hour 08 and minute 30, so the stamp ends in "083000000"; seconds and
    // milliseconds are always zero.
    return Ymd(date) + Format("%.2d%.2d00000", minuteOfDay / 60, minuteOfDay % 60);
}

// Sampling locations for a cleanroom area, as ISO 14644-1:2015 Table A.1 gives them.
int SamplingPoints(double area) {
    // Takes the first row whose area bound is at least the area. 12.0 m² gives 6 points (above 10,
    // up to 24), 48.5 m² gives 10, and anything above 1000 gives 27.
    static const std::pair<double, int> table[] = {
        {2, 1},    {4, 2},    {6, 3},    {8, 4},    {10, 5},   {24, 6},   {28, 7},
        {32, 8},   {36, 9},   {52, 10},  {56, 11},  {64, 12},  {68, 13},  {72, 14},
        {76, 15},  {104, 16}, {108, 17}, {116, 18}, {148, 19}, {156, 20}, {192, 21},
        {232, 22}, {276, 23}, {352, 24}, {436, 25}, {636, 26}, {1000, 27}};
    for (const auto& [maxArea, points] : table)
        if (area <= maxArea)
            return points;
    return 27;
}

// --- The builder ---

struct TInspection {
    // Points to a seed row and to an entry of the builder's levels_, both of which live as long as
    // the inspection.
    const TRoomSeed* Room = nullptr;
    const TLevel* Level = nullptr;
    int CycleDays = 0;
    TDateTime Date = 0;
    int Count = 1;
    int Origin = -1; // for a re-inspection: index of the first inspection
    std::string Type, Number;
    // Awaiting inspections are dated within the last two days, so they stay unmeasured and are
    // judged "1"; with ForcePass, Measure plants no failure.
    bool Awaiting = false;
    bool ForcePass = false;
    std::vector<std::array<Variant, 4>> Points;
    std::array<Variant, 4> Counts;
    // "1" is pending, "2" pass and "3" fail, as JudgementNote and the colour rule read them.
    std::string Judgement = "1";
    // Filled by LinkPreviousInspections; these stay empty for a room's first inspection.
    std::string LastDate, LastCount, PlannedDate;
};

class TDemoBuilder {
public:
    // The year ends on the given day or today and starts 364 days earlier, 365 days inclusive.
    // Master data is stamped at 08:00 thirty days before that. Only a reference to the options is
    // kept, so they must outlive the builder.
    explicit TDemoBuilder(const TDemoOptions& options)
        : options_(options), random_(options.Seed), levels_(ReadLevels()) {
        lastDay_ = options.LastDay.empty() ? Date() : ParseYmd(options.LastDay);
        firstDay_ = lastDay_ - 364;
        masterStamp_ = Stamp(firstDay_ - 30, 8 * 60);
    }

    // PlanInspections must come before AddCleanrooms, AddInspections and AddLookupSettings, which
    // read its plan. The steps also draw random numbers in this order.
    std::vector<TDemoTable> Run() {
        AddCompanyAndUsers();
        AddPrograms();
        AddDocumentTypes();
        AddLevelsAndCycles();
        PlanInspections();
        AddCleanrooms();
        AddInspections();
        AddLookupSettings();
        AddSystemParameters();
        AddMessages();
        AddColumnCapacities();
        // The tables are moved out, so the builder is spent after Run.
        return {std::make_move_iterator(tables_.begin()), std::make_move_iterator(tables_.end())};
    }

private:
    const TDemoOptions& options_;
    TRandom random_;
    std::vector<TLevel> levels_;
    TDateTime firstDay_ = 0, lastDay_ = 0;
    std::string masterStamp_;
    std::deque<TDemoTable> tables_; // a deque keeps references to earlier tables valid
    std::vector<TInspection> inspections_;
    std::vector<int> inspectionOrder_; // indexes of inspections_ by date

    // Appends an empty table with the audit columns first unless audit is false. The returned
    // reference stays valid while later tables are added, because they only go to the deque's end.
    TDemoTable& Table(const std::string& name, std::vector<std::string> columns,
                      bool audit = true) {
        TDemoTable& table = tables_.emplace_back();
        table.Name = name;
        if (audit)
            table.Columns.assign(std::begin(AuditColumnNames), std::end(AuditColumnNames));
        table.Columns.insert(table.Columns.end(), columns.begin(), columns.end());
        return table;
    }

    // The audit values are prepended, so a table made with audit false takes an empty audit list.
    // A row of the wrong width throws instead of shifting into other columns.
    static void AddRow(TDemoTable& table, std::vector<Variant> audit, std::vector<Variant> values) {
        audit.insert(audit.end(), values.begin(), values.end());
        if (audit.size() != table.Columns.size())
            throw Exception("Demo row of " + table.Name + " does not fit its columns");
        table.Rows.push_back(std::move(audit));
    }

    // Audit values of master data, entered by the demo user before the year began.
    std::vector<Variant> MasterAudit() const {
        // Values follow AuditColumnNames: company, creator, group, creation stamp, no modifier or
        // modification stamp, flag 1.
        return {options_.Company, "DEMO", "QA", masterStamp_, "", "", 1};
    }

    // Linear search by exact code; a room whose level the limits file lacks throws here.
    const TLevel& Level(const std::string& code) const {
        for (const TLevel& level : levels_)
            if (level.Code == code)
                return level;
        throw Exception("Unknown cleanroom level " + code);
    }

    static int CycleDays(const std::string& code) {
        for (const TCycleSeed& cycle : CycleSeeds)
            if (code == cycle.Code)
                return cycle.Days;
        throw Exception("Unknown inspection cycle " + code);
    }

    // An unset limit becomes Null, not 0, in the rows.
    static Variant Limit(const std::optional<double>& limit) {
        return limit ? Variant(*limit) : Variant::Null();
    }

    void AddCompanyAndUsers() {
        TDemoTable& companies =
            Table("KTRMB", {"MB001", "MB002", "MB003", "MB004", "MB005", "MB006", "MB007", "MB008",
                            "MB009", "MB010", "MB011"});
        AddRow(companies, MasterAudit(),
               {options_.Company, "示范制药有限公司", options_.Database,
                "Demo Pharmaceutical Co., Ltd.", "江苏省苏州市工业园区示范路1号", "0512-60000000",
                "91320500000000000X", "", "", "", ""});

        TDemoTable& users =
            Table("KTRMA", {"MA001", "MA002", "MA003", "MA004", "MA005", "MA006", "MA007"});
        TDemoTable& rights = Table("KTRMF", {"MF001", "MF002", "MF003", "MF004", "MF005"});
        for (const TUserSeed& user : UserSeeds) {
            AddRow(users, MasterAudit(),
                   {user.Code, user.Name, user.Group, user.EnglishName, user.InUse, user.Department,
                    user.GroupList});
            // Tests for a non-empty rights text, so HR01 gets a user row but no rights row.
            if (*user.Rights)
                AddRow(rights, MasterAudit(),
                       {options_.Company, user.Code, ProgramCode, user.Rights, ""});
        }
        const TUserSeed& model = UserSeeds[0];
        // Extra users take their code as name and English name. A code that repeats a seeded one
        // is added again without a check.
        for (const std::string& code : options_.ExtraUsers) {
            AddRow(users, MasterAudit(),
                   {code, code, model.Group, code, "Y", model.Department, model.GroupList});
            AddRow(rights, MasterAudit(), {options_.Company, code, ProgramCode, model.Rights, ""});
        }
    }

    void AddPrograms() {
        TDemoTable& programs =
            Table("ADMMB", {"MB001", "MB002", "MB003", "MB004", "MB005", "MB006", "MB007", "MB008",
                            "MB009", "MB010", "MB011", "MB012", "MB013"});
        // The two program texts name the transaction server and the transaction program the
        // program's approvals run through.
        AddRow(programs, MasterAudit(),
               {ProgramCode, "洁净室检验记录", PrintProgramCode, "Txnova.TxnManager", ProgramCode,
                "", "", "", "N", "", "Cleanroom Inspection Record", "潔淨室檢驗記錄", "GMP"});
        AddRow(programs, MasterAudit(),
               {PrintProgramCode, "洁净室检验记录打印", "", "", "", "", "", "", "N", "",
                "Cleanroom Inspection Record Print", "潔淨室檢驗記錄列印", "GMP"});
        AddRow(programs, MasterAudit(),
               {"CLNI01", "洁净室信息维护", "", "", "", "", "", "", "N", "",
                "Cleanroom Maintenance", "潔淨室資訊維護", "GMP"});
        AddRow(programs, MasterAudit(),
               {"NTFY05", "消息中心", "", "", "", "", "", "", "N", "", "Message Centre", "訊息中心",
                "ADM"});

        // What the application server answers at login for the inspection program.
        TDemoTable& serverData = Table("ADMSD", {"SD001", "SD002", "SD003"});
        // M11_KEY and D11_KEY name the columns AddInspections fills with type, number and count,
        // plus point number for lines. FLOW_STATUS names TA025, where it writes the sign-off
        // state.
        const char* const entries[][2] = {
            {"M11_TABLE", "GMPTA"},
            {"M11_KEY", "TA001,TA002,TA027"},
            {"M11_SELECT",
             "SELECT GMPTA.*, CMSMQ.MQ002 AS TA001C, GMPME.ME002 AS TA004C, GMPMB.MB002 AS TA005C, "
             "GMPME.ME004 AS TA004C2, GMPME.ME005 AS TA004C3, GMPME.ME013 AS TA004C4, "
             "GMPME.ME014 AS TA004C5, GMPME.ME015 AS TA004C6, KTRMA.MA002 AS TA013C "
             "FROM GMPTA GMPTA "
             "LEFT JOIN CMSMQ CMSMQ ON CMSMQ.MQ001 = GMPTA.TA001 "
             "LEFT JOIN GMPME GMPME ON GMPME.ME001 = GMPTA.TA004 "
             "LEFT JOIN GMPMB GMPMB ON GMPMB.MB001 = GMPTA.TA005 "
             "LEFT JOIN KTRMA KTRMA ON KTRMA.MA001 = GMPTA.TA013"},
            {"D11_TABLE", "GMPTZ"},
            {"D11_KEY", "TZ001,TZ002,TZ003,TZ004"},
            {"D11_SELECT", "SELECT GMPTZ.* FROM GMPTZ GMPTZ"},
            {"MAX_RECORD", "100"},
            // The sign-off status field the workflow engine moves.
            {"FLOW_STATUS", "TA025"},
        };
        for (const auto& entry : entries)
            AddRow(serverData, MasterAudit(), {ProgramCode, entry[0], entry[1]});
    }

    void AddDocumentTypes() {
        TDemoTable& types =
            Table("CMSMQ", {"MQ001", "MQ002", "MQ003", "MQ004", "MQ005", "MQ006", "MQ007", "MQ008",
                            "MQ009", "MQ010", "MQ011", "MQ012", "MQ013"});
        for (const TDocTypeSeed& type : DocTypeSeeds) {
            // Only QC12 gets "Y" in the eleventh column.
            bool periodic = std::string(type.Code) == "QC12";
            AddRow(types, MasterAudit(),
                   {type.Code, type.Name, type.Category, type.Numbering, type.Digits,
                    type.EnglishName, type.Program, "Y", "N", "", periodic ? "Y" : "N", "N", "N"});
        }
        // Periodic inspections go through the sign-off workflow when it is switched on.
        TDemoTable& signOff = Table(
            "ADMMQ", {"MQ001", "MQ002", "MQ003", "MQ004", "MQ005", "MQ006", "MQ007", "MQ008"});
        // Both sign-off rows name QC12, the one type for which AddInspections writes a sign-off
        // state other than "N".
        AddRow(signOff, MasterAudit(), {ProgramCode, "QC12", "y", "N", "GMP-QC12", "Y", "Y", "N"});
        TDemoTable& serviceSignOff = Table(
            "AXSMC", {"MC001", "MC002", "MC003", "MC004", "MC005", "MC006", "MC007", "MC008"});
        AddRow(serviceSignOff, MasterAudit(),
               {ProgramCode, "QC12", "GMP-QC12", "定期检验签核", "", "y", "Y", "Y"});
    }

    // Level rows hold code, four limits, name, grade, state, standard and contact value; unset
    // numbers become Null.
    void AddLevelsAndCycles() {
        TDemoTable& levels = Table("GMPMD", {"MD001", "MD002", "MD003", "MD004", "MD005", "MD006",
                                             "MD007", "MD008", "MD009", "MD010"});
        for (const TLevel& level : levels_)
            AddRow(levels, MasterAudit(),
                   {level.Code, Limit(level.Limits[0]), Limit(level.Limits[1]),
                    Limit(level.Limits[2]), Limit(level.Limits[3]), level.Name, level.Grade,
                    level.State, level.Standard, Limit(level.Contact)});
        TDemoTable& cycles = Table("GMPMB", {"MB001", "MB002", "MB003", "MB004"});
        for (const TCycleSeed& cycle : CycleSeeds)
            AddRow(cycles, MasterAudit(), {cycle.Code, cycle.Name, cycle.Days, ""});
    }

    // --- Inspections ---

    static std::string DocumentType(const TRoomSeed& room, int cycleDays) {
        // Laboratory rooms always take QC19. Other rooms take QC11 for cycles up to 30 days and
        // QC12 beyond, so weekly S101 is QC11 and quarterly S107 is QC12.
        if (std::string(room.Building) == LabBuilding)
            return "QC19";
        return cycleDays <= 30 ? "QC11" : "QC12";
    }

    // Every cleanroom is inspected once per cycle through the year; a failed inspection is
    // repeated a few days later under the same document number with the next count.
    void PlanInspections() {
        for (size_t r = 0; r < std::size(RoomSeeds); ++r) {
            const TRoomSeed& room = RoomSeeds[r];
            int cycleDays = CycleDays(room.Cycle);
            // The first planned day is offset by the room's index modulo the smaller of its cycle
            // and 5: room index 7 on a 30-day cycle starts two days in. Planned days step from the
            // unshifted day, so weekend moves never add up.
            for (TDateTime planned = firstDay_ + static_cast<int>(r) % std::min(cycleDays, 5);
                 planned <= lastDay_; planned += cycleDays) {
                TDateTime date = NextWorkday(planned);
                // Later planned days only grow, so the first one past the end stops the room.
                if (date > lastDay_)
                    break;
                TInspection inspection;
                inspection.Room = &room;
                inspection.Level = &Level(room.Level);
                inspection.CycleDays = cycleDays;
                inspection.Date = date;
                inspection.Type = DocumentType(room, cycleDays);
                // Dates within the last two days stay unmeasured.
                inspection.Awaiting = date > lastDay_ - 2;
                Measure(inspection);
                // The original is stored before its repeat, so Origin is the index just pushed.
                // Indexes into inspections_ stay fixed because only inspectionOrder_ is sorted.
                inspections_.push_back(inspection);
                // A failed inspection gets a repeat three days on, moved to a working day, unless
                // that falls after the last day. Repeats are never repeated themselves.
                TDateTime repeat = NextWorkday(date + 3);
                if (inspection.Judgement != "3" || repeat > lastDay_)
                    continue;
                TInspection again = inspection;
                again.Origin = static_cast<int>(inspections_.size()) - 1;
                again.Count = 2;
                again.Date = repeat;
                // With ForcePass every share is at most 0.65, so with a non-negative limit each
                // value stays at or below it and the repeat passes unless it is awaiting.
                again.ForcePass = true;
                again.Awaiting = repeat > lastDay_ - 2;
                Measure(again);
                inspections_.push_back(again);
            }
        }
        inspectionOrder_.resize(inspections_.size());
        std::iota(inspectionOrder_.begin(), inspectionOrder_.end(), 0);
        // stable_sort keeps equal dates in creation order, by room and then by time, so numbering
        // and links are repeatable.
        std::stable_sort(inspectionOrder_.begin(), inspectionOrder_.end(), [this](int a, int b) {
            return inspections_[a].Date < inspections_[b].Date;
        });
        // Both walk inspectionOrder_. The pointers that LinkPreviousInspections keeps stay valid
        // because inspections_ no longer grows.
        AssignNumbers();
        LinkPreviousInspections();
    }

    // Counts per sampling point: mostly well below the limit; now and then one value of one
    // point above it. A value without a limit is not measured (Null).
    void Measure(TInspection& inspection) {
        const TLevel& level = *inspection.Level;
        int points = SamplingPoints(inspection.Room->Area);
        // An awaiting inspection has no points, zero counts rather than Null, and takes no random
        // draws.
        if (inspection.Awaiting) {
            inspection.Points.clear();
            inspection.Counts = {0, 0, 0, 0};
            inspection.Judgement = "1";
            return;
        }
        int failPoint = -1, failCount = -1;
        // The chance draw is made only without ForcePass, so a forced pass takes one draw fewer.
        if (!inspection.ForcePass && random_.Chance(0.06)) {
            failPoint = random_.Between(0, points - 1);
            failCount = random_.Between(0, 3);
            // A count the level leaves open cannot exceed it: the first one it limits does.
            for (int k = 0; k < 4 && !level.Limits[failCount]; ++k)
                failCount = k;
            // A level that limits nothing gets no failure.
            if (!level.Limits[failCount])
                failPoint = failCount = -1;
        }
        inspection.Points.assign(points, {});
        for (int p = 0; p < points; ++p) {
            for (int k = 0; k < 4; ++k) {
                const std::optional<double>& limit = level.Limits[k];
                if (!limit) {
                    inspection.Points[p][k] = Variant::Null();
                    continue;
                }
                // A planted failure takes 1.1 to 1.9 of the limit. Other values take 0.02 to 0.65,
                // with low values likelier because the draw is squared. Limit 3520 with draw 0.5
                // gives share 0.1775 and value 624; limit 29 with failure share 1.5 gives 43 + 1 =
                // 44.
                double share = p == failPoint && k == failCount
                                   ? 1.1 + 0.8 * random_.Unit()
                                   : 0.02 + 0.63 * std::pow(random_.Unit(), 2);
                double value = std::floor(*limit * share);
                if (p == failPoint && k == failCount)
                    value += 1; // above the limit even where the limit is 0 or 1
                inspection.Points[p][k] = value;
            }
        }
        // Each count is the highest value over all points, starting from 0; an unlimited count
        // stays Null.
        for (int k = 0; k < 4; ++k) {
            if (!level.Limits[k]) {
                inspection.Counts[k] = Variant::Null();
                continue;
            }
            double highest = 0;
            for (const auto& point : inspection.Points)
                highest = std::max(highest, point[k].AsFloat());
            inspection.Counts[k] = highest;
        }
        // Unset limits are passed as Null, and their counts are Null too, so both count as 0 and
        // never fail.
        inspection.Judgement = JudgeInspection(LevelLimits(level), inspection.Counts);
    }

    static std::array<Variant, 4> LevelLimits(const TLevel& level) {
        return {Limit(level.Limits[0]), Limit(level.Limits[1]), Limit(level.Limits[2]),
                Limit(level.Limits[3])};
    }

    // Automatic numbers run without gaps per document type and day (QC11) or month (QC12);
    // the laboratory's manual numbers run per year.
    void AssignNumbers() {
        // Serials run per type and prefix in date order. The third QC11 inspection of a day ends
        // in "003"; the first QC19 of a year is "QL", the two-digit year, then "-0001".
        std::map<std::string, int> lastSerial;
        for (int index : inspectionOrder_) {
            TInspection& inspection = inspections_[index];
            // Repeats are skipped here so that they take no serial of their own.
            if (inspection.Origin >= 0)
                continue;
            std::string prefix;
            int digits = 0;
            if (inspection.Type == "QC11") {
                prefix = Ymd(inspection.Date);
                digits = 3;
            } else if (inspection.Type == "QC12") {
                prefix = FormatDateTime("yyyymm", inspection.Date);
                digits = 5;
            } else {
                prefix = "QL" + FormatDateTime("yy", inspection.Date) + "-";
                digits = 4;
            }
            int serial = ++lastSerial[inspection.Type + prefix];
            inspection.Number = prefix + Format("%.*d", digits, serial);
        }
        // Repeats copy their origin's number and differ from it only by Count.
        for (TInspection& inspection : inspections_)
            if (inspection.Origin >= 0)
                inspection.Number = inspections_[inspection.Origin].Number;
    }

    // Each inspection names the one before it of the same cleanroom and the planned date.
    void LinkPreviousInspections() {
        // Keyed by room code, so a repeat's predecessor is its own origin and its planned date is
        // the origin's date plus the cycle. LastCount is padded to four digits, e.g. "0001".
        std::map<std::string, const TInspection*> previous;
        for (int index : inspectionOrder_) {
            TInspection& inspection = inspections_[index];
            // A reference into the map, so the assignment below updates the room's entry.
            const TInspection*& last = previous[inspection.Room->Code];
            if (last) {
                inspection.LastDate = Ymd(last->Date);
                inspection.LastCount = Format("%.4d", last->Count);
                inspection.PlannedDate = Ymd(last->Date + inspection.CycleDays);
            }
            last = &inspection;
        }
    }

    // Scans in date order and keeps the last match, so ties go to the inspection created later;
    // nullptr when the room was never inspected.
    const TInspection* LatestInspection(const std::string& room) const {
        const TInspection* latest = nullptr;
        for (int index : inspectionOrder_)
            if (inspections_[index].Room->Code == room)
                latest = &inspections_[index];
        return latest;
    }

    // ME009 to ME011 take the latest inspection's date, its count, and that date plus the cycle.
    // They stay empty for a room without inspections. A level without a state is written as "1"; a
    // room with a work centre gets "1", others "2".
    void AddCleanrooms() {
        TDemoTable& rooms =
            Table("GMPME", {"ME001", "ME002", "ME003", "ME004", "ME005", "ME006", "ME007", "ME008",
                            "ME009", "ME010", "ME011", "ME012", "ME013", "ME014", "ME015"});
        for (const TRoomSeed& room : RoomSeeds) {
            const TLevel& level = Level(room.Level);
            const TInspection* latest = LatestInspection(room.Code);
            bool iso = level.Code.starts_with("ISO");
            bool workCentre = *room.WorkCentre != '\0';
            AddRow(rooms, MasterAudit(),
                   {room.Code, room.Name, level.Code, FloatToStr(room.Area),
                    iso ? TestBasisIso : TestBasisGmp, room.Building,
                    level.State.empty() ? std::string("1") : level.State, room.Cycle,
                    latest ? Ymd(latest->Date) : "", latest ? Format("%.4d", latest->Count) : "",
                    latest ? Ymd(latest->Date + CycleDays(room.Cycle)) : "", "",
                    workCentre ? "1" : "2", room.WorkCentre, room.WorkCentreName});
        }
    }

    // For "3" the note lists each count above its limit, joined by "、". Unset limits and Null
    // counts both read as 0, so unmeasured values never appear.
    static std::string JudgementNote(const TInspection& inspection) {
        if (inspection.Judgement == "1")
            return "";
        if (inspection.Judgement == "2")
            return "符合" + inspection.Level->Name + "标准";
        std::string note;
        const TLevel& level = *inspection.Level;
        for (int k = 0; k < 4; ++k) {
            double limit = level.Limits[k].value_or(0);
            double count = inspection.Counts[k].IsBlank() ? 0 : inspection.Counts[k].AsFloat();
            if (count > limit)
                note += (note.empty() ? "" : "、") + std::string(CountNames[k]);
        }
        return note + "超标，需复检";
    }

    // TA022 receives the judgement and TA012 the approved flag, the two columns the colour rule of
    // AddLookupSettings tests.
    void AddInspections() {
        TDemoTable& headers =
            Table("GMPTA",
                  {"TA001", "TA002", "TA027", "TA003", "TA004", "TA005", "TA006", "TA007", "TA008",
                   "TA009", "TA010", "TA011", "TA012", "TA013", "TA014", "TA015", "TA016", "TA017",
                   "TA018", "TA019", "TA020", "TA021", "TA022", "TA023", "TA024", "TA025", "TA026",
                   "TA028", "TA029", "TA030", "TA031", "TA032", "UDF01"});
        TDemoTable& lines = Table("GMPTZ", {"TZ001", "TZ002", "TZ003", "TZ004", "TZ005", "TZ006",
                                            "UDF01", "UDF51", "UDF52", "UDF53", "UDF54"});
        for (int index : inspectionOrder_) {
            const TInspection& inspection = inspections_[index];
            const TLevel& level = *inspection.Level;
            // Draws are taken in date order: inspector, creation minute between 08:00 and 16:00,
            // then two in the header list. A braced list is evaluated left to right, so this order
            // is fixed.
            std::string inspector = random_.Chance(0.5) ? "QC01" : "QC02";
            // Approved means measured and dated at least seven days before the last day. Only then
            // are the modifier, the modification stamp (next working day, 10:00) and flag 2 set.
            bool approved = !inspection.Awaiting && inspection.Date <= lastDay_ - 7;
            std::string created = Stamp(inspection.Date, random_.Between(8 * 60, 16 * 60));
            std::string count = Format("%.4d", inspection.Count);
            std::string state = level.State.empty() ? "1" : level.State;
            // Only QC12 carries a sign-off state: "3" once approved, "0" before.
            std::string signOff = inspection.Type != "QC12" ? "N" : approved ? "3" : "0";
            std::vector<Variant> audit = {
                options_.Company,
                inspector,
                "QC",
                created,
                approved ? "QA01" : "",
                approved ? Stamp(NextWorkday(inspection.Date + 1), 10 * 60) : "",
                approved ? 2 : 1};
            std::array<Variant, 4> limits = LevelLimits(level);
            // An awaiting inspection has no points, yet its header still states how many points
            // its area calls for.
            AddRow(
                headers, audit,
                {inspection.Type,
                 inspection.Number,
                 count,
                 Ymd(inspection.Date),
                 inspection.Room->Code,
                 inspection.Room->Cycle,
                 "",
                 state,
                 inspection.LastDate,
                 inspection.LastCount,
                 inspection.PlannedDate,
                 Ymd(inspection.Date),
                 approved ? "Y" : "N",
                 approved ? "QA01" : "",
                 inspection.Count > 1 ? "复检" : "",
                 random_.Between(20, 24),
                 random_.Between(45, 60),
                 static_cast<int>(inspection.Points.empty() ? SamplingPoints(inspection.Room->Area)
                                                            : inspection.Points.size()),
                 inspection.Counts[0],
                 inspection.Counts[1],
                 inspection.Counts[2],
                 inspection.Counts[3],
                 inspection.Judgement,
                 level.Code,
                 approved ? 1 : 0,
                 signOff,
                 0,
                 limits[0],
                 limits[1],
                 limits[2],
                 limits[3],
                 JudgementNote(inspection),
                 inspection.Room->Building});
            // One line per sampling point, with the header's audit values, so awaiting inspections
            // have no lines. A point is "Y" when it passes the level's limits on its own.
            for (size_t p = 0; p < inspection.Points.size(); ++p) {
                const auto& point = inspection.Points[p];
                AddRow(lines, audit,
                       {inspection.Type, inspection.Number, count, Format("%.4d", int(p + 1)),
                        JudgeInspection(limits, point) == "2" ? "Y" : "N", state,
                        Format("采样点%d", int(p + 1)), point[0], point[1], point[2], point[3]});
            }
        }
    }

    // --- Settings the screens read ---

    void AddLookupSettings() {
        // Labels for the UDF columns that AddInspections fills in GMPTA and GMPTZ.
        TDemoTable& labels = Table("ADMMD", {"MD001", "MD002", "MD003", "MD004"});
        const char* const labelRows[][4] = {
            {"GMPTA", "UDF01", "所在建筑", "Building"},
            {"GMPTZ", "UDF01", "采样点", "Sampling point"},
            {"GMPTZ", "UDF51", "尘粒数(>=0.5um)", "Particles >= 0.5 um"},
            {"GMPTZ", "UDF52", "尘粒数(>=5um)", "Particles >= 5 um"},
            {"GMPTZ", "UDF53", "浮游菌数", "Airborne bacteria"},
            {"GMPTZ", "UDF54", "沉降菌数", "Settling bacteria"},
        };
        for (const auto& row : labelRows)
            AddRow(labels, MasterAudit(), {row[0], row[1], row[2], row[3]});

        TDemoTable& links = Table("ADMMR", {"MR001", "MR002", "MR003", "MR004", "MR005", "MR006",
                                            "MR007", "MR008", "MR009", "MR010", "MR011"});
        AddRow(links, MasterAudit(),
               {ProgramCode, "L001", "", "TA004", "", "CLNI01", "ME001", "", "", "", 1});

        TDemoTable& formats = Table("WARRANT", {"NT001", "NT002", "NT003"});
        AddRow(formats, MasterAudit(), {"CLNP44-洁净室检验记录(标准)", 1, "CLNP44_1.rpt"});
        AddRow(formats, MasterAudit(), {"CLNP44-洁净室检验记录(含采样点)", 2, "CLNP44_2.rpt"});

        TDemoTable& colours = Table("ADMNH", {"NH001", "NH002", "NH003"});
        AddRow(colours, MasterAudit(),
               {ProgramCode, "不合格与未审核的检验",
                "<colormanager><head><component name=\"gdHead\" enable=\"Y\">"
                "<condition value=\"GMPTA.TA022 = '3'\" colorx=\"255\" bkcolor=\"13421823\" "
                "msg=\"判定不合格\"/>"
                "<condition value=\"GMPTA.TA012 = 'N'\" colorx=\"8388608\" bkcolor=\"16777215\" "
                "msg=\"未审核\"/>"
                "</component></head></colormanager>"});

        TDemoTable& currencies =
            Table("CMSMF", {"MF001", "MF002", "MF003", "MF004", "MF005", "MF006", "MF007"});
        AddRow(currencies, MasterAudit(), {"RMB", "人民币", 4, 2, 4, 2, "Renminbi"});
        AddRow(currencies, MasterAudit(), {"USD", "美元", 4, 2, 4, 2, "US Dollar"});
        AddRow(currencies, MasterAudit(), {"EUR", "欧元", 4, 2, 4, 2, "Euro"});

        TDemoTable& settings =
            Table("USRDEF", {"UD001", "UD002", "UD003", "UD004", "UD005"}, false);
        // One row per user listed in the options; the table has no audit columns.
        for (const std::string& user : options_.ColourUsers)
            AddRow(settings, {},
                   {options_.Company, user, ProgramCode, "InputSettings003",
                    "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>"});

        // Phrases of the remark and judgement-note edits, for everyone of the company.
        TDemoTable& phrases = Table("USRPH", {"PH001", "PH002", "PH003", "PH004"}, false);
        const char* const phraseTexts[] = {"符合标准", "超标，需复检", "复检合格", "设备维护后检验",
                                           "停产期间未检验"};
        // Phrases are numbered from 1 in the order listed.
        int order = 0;
        for (const char* text : phraseTexts)
            AddRow(phrases, {}, {options_.Company, "", ++order, text});

        // The first failed inspections carry the particle counter's printout.
        TDemoTable& attachments =
            Table("ATTACH",
                  {"Parent", "CompanyID", "KeyValues", "SeqNo", "KeyFields", "UserID", "Type",
                   "FileName", "DocID", "Revision", "AddDate", "AddTime"},
                  false);
        // Only the first three failed inspections in date order get an attachment. The key joins
        // type, number and count with "||" in the order KeyFields names.
        int attached = 0;
        for (int index : inspectionOrder_) {
            const TInspection& inspection = inspections_[index];
            if (inspection.Judgement != "3" || attached == 3)
                continue;
            ++attached;
            std::string key = inspection.Type + "||" + inspection.Number + "||" +
                              Format("%.4d", inspection.Count);
            AddRow(attachments, {},
                   {ProgramCode, options_.Company, key, 1, "TA001||TA002||TA027", "QC01", "PDF",
                    "粒子计数器打印记录_" + inspection.Number + ".pdf", "", "1",
                    Ymd(inspection.Date), "163000"});
        }
    }

    void AddSystemParameters() {
        TDemoTable& parameters = Table("SYSPARA", {"SP001", "SP002", "SP003", "SP004"}, false);
        for (const auto& fields : ReadDelimited(EmbeddedSystemParameters(), '\t', 3)) {
            // "@CLOSED_MONTH" becomes the year and month of the first day; other values are copied
            // as read.
            std::string value =
                fields[1] == "@CLOSED_MONTH" ? FormatDateTime("yyyymm", firstDay_) : fields[1];
            AddRow(parameters, {}, {options_.Company, fields[0], value, fields[2]});
        }
    }

    void AddMessages() {
        TDemoTable& messages = Table("SYSMSG", {"MS001", "MS002", "MS003", "MS004"}, false);
        for (const auto& fields : ReadDelimited(EmbeddedMessages(), '\t', 4))
            AddRow(messages, {}, {fields[0], fields[1], fields[2], fields[3]});
    }

    // The capacity of every number column, as the schema declares it.
    void AddColumnCapacities() {
        // Only NUMERIC columns get rows; INTEGER and text columns are left out. Site parses the
        // schema on first use.
        TDemoTable& capacities = Table("NUMFD", {"FD001", "FD002", "FD003", "FD004"});
        for (const TDbTable& table : TDbSchema::Site().Tables())
            for (const TDbColumn& column : table.Columns)
                if (column.Kind == TColumnKind::ckNumeric)
                    AddRow(capacities, MasterAudit(),
                           {table.Name, column.Name, column.Precision, column.Scale});
    }
};

} // namespace

// The builder lives only for this call, so the options need last only through it.
std::vector<TDemoTable> MakeDemoData(const TDemoOptions& options) {
    return TDemoBuilder(options).Run();
}
