/*
 * Rewrites SQL in the classic server's dialect for SQLite or PostgreSQL by editing tokens, not by
 * parsing. TLexer cuts the text into tokens that join back into it. TRewriter then runs five
 * passes in a fixed order over one token vector: database prefixes and table hints are dropped,
 * TOP n moves to a LIMIT, "+" between texts becomes "||", and functions and LIKE take each
 * engine's spelling. Passes blank removed tokens instead of erasing them, and only MoveTopToLimit
 * inserts any, so later passes find tokens by index and skip blanks as if they were space. The
 * schema is consulted only to decide whether a column holds text.
 */
#include "outside/server/SqlDialect.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace {

// tkSpace covers whitespace and both kinds of comment, so rewrite passes can skip them alike.
enum class TTokenKind { tkSpace, tkString, tkQuotedName, tkWord, tkNumber, tkSymbol };

struct TToken {
    TTokenKind Kind;
    std::string Text;
};

bool IsWordStart(unsigned char c) {
    // Any byte 0x80 or above starts or continues a word, so multi-byte UTF-8 letters stay inside
    // one word token.
    return std::isalpha(c) || c == '_' || c == '#' || c == '@' || c >= 0x80;
}

bool IsWordPart(unsigned char c) {
    // '$' continues a word but never starts one, so a leading "$$" lexes as a symbol for
    // DropDatabasePrefixes.
    return IsWordStart(c) || std::isdigit(c) || c == '$';
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c));
}

// Splits a text into tokens whose texts, joined, give the text back (except that a national
// literal N'x' loses its N and a bracketed name [x] its brackets).
class TLexer {
public:
    explicit TLexer(std::string_view sql) : sql_(sql) {}

    std::vector<TToken> Run() {
        // Each Next consumes at least one character, so the loop always ends.
        while (pos_ < sql_.size())
            tokens_.push_back(Next());
        return std::move(tokens_);
    }

private:
    std::string_view sql_;
    size_t pos_ = 0;
    std::vector<TToken> tokens_;

    char At(size_t offset) const {
        // Returns '\0' past the end, so one- and two-character lookahead needs no bounds check.
        return pos_ + offset < sql_.size() ? sql_[pos_ + offset] : '\0';
    }

    TToken Take(TTokenKind kind, size_t length) {
        TToken token{kind, std::string(sql_.substr(pos_, length))};
        pos_ += length;
        return token;
    }

    // Length of a quoted run starting at the opening character; a doubled closing
    // character stands for itself.
    size_t QuotedLength(char close, const char* what) const {
        size_t end = pos_ + 1;
        for (;;) {
            end = sql_.find(close, end);
            if (end == std::string_view::npos)
                throw Exception(Format("Unterminated %s in SQL text", what));
            // Example: 'it''s' finds the quote at offset 3, sees another quote at offset 4 and
            // skips to 5, finds the closing quote at 6, and returns length 7.
            if (end + 1 < sql_.size() && sql_[end + 1] == close) {
                end += 2;
                continue;
            }
            return end + 1 - pos_;
        }
    }

    TToken Next() {
        char c = At(0);
        if (std::isspace(static_cast<unsigned char>(c))) {
            size_t end = pos_;
            while (end < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[end])))
                ++end;
            return Take(TTokenKind::tkSpace, end - pos_);
        }
        if (c == '-' && At(1) == '-') {
            // A line comment stops before its newline, so the newline lexes as the next space
            // token; without a newline it runs to the end.
            size_t end = sql_.find('\n', pos_);
            return Take(TTokenKind::tkSpace,
                        (end == std::string_view::npos ? sql_.size() : end) - pos_);
        }
        if (c == '/' && At(1) == '*') {
            size_t end = sql_.find("*/", pos_ + 2);
            if (end == std::string_view::npos)
                throw Exception("Unterminated comment in SQL text");
            return Take(TTokenKind::tkSpace, end + 2 - pos_);
        }
        if (c == '\'')
            return Take(TTokenKind::tkString, QuotedLength('\'', "string literal"));
        if ((c == 'N' || c == 'n') && At(1) == '\'') {
            ++pos_; // a national literal is a plain literal to both engines
            return Take(TTokenKind::tkString, QuotedLength('\'', "string literal"));
        }
        if (c == '"')
            return Take(TTokenKind::tkQuotedName, QuotedLength('"', "quoted name"));
        if (c == '[')
            return BracketedName();
        // ".5" counts as a number, while a lone "." stays a symbol for qualified names.
        if (IsDigit(c) || (c == '.' && IsDigit(At(1))))
            return NumberToken();
        if (IsWordStart(static_cast<unsigned char>(c))) {
            size_t end = pos_;
            while (end < sql_.size() && IsWordPart(static_cast<unsigned char>(sql_[end])))
                ++end;
            return Take(TTokenKind::tkWord, end - pos_);
        }
        // These pairs become single symbols, so later passes can match "$$" and so that "<>" or
        // "||" is never split.
        static constexpr std::array<std::string_view, 7> pairs = {
            "$$", "<>", "<=", ">=", "!=", "||", "::"};
        for (std::string_view pair : pairs)
            if (sql_.substr(pos_, 2) == pair)
                return Take(TTokenKind::tkSymbol, 2);
        // Every other character, including "+", "(", "," and ".", is a one-character symbol.
        return Take(TTokenKind::tkSymbol, 1);
    }

    // [name] becomes the bare name when it is a plain word, else a double-quoted name; "]]"
    // inside stands for "]", as the classic server reads it.
    TToken BracketedName() {
        size_t length = QuotedLength(']', "quoted name");
        std::string name =
            StringReplace(std::string(sql_.substr(pos_ + 1, length - 2)), "]]", "]", rfReplaceAll);
        pos_ += length;
        bool plain = !name.empty() && IsWordStart(static_cast<unsigned char>(name[0])) &&
                     std::all_of(name.begin(), name.end(), [](char ch) {
                         return IsWordPart(static_cast<unsigned char>(ch));
                     });
        if (plain)
            return {TTokenKind::tkWord, name};
        return {TTokenKind::tkQuotedName,
                "\"" + StringReplace(name, "\"", "\"\"", rfReplaceAll) + "\""};
    }

    TToken NumberToken() {
        size_t end = pos_;
        // Digits and dots run together into one token, as in "3.14".
        while (end < sql_.size() && (IsDigit(sql_[end]) || sql_[end] == '.'))
            ++end;
        if (end < sql_.size() && (sql_[end] == 'e' || sql_[end] == 'E')) {
            size_t exponent = end + 1;
            if (exponent < sql_.size() && (sql_[exponent] == '+' || sql_[exponent] == '-'))
                ++exponent;
            // An exponent is taken only when a digit follows, so "1e" lexes as the number 1
            // followed by the word e.
            if (exponent < sql_.size() && IsDigit(sql_[exponent])) {
                end = exponent;
                while (end < sql_.size() && IsDigit(sql_[end]))
                    ++end;
            }
        }
        return Take(TTokenKind::tkNumber, end - pos_);
    }
};

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [word](std::string_view name) { return SameText(word, name); });
}

// One rewrite pass over the tokens. Removed tokens keep their place with an empty text, so
// indexes stay valid through the steps.
class TRewriter {
public:
    TRewriter(std::vector<TToken> tokens, TSqlEngine engine, const TDbSchema& schema)
        : tokens_(std::move(tokens)), engine_(engine), schema_(schema) {}

    std::string Run() {
        DropDatabasePrefixes();
        DropTableHints();
        MoveTopToLimit();
        ConcatenateTexts();
        RenameFunctions();
        std::string result;
        for (const TToken& token : tokens_)
            result += token.Text;
        return result;
    }

private:
    // IsSymbol and IsWord return false for npos, so chained lookups past either end simply fail to
    // match.
    static constexpr int npos = -1;
    std::vector<TToken> tokens_;
    TSqlEngine engine_;
    const TDbSchema& schema_;

    int Count() const { return static_cast<int>(tokens_.size()); }

    bool Significant(int i) const {
        // Tokens emptied by Remove are skipped like space, which lets passes see through earlier
        // removals.
        return tokens_[i].Kind != TTokenKind::tkSpace && !tokens_[i].Text.empty();
    }

    int NextSignificant(int i) const {
        for (++i; i < Count(); ++i)
            if (Significant(i))
                return i;
        return npos;
    }

    int PrevSignificant(int i) const {
        for (--i; i >= 0; --i)
            if (Significant(i))
                return i;
        return npos;
    }

    bool IsSymbol(int i, std::string_view symbol) const {
        return i != npos && tokens_[i].Kind == TTokenKind::tkSymbol && tokens_[i].Text == symbol;
    }

    bool IsWord(int i) const { return i != npos && tokens_[i].Kind == TTokenKind::tkWord; }

    bool IsWord(int i, std::string_view word) const {
        return IsWord(i) && SameText(tokens_[i].Text, word);
    }

    void Remove(int first, int last) {
        for (int i = first; i <= last; ++i)
            tokens_[i].Text.clear();
    }

    // Index of the parenthesis matching the one at `open` (forwards) or `close` (backwards).
    int MatchingClose(int open) const {
        // Depth counts from the opening parenthesis itself; npos comes back when the parentheses
        // never balance.
        int depth = 0;
        for (int i = open; i < Count(); ++i) {
            if (IsSymbol(i, "("))
                ++depth;
            else if (IsSymbol(i, ")") && --depth == 0)
                return i;
        }
        return npos;
    }

    int MatchingOpen(int close) const {
        int depth = 0;
        for (int i = close; i >= 0; --i) {
            if (IsSymbol(i, ")"))
                ++depth;
            else if (IsSymbol(i, "(") && --depth == 0)
                return i;
        }
        return npos;
    }

    // "$$TABLE", "DB..TABLE" and "DB.dbo.TABLE" name a table of the connection's database.
    void DropDatabasePrefixes() {
        for (int i = 0; i < Count(); ++i) {
            // "$$ORDERS" loses its "$$" token.
            if (IsSymbol(i, "$$") && i + 1 < Count() && IsWord(i + 1)) {
                Remove(i, i);
                continue;
            }
            // Prefixes match only when written with no space between parts, since the checks use
            // adjacent indexes rather than significant ones.
            if (!IsWord(i) || i + 3 >= Count() || !IsSymbol(i + 1, "."))
                continue;
            // "DB..T" drops DB and both dots; "DB.dbo.T" drops DB, dbo and both dots, which leaves
            // T.
            if (IsSymbol(i + 2, ".") && IsWord(i + 3))
                Remove(i, i + 2);
            else if (IsWord(i + 2, "dbo") && IsSymbol(i + 3, ".") && i + 4 < Count() &&
                     IsWord(i + 4))
                Remove(i, i + 3);
        }
    }

    static bool IsTableHint(std::string_view word) {
        return IsOneOf(word, {"NOLOCK", "READUNCOMMITTED", "ROWLOCK", "UPDLOCK", "HOLDLOCK",
                              "READPAST", "PAGLOCK", "TABLOCK", "TABLOCKX", "XLOCK"});
    }

    // The closing parenthesis of a hint list "(NOLOCK)" or "(NOLOCK, ROWLOCK)" opening at
    // `open`; npos when the parentheses hold anything else.
    int HintListEnd(int open) const {
        // "()" or "(x)" returns npos at once, because the first significant token must be a hint
        // word.
        int i = NextSignificant(open);
        for (;;) {
            if (!IsWord(i) || !IsTableHint(tokens_[i].Text))
                return npos;
            i = NextSignificant(i);
            if (IsSymbol(i, ")"))
                return i;
            if (!IsSymbol(i, ","))
                return npos;
            i = NextSignificant(i);
        }
    }

    void DropTableHints() {
        for (int i = 0; i < Count(); ++i) {
            if (!IsSymbol(i, "("))
                continue;
            int last = HintListEnd(i);
            if (last == npos)
                continue;
            int first = i;
            int before = PrevSignificant(i);
            // A preceding WITH and the spaces before it go too: "FROM T WITH (NOLOCK) WHERE"
            // becomes "FROM T WHERE".
            if (IsWord(before, "WITH"))
                first = before;
            while (first > 0 && tokens_[first - 1].Kind == TTokenKind::tkSpace)
                --first;
            Remove(first, last);
            KeepWordsApart(first, last);
        }
    }

    // After removing tokens first..last, make sure the neighbours do not run together.
    void KeepWordsApart(int first, int last) {
        bool spaceBefore = first > 0 && tokens_[first - 1].Kind == TTokenKind::tkSpace;
        bool spaceAfter = last + 1 < Count() && tokens_[last + 1].Kind == TTokenKind::tkSpace;
        // Example: "T(NOLOCK)WHERE" has no space on either side, so the emptied ")" becomes " ",
        // which gives "T WHERE".
        if (!spaceBefore && !spaceAfter && first > 0 && last + 1 < Count())
            tokens_[last].Text = " ";
    }

    // "SELECT [DISTINCT] TOP n ..." becomes "SELECT [DISTINCT] ... LIMIT n" at the end of the
    // same query level.
    void MoveTopToLimit() {
        for (int i = 0; i < Count(); ++i) {
            if (!IsWord(i, "SELECT"))
                continue;
            int top = NextSignificant(i);
            // The count is looked for after an optional DISTINCT or ALL, as in "SELECT DISTINCT
            // TOP 5".
            if (IsWord(top, "DISTINCT") || IsWord(top, "ALL"))
                top = NextSignificant(top);
            if (!IsWord(top, "TOP"))
                continue;
            int count = NextSignificant(top);
            int last = count;
            // "TOP (5)" is accepted only when the parentheses hold a single number token.
            if (IsSymbol(count, "(")) {
                count = NextSignificant(count);
                last = NextSignificant(count);
                if (!IsSymbol(last, ")"))
                    throw Exception("Unsupported TOP expression in SQL text");
            }
            if (count == npos || tokens_[count].Kind != TTokenKind::tkNumber)
                throw Exception("Unsupported TOP expression in SQL text");
            std::string limit = tokens_[count].Text;
            int after = NextSignificant(last);
            bool percent = IsWord(after, "PERCENT");
            // TOP 100 PERCENT returns every row, so it is removed with no LIMIT added; any other
            // percentage raises.
            if (percent) {
                if (StrToFloatDef(limit, 0) != 100)
                    throw Exception("TOP n PERCENT is not supported");
                last = after;
                after = NextSignificant(after);
            }
            if (IsWord(after, "WITH") && IsWord(NextSignificant(after), "TIES"))
                throw Exception("TOP ... WITH TIES is not supported");
            int end = last;
            // Spaces after the count are removed with it, so "SELECT TOP 10 a" becomes "SELECT a"
            // rather than gaining a double space.
            while (end + 1 < Count() && tokens_[end + 1].Kind == TTokenKind::tkSpace)
                ++end;
            Remove(top, end);
            if (!percent) {
                std::vector<TToken> clause = {{TTokenKind::tkSpace, " "},
                                              {TTokenKind::tkWord, "LIMIT"},
                                              {TTokenKind::tkSpace, " "},
                                              {TTokenKind::tkNumber, limit}};
                // Example: "SELECT TOP 10 a FROM t ORDER BY a" ends as "... ORDER BY a LIMIT 10".
                // The insert lands after index i, so i stays valid, and the loop reads Count
                // afresh.
                tokens_.insert(tokens_.begin() + EndOfQueryLevel(i) + 1, clause.begin(),
                               clause.end());
            }
        }
    }

    // The last significant token of the query that starts at `select`: before a closing
    // parenthesis of an enclosing level, a ";", a set operator or the end of the text.
    int EndOfQueryLevel(int select) const {
        int depth = 0;
        int last = select;
        for (int i = select; i < Count(); ++i) {
            if (!Significant(i))
                continue;
            if (IsSymbol(i, "("))
                ++depth;
            else if (IsSymbol(i, ")") && --depth < 0)
                break;
            else if (depth == 0 && (IsSymbol(i, ";") || IsWord(i, "UNION") || IsWord(i, "EXCEPT") ||
                                    IsWord(i, "INTERSECT")))
                break;
            last = i;
        }
        return last;
    }

    // --- "+" between texts ---

    struct TOperand {
        // First..Last is the token range of the operand; Class is whether it yields text, a number
        // or cannot be told.
        int First = npos;
        int Last = npos;
        TValueClass Class = TValueClass::vcUnknown;
    };

    TValueClass ClassifyFunction(int name, int open) const {
        const std::string& word = tokens_[name].Text;
        if (IsOneOf(word, {"SUBSTRING", "SUBSTR", "LEFT", "RIGHT", "UPPER", "LOWER", "LTRIM",
                           "RTRIM", "TRIM", "REPLACE", "RPAD", "LPAD", "CHAR", "NCHAR", "SPACE",
                           "REPLICATE", "STR", "CONCAT"}))
            return TValueClass::vcText;
        if (IsOneOf(word,
                    {"COUNT", "SUM", "AVG", "LEN", "LENGTH", "DATALENGTH", "ABS", "ROUND", "FLOOR",
                     "CEILING", "CHARINDEX", "DATEDIFF", "DATEPART", "YEAR", "MONTH", "DAY"}))
            return TValueClass::vcNumber;
        // These take the class of their first argument: ISNULL(name, '') is text when name is a
        // text column.
        if (IsOneOf(word, {"ISNULL", "COALESCE", "NULLIF", "MIN", "MAX"}))
            return ClassifyOperandAt(NextSignificant(open)).Class;
        if (SameText(word, "CAST")) {
            for (int i = open + 1, close = MatchingClose(open); i < close; ++i)
                if (IsWord(i, "AS"))
                    return ClassifyTypeName(NextSignificant(i));
            return TValueClass::vcUnknown;
        }
        if (SameText(word, "CONVERT"))
            return ClassifyTypeName(NextSignificant(open));
        return TValueClass::vcUnknown;
    }

    TValueClass ClassifyTypeName(int i) const {
        if (!IsWord(i))
            return TValueClass::vcUnknown;
        if (IsOneOf(tokens_[i].Text, {"VARCHAR", "NVARCHAR", "CHAR", "NCHAR", "TEXT", "NTEXT"}))
            return TValueClass::vcText;
        // Any word that is not a text type counts as a number, DATETIME included.
        return TValueClass::vcNumber;
    }

    // The operand that starts at `i`: a literal, a (qualified) column, a function call or a
    // parenthesised expression (classified by its first operand).
    TOperand ClassifyOperandAt(int i) const {
        TOperand operand{i, i, TValueClass::vcUnknown};
        if (i == npos)
            return operand;
        const TToken& token = tokens_[i];
        if (token.Kind == TTokenKind::tkString) {
            operand.Class = TValueClass::vcText;
        } else if (token.Kind == TTokenKind::tkNumber) {
            operand.Class = TValueClass::vcNumber;
        } else if (IsSymbol(i, "(")) {
            // A parenthesised expression takes its first operand's class: "(a + 1)" is classified
            // as a.
            operand.Last = MatchingClose(i);
            operand.Class = ClassifyOperandAt(NextSignificant(i)).Class;
        } else if (token.Kind == TTokenKind::tkWord) {
            int next = NextSignificant(i);
            if (IsSymbol(next, "(")) {
                operand.Last = MatchingClose(next);
                operand.Class = ClassifyFunction(i, next);
            } else if (IsSymbol(next, ".") && IsWord(NextSignificant(next))) {
                operand.Last = NextSignificant(next);
                // A qualified t.c and a bare column are both classified by the schema, the bare
                // one with an empty table name.
                operand.Class = schema_.ClassifyColumn(token.Text, tokens_[operand.Last].Text);
            } else {
                operand.Class = schema_.ClassifyColumn("", token.Text);
            }
        }
        if (operand.Last == npos)
            operand.Last = Count() - 1;
        return operand;
    }

    // The operand that ends at `i` (the token just before a "+").
    TOperand ClassifyOperandEndingAt(int i) const {
        if (i == npos)
            return {};
        int first = i;
        if (IsSymbol(i, ")")) {
            // Walks back from ")" to its "(" and to a function name before it, or from a column to
            // its table prefix, then classifies from there while keeping Last at i.
            first = MatchingOpen(i);
            int name = PrevSignificant(first);
            if (IsWord(name))
                first = name;
        } else if (IsWord(i)) {
            int dot = PrevSignificant(i);
            if (IsSymbol(dot, ".") && IsWord(PrevSignificant(dot)))
                first = PrevSignificant(dot);
        }
        if (first == npos)
            return {};
        TOperand operand = ClassifyOperandAt(first);
        operand.Last = i;
        return operand;
    }

    struct TPlus {
        int Index;
        TOperand Left, Right;
    };

    // A "+" joins texts when its chain of operands (a + b + c) holds a text and no number,
    // as the classic dialect decides by the operands' types.
    void ConcatenateTexts() {
        std::vector<TPlus> pluses;
        for (int i = 0; i < Count(); ++i)
            if (IsSymbol(i, "+"))
                pluses.push_back({i, ClassifyOperandEndingAt(PrevSignificant(i)),
                                  ClassifyOperandAt(NextSignificant(i))});
        size_t chainStart = 0;
        for (size_t k = 0; k < pluses.size(); ++k) {
            // Neighbouring pluses form one chain when they share an operand. In "a + b + c" the
            // right operand of the first "+" and the left operand of the second both end at b.
            bool chainEnds =
                k + 1 == pluses.size() || pluses[k].Right.Last != pluses[k + 1].Left.Last;
            if (!chainEnds)
                continue;
            if (ChainJoinsTexts(pluses, chainStart, k))
                for (size_t m = chainStart; m <= k; ++m)
                    tokens_[pluses[m].Index].Text = "||";
            chainStart = k + 1;
        }
    }

    static bool ChainJoinsTexts(const std::vector<TPlus>& pluses, size_t first, size_t last) {
        bool text = false;
        bool number = false;
        auto note = [&](TValueClass value) {
            text |= value == TValueClass::vcText;
            number |= value == TValueClass::vcNumber;
        };
        note(pluses[first].Left.Class);
        for (size_t k = first; k <= last; ++k)
            note(pluses[k].Right.Class);
        // Unknown operands neither help nor block: 'A' + x with x unknown joins, while 'A' + col +
        // 1 stays "+" because of the number.
        return text && !number;
    }

    // --- Functions and operators each engine spells differently ---

    void RenameFunctions() {
        for (int i = 0; i < Count(); ++i) {
            if (!IsWord(i))
                continue;
            std::string& word = tokens_[i].Text;
            int next = NextSignificant(i);
            bool call = IsSymbol(next, "(");
            if (call && SameText(word, "ISNULL"))
                word = "COALESCE";
            else if (call && SameText(word, "LEN"))
                word = "LENGTH";
            else if (call && SameText(word, "SUBSTRING") && engine_ == TSqlEngine::seSqlite)
                word = "SUBSTR";
            else if (call && SameText(word, "GETDATE") && IsSymbol(NextSignificant(next), ")")) {
                // Only GETDATE() with empty parentheses is rewritten, and its "(" and ")" are
                // removed along with the name change.
                Remove(next, NextSignificant(next));
                word = engine_ == TSqlEngine::seSqlite ? "datetime('now','localtime')"
                                                       : "LOCALTIMESTAMP";
            } else if (SameText(word, "LIKE") && engine_ == TSqlEngine::sePostgreSql) {
                word = "ILIKE"; // the classic server compares texts ignoring case
            }
        }
    }
};

} // namespace

TSqlDialect::TSqlDialect(TSqlEngine engine, const TDbSchema& schema)
    : engine_(engine), schema_(schema) {}

std::string TSqlDialect::Rewrite(std::string_view sql) const {
    // Errors from the lexer (unterminated quotes or comments) and from the rewriter (unsupported
    // TOP forms) propagate to the caller; each call builds a fresh lexer and rewriter.
    return TRewriter(TLexer(sql).Run(), engine_, schema_).Run();
}
