/*
 * Turns the server data's select texts into provider definitions. ProviderFromSelect splits a
 * select by searching for FROM, WHERE and ORDER only outside quotes and parentheses, so subselects
 * and literals keep their own words. MainProviderDef parses the header select and, when a lines
 * table is named, nests a lines provider linked by the leading fields of the line key.
 * ColourProviderDef starts from that main definition, keeps its table, joins, condition and order,
 * and swaps the columns for the key plus one column per colour component, nesting the lines'
 * colour columns by the same link.
 */
#include "outside/appserver/ProgramProviders.h"

#include "platform/data/DBCommon.h"
#include "platform/rtl/SysUtils.h"

#include <cctype>
#include <memory>

namespace {

// Letters, digits, underscore and every byte from 0x80 up count as word characters, so a UTF-8
// letter never ends a name.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

/// Position of `word` (any case, a whole word) outside quotes and parentheses, from `from`;
/// npos when there is none.
std::size_t FindTopLevelWord(const std::string& text, const std::string& word,
                             std::size_t from = 0) {
    // depth counts open parentheses; a word matches only at depth 0, so the FROM of a subselect is
    // passed over.
    int depth = 0;
    // While quote holds an opening quote character, everything up to the same character is
    // skipped, so 'a FROM b' never matches.
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        // A match needs the start of the text or a non-word character on each side: in "FROMAGE"
        // the trailing 'A' rejects FROM.
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0 && (i == 0 || !IsWordChar(text[i - 1])) &&
                 SameText(text.substr(i, word.size()), word) &&
                 (i + word.size() == text.size() || !IsWordChar(text[i + word.size()])))
            return i;
    }
    return std::string::npos;
}

/// The first whole word of a text and what follows it.
std::pair<std::string, std::string> FirstWord(const std::string& text) {
    // FirstWord(" ORDERS o WHERE x") gives {"ORDERS", " o WHERE x"}; a text starting with "("
    // gives an empty word and the whole trimmed text.
    std::string trimmed = TrimLeft(text);
    std::size_t end = 0;
    while (end < trimmed.size() && IsWordChar(trimmed[end]))
        ++end;
    return {trimmed.substr(0, end), trimmed.substr(end)};
}

bool IsClauseWord(const std::string& word) {
    // Only these words may follow the table without being taken as its alias.
    for (const char* clause : {"LEFT", "RIGHT", "INNER", "FULL", "CROSS", "JOIN", "WHERE", "ORDER"})
        if (SameText(word, clause))
            return true;
    return false;
}

/// Splits "A,B" into its trimmed names.
std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // `<=` reads the piece after the last comma; empty pieces, as in "A,,B" or "A,", are dropped,
    // so "A, B," gives {"A", "B"}.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string name = Trim(list.substr(start, end - start));
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

std::string JoinNames(const std::vector<std::string>& names, const std::string& qualifier) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + (qualifier.empty() ? "" : qualifier + ".") + name;
    return text;
}

/// The colour select of one part: the key of its rows and a column per component.
void AddColourColumns(TProviderDef& def, const std::vector<TColourComponent>& components) {
    for (const TColourComponent& component : components) {
        // A component whose column comes back empty adds nothing; others are appended with a
        // leading comma, so Columns must already hold the key.
        std::string column = ColourColumn(component, def.Params);
        if (!column.empty())
            def.Columns += ", " + column;
    }
}

} // namespace

TProviderDef ProviderFromSelect(const std::string& name, const std::string& select,
                                const std::string& table, const std::string& keyFields) {
    TProviderDef def;
    def.Name = name;
    def.TableName = table;
    def.KeyFields = keyFields;
    std::string text = Trim(select);
    // An empty select keeps the given table and key and leaves columns, joins, condition and order
    // empty.
    if (text.empty())
        return def;
    // Each refusal raises through DatabaseError, naming the provider and quoting the whole select.
    auto refuse = [&](const std::string& why) {
        DatabaseError("Provider '" + name + "': " + why + ": " + text);
    };
    auto [selectWord, afterSelect] = FirstWord(text);
    std::size_t from = FindTopLevelWord(afterSelect, "FROM");
    if (!SameText(selectWord, "SELECT") || from == std::string::npos)
        refuse("not a select text");
    // "SELECT a, b FROM T T LEFT JOIN X ON x WHERE a > 1 ORDER BY b" gives Columns "a, b",
    // TableName "T", Joins "LEFT JOIN X ON x", Where "a > 1", DefaultOrder "b".
    def.Columns = Trim(afterSelect.substr(0, from));
    // +4 skips FROM; the next word is the table, compared without case against `table` when one is
    // given.
    auto [tableName, afterTable] = FirstWord(afterSelect.substr(from + 4));
    if (!table.empty() && !SameText(tableName, table))
        refuse("the select reads another table than " + table);
    // The table name keeps the spelling of the select text.
    def.TableName = tableName;
    auto [alias, afterAlias] = FirstWord(afterTable);
    std::string rest = afterTable;
    // A non-clause word after the table is an alias; it must equal the table's name and is then
    // dropped.
    if (!alias.empty() && !IsClauseWord(alias)) {
        if (!SameText(alias, tableName))
            refuse("a table is addressed by its own name only");
        rest = afterAlias;
    }
    // ORDER is cut off before WHERE is searched, so the condition never holds the order list.
    std::size_t order = FindTopLevelWord(rest, "ORDER");
    if (order != std::string::npos) {
        auto [by, orderList] = FirstWord(rest.substr(order + 5));
        if (!SameText(by, "BY"))
            refuse("ORDER without BY");
        def.DefaultOrder = Trim(orderList);
        rest = rest.substr(0, order);
    }
    std::size_t where = FindTopLevelWord(rest, "WHERE");
    if (where != std::string::npos) {
        def.Where = Trim(rest.substr(where + 5));
        rest = rest.substr(0, where);
    }
    def.Joins = Trim(rest);
    return def;
}

TProviderDef MainProviderDef(const TServerData& serverData) {
    // M11_TABLE is required; an empty M11_SELECT serves the whole table.
    std::string headerTable = Trim(serverData.Value("M11_TABLE"));
    if (headerTable.empty())
        DatabaseError("The program's server data names no header table (M11_TABLE)");
    TProviderDef main = ProviderFromSelect(MainProviderName, serverData.Value("M11_SELECT"),
                                           headerTable, serverData.Value("M11_KEY"));
    // Without D11_TABLE the program has no lines and the header is returned without a detail.
    std::string detailTable = Trim(serverData.Value("D11_TABLE"));
    if (detailTable.empty())
        return main;
    auto lines = std::make_shared<TProviderDef>(ProviderFromSelect(
        "pvdBody", serverData.Value("D11_SELECT"), detailTable, serverData.Value("D11_KEY")));
    std::vector<std::string> headerKeys = Names(main.KeyFields);
    std::vector<std::string> lineKeys = Names(lines->KeyFields);
    // Only the field counts are checked here: header "DOCNO" with lines "DOCNO, LINENO" passes,
    // lines "DOCNO" alone is refused.
    if (headerKeys.empty() || lineKeys.size() <= headerKeys.size())
        DatabaseError("The lines' key (D11_KEY) must start with the header's key (M11_KEY) and "
                      "add the line number");
    // Cutting the line key to the header key's length gives the link fields: "DOCNO, LINENO"
    // becomes "DOCNO", matched to the header's "DOCNO".
    lineKeys.resize(headerKeys.size());
    main.Details.push_back(
        {DetailFieldName, lines, JoinNames(headerKeys, ""), JoinNames(lineKeys, "")});
    return main;
}

TProviderDef ColourProviderDef(const TServerData& serverData, const TColourRules& rules) {
    // Building pvdMain first makes pvdColor refused for the same reasons and gives it the same
    // parsed joins, condition and order.
    TProviderDef main = MainProviderDef(serverData);
    TProviderDef colours;
    colours.Name = ColourProviderName;
    colours.TableName = main.TableName;
    colours.Joins = main.Joins;
    colours.Where = main.Where;
    colours.KeyFields = main.KeyFields;
    colours.DefaultOrder = main.DefaultOrder;
    // The columns start with the key qualified by the table: key "DOCNO,CO" on T gives "T.DOCNO,
    // T.CO".
    colours.Columns = JoinNames(Names(main.KeyFields), main.TableName);
    AddColourColumns(colours, rules.Head);
    if (main.Details.empty() || rules.Body.empty())
        return colours;
    const TProviderDetail& detail = main.Details.front();
    auto lines = std::make_shared<TProviderDef>();
    lines->Name = "pvdBodyColor";
    // The colour lines take only the lines table and key; no joins, condition or order are carried
    // over.
    lines->TableName = detail.Provider->TableName;
    lines->KeyFields = detail.Provider->KeyFields;
    lines->Columns = JoinNames(Names(lines->KeyFields), lines->TableName);
    AddColourColumns(*lines, rules.Body);
    // Linked by the same master and detail fields as qryBody in pvdMain.
    colours.Details.push_back(
        {DetailColourFieldName, lines, detail.MasterFields, detail.DetailFields});
    return colours;
}
