#include "outside/host/LookupCatalog.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The document types, cleanrooms and the like: every look-up the module's programs name.
const TLookupCode LookupCodes[] = {
    // Program definition: name, print program, two texts, three sign-off settings, flag,
    // mode, English name, Traditional Chinese name, system code.
    {"ADMMB",
     "06",
     "SELECT MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010, MB011, MB012, MB013 "
     "FROM ADMMB",
     "",
     {"MB001 = ?"},
     "MB001"},
    // Column capacities of a table's number columns: column, precision, scale.
    {"NUMFD", "01", "SELECT FD002, FD003, FD004 FROM NUMFD", "", {"FD001 = ?"}, "FD002"},
    // Label of one user-defined field (table, field): label for 936/950, label for others.
    {"ADMMD", "02", "SELECT MD003, MD004 FROM ADMMD", "", {"MD001 = ?", "MD002 = ?"}, "MD002"},
    // Labels of a table's user-defined fields: field, the two labels.
    {"ADMMD", "03", "SELECT MD002, MD003, MD004 FROM ADMMD", "", {"MD001 = ?"}, "MD002"},
    // The look-up of a user-defined field (kind, the two parts of its file reference):
    // table code, function code.
    {"F2LINK",
     "01",
     "SELECT LK004, LK005 FROM F2LINK",
     "",
     {"LK001 = ?", "LK002 = ?", "LK003 = ?"},
     "LK002, LK003"},
    // The document of an item, and of a document code: document id, revision.
    {"INVMB",
     "12",
     "SELECT MB006, MB007, MB001, MB002 FROM INVMB",
     "MB006 <> ''",
     {"MB001 = ?"},
     "MB001"},
    {"CMSMV",
     "07",
     "SELECT MV003, MV004, MV001, MV002 FROM CMSMV",
     "MV003 <> ''",
     {"MV001 = ?"},
     "MV001"},
    // Items by code, and by code or bar code.
    {"INVMB", "63", "SELECT MB001, MB002, MB003, MB004 FROM INVMB", "", {"MB001 = ?"}, "MB001"},
    {"INVMB",
     "64",
     "SELECT MB001, MB002, MB003, MB004 FROM INVMB",
     "",
     {"(MB001 = ? OR MB001 IN (SELECT MH002 FROM INVMH WHERE MH001 = ?))"},
     "MB001"},
    // The item of a bar code: item code, name, specification, bar code.
    {"INVMH",
     "01",
     "SELECT MH002, MB002, MB003, MH001 FROM INVMH LEFT JOIN INVMB ON MB001 = MH002",
     "",
     {"MH001 = ?"},
     "MH001"},
    // Customers, suppliers and cost centres by code, and by code or short name.
    {"COPMA", "61", "SELECT MA001, MA002, MA003 FROM COPMA", "", {"MA001 = ?"}, "MA001"},
    {"COPMA",
     "62",
     "SELECT MA001, MA002, MA003 FROM COPMA",
     "",
     {"(MA001 = ? OR MA003 = ?)"},
     "MA001"},
    {"PURMA", "01", "SELECT MA001, MA002, MA003 FROM PURMA", "", {"MA001 = ?"}, "MA001"},
    {"PURMA",
     "02",
     "SELECT MA001, MA002, MA003 FROM PURMA",
     "",
     {"(MA001 = ? OR MA003 = ?)"},
     "MA001"},
    {"ACTMA", "66", "SELECT MA001, MA002, MA003 FROM ACTMA", "", {"MA001 = ?"}, "MA001"},
    {"ACTMA",
     "67",
     "SELECT MA001, MA002, MA003 FROM ACTMA",
     "",
     {"(MA001 = ? OR MA003 = ?)"},
     "MA001"},
    // Whether a saved query plan of that name exists (name, user, program).
    {"DOCUS",
     "01",
     "SELECT NCONDITION, CREATOR, PROGRAMME, ActivePage FROM DOCUS",
     "",
     {"NCONDITION = ?", "CREATOR = ?", "PROGRAMME = ?"},
     "NCONDITION"},
    // Sign-off settings of a program's document type, else of every type ("****"), with its
    // sign-off field rows: send automatically, form code, discriminator, field, table, the
    // workflow's name of the field, then the type and the settings of approval, unapproval,
    // voiding and cancelling a void.
    {"ADMMQ",
     "02",
     "SELECT MQ004, MQ005, MR003, MR004, MR005, MR007, MQ002, MQ003, MQ006, MQ007, MQ008 "
     "FROM ADMMQ LEFT JOIN ADMMR ON MR001 = MQ001 AND MR002 = MQ002",
     "",
     {"MQ001 = ?", "MQ002 = COALESCE((SELECT X.MQ002 FROM ADMMQ X WHERE X.MQ001 = ADMMQ.MQ001 "
                   "AND X.MQ002 = ?), '****')"},
     "MQ002"},
    // A document waiting in the sign-off queue (company, program, key text); a job the
    // approver has decided no longer waits.
    {"AXJOBQUE",
     "02",
     "SELECT AX001, AX002, AX003, AX004, AX005, AX006, AX007 FROM AXJOBQUE",
     "AX006 = 'W'",
     {"AX001 = ?", "AX002 = ?", "AX003 = ?"},
     "AX007"},
    // Users in use: code, name, group, department.
    {"KTRMA",
     "01",
     "SELECT MA001, MA002, MA003, MA006 FROM KTRMA",
     "MA005 = 'Y'",
     {"MA001 = ?"},
     "MA001"},
    // Document types of a category (category; the other two parameters are the caller's):
    // code, name, numbering kind, English name.
    {"CMSMQ",
     "46",
     "SELECT MQ001, MQ002, MQ004, MQ006 FROM CMSMQ",
     "MQ008 = 'Y'",
     {"MQ003 = ?", nullptr, nullptr},
     "MQ001"},
    // A document type in use of a category (type, category, ...): name, category, numbering
    // kind, digits, English name, program, in use, restricted, remark, sign-off, approve and
    // print right after saving.
    {"CMSMQ",
     "71",
     "SELECT MQ002, MQ003, MQ004, MQ005, MQ006, MQ007, MQ008, MQ009, MQ010, MQ011, MQ012, MQ013 "
     "FROM CMSMQ",
     "MQ008 = 'Y'",
     {"MQ001 = ?", "MQ003 = ?"},
     "MQ001"},
    // The cleanroom master, in the order of its columns.
    {"GMPME",
     "01",
     "SELECT ME001, ME002, ME003, ME004, ME005, ME006, ME007, ME008, ME009, ME010, ME011, ME012, "
     "ME013, ME014, ME015 FROM GMPME",
     "",
     {"ME001 = ?"},
     "ME001"},
    // Inspection cycles: code, name, days, remark.
    {"GMPMB", "01", "SELECT MB001, MB002, MB003, MB004 FROM GMPMB", "", {"MB001 = ?"}, "MB001"},
    // Levels: code, the four allowed maxima, name, grade, state, standard, contact plates.
    {"GMPMD",
     "01",
     "SELECT MD001, MD002, MD003, MD004, MD005, MD006, MD007, MD008, MD009, MD010 FROM GMPMD",
     "",
     {"MD001 = ?"},
     "MD001"},
    // An inspection (type, number, count).
    {"GMPTA",
     "01",
     "SELECT TA001, TA002, TA027, TA003, TA004 FROM GMPTA",
     "",
     {"TA001 = ?", "TA002 = ?", "TA027 = ?"},
     "TA001, TA002, TA027"},
    // The latest inspection of each document number: type, number, count, date, cleanroom and
    // its name. Callers checking one number pass type and number twice.
    {"GMPTA",
     "02",
     "SELECT TA001, TA002, TA027, TA003, TA004, ME002 FROM GMPTA LEFT JOIN GMPME ON ME001 = TA004",
     "TA027 = (SELECT MAX(B.TA027) FROM GMPTA B WHERE B.TA001 = GMPTA.TA001 "
     "AND B.TA002 = GMPTA.TA002)",
     {"TA001 = ?", "TA002 = ?", nullptr, nullptr},
     "TA001, TA002"},
    // What the next inspection takes over from an inspection (type, number, count): cleanroom,
    // cycle, test state, its inspection date and count as the last inspection, the planned
    // date, level and the four allowed maxima.
    {"GMPTA",
     "03",
     "SELECT TA004, TA005, TA007, TA011, TA027, TA010, TA023, TA028, TA029, TA030, TA031 "
     "FROM GMPTA",
     "",
     {"TA001 = ?", "TA002 = ?", "TA027 = ?"},
     "TA001, TA002, TA027"},
    // The highest inspection count of a document number (type, number).
    {"GMPTA", "04", "SELECT TA027 FROM GMPTA", "", {"TA001 = ?", "TA002 = ?"}, "TA027 DESC"},
    // A voided inspection of a document number (type, number): the number takes no more.
    {"GMPTA",
     "05",
     "SELECT TA001, TA002, TA027 FROM GMPTA",
     "TA012 = 'V'",
     {"TA001 = ?", "TA002 = ?"},
     "TA027"},
};

int CountPlaceholders(const char* condition) {
    return static_cast<int>(std::count(condition, condition + std::strlen(condition), '?'));
}

} // namespace

const TLookupCode* FindLookupCode(const std::string& table, const std::string& function) {
    for (const TLookupCode& code : LookupCodes)
        if (SameText(code.Table, Trim(table)) && SameText(code.Function, Trim(function)))
            return &code;
    return nullptr;
}

std::vector<Variant> LookupParams(const Variant& params) {
    if (params.IsEmpty())
        return {};
    if (!VarIsArray(params) || VarArrayDimCount(params) != 1)
        return {params};
    std::vector<Variant> list;
    for (int i = VarArrayLowBound(params, 1); i <= VarArrayHighBound(params, 1); ++i)
        list.push_back(params.Array().At(i));
    return list;
}

std::vector<TSqlRow> RunLookup(TSqlConnection& connection, const TLookupCode& code,
                               const std::vector<Variant>& params, bool allKeys) {
    std::vector<std::string> conditions;
    if (*code.Where)
        conditions.push_back(code.Where);
    TSqlParams values;
    for (size_t k = 0; k < code.Keys.size(); ++k) {
        const char* condition = code.Keys[k];
        if (!condition)
            continue;
        bool given = k < params.size() && !params[k].IsBlank();
        if (!given && allKeys)
            return {};
        if (!given || (!allKeys && VarToStr(params[k]).empty()))
            continue;
        conditions.push_back(condition);
        for (int n = CountPlaceholders(condition); n > 0; --n)
            values.push_back(Variant(VarToStr(params[k])));
    }
    std::string sql = code.Select;
    for (size_t c = 0; c < conditions.size(); ++c)
        sql += (c == 0 ? " WHERE " : " AND ") + conditions[c];
    sql += std::string(" ORDER BY ") + code.OrderBy;
    return connection.Query(sql, values).Rows;
}

std::vector<std::string> LookupColumnNames(const TLookupCode& code) {
    std::string list = code.Select;
    list = list.substr(7, list.find(" FROM ") - 7); // after "SELECT "
    return SplitTrimmed(list, ',');
}

Variant RowToVariant(const TSqlRow& row) {
    return VarArrayOf(std::vector<Variant>(row.begin(), row.end()));
}
