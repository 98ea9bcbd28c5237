/*
 * Checks and rewrites the SQL fragments the module writes: a condition, an ORDER list, or one
 * INSERT, UPDATE or DELETE statement. TLexer splits the text into tokens, and TParser then walks
 * them by recursive descent. For each construct it accepts, the parser pushes a piece into out_,
 * and Output joins the pieces with single spaces, so names, literals and keywords come out in one
 * written form. Tables must exist in TDbSchema::Site() and functions must be on a fixed list.
 * Every refusal throws EConditionSyntax with a 1-based character position, so a text that is only
 * partly accepted yields no result.
 */
#include "outside/server/ConditionGrammar.h"

#include "outside/server/DbSchema.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <vector>

namespace {

// kWord is an unquoted word, either a keyword or a plain name; kName is a double-quoted or
// bracketed name, which is never taken as a keyword. A kEnd token closes every token list.
enum class TKind { kWord, kName, kString, kNumber, kSymbol, kEnd };

struct TToken {
    TKind Kind = TKind::kEnd;
    std::string Text; ///< a word or symbol as written; the value of a name or literal
    // While the lexer reads, this holds a byte position; Run converts it to a character position
    // before the parser sees it.
    int Position = 0; ///< 1-based
};

// Names are letters, digits and '_' (and any non-ASCII character, as both engines allow):
// '#', '@' and '$' mean operators or parameters to one engine or the other.
bool IsWordStart(unsigned char c) {
    // Every byte from 0x80 up counts, lead and continuation bytes alike, so a multi-byte UTF-8
    // character stays inside one word.
    return std::isalpha(c) || c == '_' || c >= 0x80;
}

bool IsWordPart(unsigned char c) {
    return IsWordStart(c) || std::isdigit(c);
}

// The cast to unsigned char keeps a negative char away from isdigit, where it would be undefined.
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c));
}

// The position goes into the message text and into the exception itself.
[[noreturn]] void Refuse(const std::string& what, int position) {
    throw EConditionSyntax(what + " at position " + IntToStr(position), position);
}

/// Splits a text into tokens; refuses comments and any character the grammar has no use for.
/// Positions count characters (of UTF-8), as a user counts them.
class TLexer {
public:
    // The lexer only views the text, so the text must outlive Run.
    explicit TLexer(std::string_view text) : text_(text) {}

    std::vector<TToken> Run() {
        // At() returns '\0' past the end, so a real zero byte inside the text would look like the
        // end of the text; it is refused before any token is read.
        if (std::size_t zero = text_.find('\0'); zero != std::string_view::npos)
            Refuse("A zero byte is not allowed", CharacterAt(zero));
        std::vector<TToken> tokens;
        for (SkipBlanks(); pos_ < text_.size(); SkipBlanks())
            tokens.push_back(Next());
        // The end token sits one past the last byte, so a complaint about "the end of the text"
        // points just after it.
        tokens.push_back({TKind::kEnd, "", static_cast<int>(text_.size()) + 1});
        // Byte positions become character positions in one pass.
        int characters = 0;
        std::size_t byte = 0;
        // Tokens come in rising byte order, so one running count serves them all: each byte before
        // a token adds one unless it is a continuation byte (10xxxxxx). Example: in "é = 1" the
        // '=' is byte 4; bytes C3, A9 and the space count 1+0+1, which gives character position 3.
        for (TToken& token : tokens) {
            for (; byte + 1 < static_cast<std::size_t>(token.Position); ++byte)
                characters += (static_cast<unsigned char>(text_[byte]) & 0xC0) != 0x80;
            token.Position = characters + 1;
        }
        return tokens;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;

    // Lookahead past the end yields '\0', which no branch of Next or Number accepts as part of a
    // token.
    char At(std::size_t offset) const {
        return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0';
    }
    /// The byte position of a token being read (1-based); Run makes it a character position.
    int Position() const { return static_cast<int>(pos_) + 1; }
    /// The 1-based character position of a byte, for a refusal.
    int CharacterAt(std::size_t byte) const {
        // This recounts from the start of the text; it only serves refusals, which end the run
        // anyway.
        int characters = 0;
        for (std::size_t i = 0; i < byte && i < text_.size(); ++i)
            characters += (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80;
        return characters + 1;
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }

    /// The text up to the closing character, a doubled one standing for itself.
    std::string Quoted(char close, const char* what) {
        // pos_ is on the opening character, so the loop starts after it. A doubled closer adds one
        // closer and reading goes on: 'it''s' gives it's, and [a]]b] gives a]b. On return pos_ is
        // past the closer.
        std::size_t start = pos_;
        std::string value;
        for (++pos_; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] != close) {
                value += text_[pos_];
                continue;
            }
            if (At(1) == close) {
                value += close;
                ++pos_;
                continue;
            }
            ++pos_;
            return value;
        }
        Refuse(std::string(what) + " that does not end", CharacterAt(start));
    }

    TToken Next() {
        int position = Position();
        char c = At(0);
        // This check comes before the symbol table, so "a--b" is refused as a comment, while "a -
        // -b" reads as a minus sign applied to a negated value.
        if ((c == '-' && At(1) == '-') || (c == '/' && At(1) == '*'))
            Refuse("A comment is not allowed", CharacterAt(pos_));
        if (c == '\'')
            return {TKind::kString, Quoted('\'', "A quoted text"), position};
        // The N prefix is skipped, and the token keeps the N's position; the literal is later
        // written as a plain '...' text without the N.
        if ((c == 'N' || c == 'n') && At(1) == '\'') {
            ++pos_;
            return {TKind::kString, Quoted('\'', "A quoted text"), position};
        }
        // Quoted and bracketed names both become kName tokens; WrittenName later writes them plain
        // or double-quoted, never in brackets.
        if (c == '"')
            return QuotedName(Quoted('"', "A quoted name"), position);
        if (c == '[')
            return QuotedName(Quoted(']', "A bracketed name"), position);
        // A number may start with a dot, as in ".5"; a lone '.' stays a symbol for qualified
        // names.
        if (IsDigit(c) || (c == '.' && IsDigit(At(1))))
            return Number(position);
        if (IsWordStart(static_cast<unsigned char>(c))) {
            std::size_t start = pos_;
            while (pos_ < text_.size() && IsWordPart(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            return {TKind::kWord, std::string(text_.substr(start, pos_ - start)), position};
        }
        // Two-character symbols are tried first, so "<=" is not split into "<" and "=". "$$" only
        // has meaning as a table prefix in Table.
        for (std::string_view pair : {"<>", "<=", ">=", "!=", "||", "$$"})
            if (text_.substr(pos_, 2) == pair) {
                pos_ += 2;
                return {TKind::kSymbol, std::string(pair), position};
            }
        if (std::string_view("()=<>+-*/%,.").find(c) != std::string_view::npos) {
            ++pos_;
            return {TKind::kSymbol, std::string(1, c), position};
        }
        // Anything else, such as ';', '@', '#', '?' or a single '$', ends the run.
        Refuse(Format("The character '%s' is not allowed", std::string(1, c)), CharacterAt(pos_));
    }

    TToken QuotedName(std::string name, int position) {
        // The token position is still a byte position here, so it goes through CharacterAt like
        // the other refusals.
        if (name.empty())
            Refuse("An empty name is not allowed",
                   CharacterAt(static_cast<std::size_t>(position - 1)));
        return {TKind::kName, std::move(name), position};
    }

    TToken Number(int position) {
        // This accepts "12", "1.5", ".5", "5." and an exponent such as "1e5" or "2E-3". An 'e'
        // without digits after it, as in "1e", is left unread and is then refused, because it runs
        // into the number.
        std::size_t start = pos_;
        while (IsDigit(At(0)))
            ++pos_;
        if (At(0) == '.' && IsDigit(At(1)))
            for (++pos_; IsDigit(At(0));)
                ++pos_;
        else if (At(0) == '.' && !IsWordStart(static_cast<unsigned char>(At(1))))
            ++pos_; // "5." is a number too
        if ((At(0) == 'e' || At(0) == 'E') &&
            (IsDigit(At(1)) || ((At(1) == '+' || At(1) == '-') && IsDigit(At(2)))))
            for (pos_ += 2; IsDigit(At(0));)
                ++pos_;
        // A number directly followed by a letter, digit or '_' is refused, e.g. "2abc", rather
        // than being split into a number and a name.
        if (IsWordPart(static_cast<unsigned char>(At(0))))
            Refuse("A number runs into a name", CharacterAt(start));
        return {TKind::kNumber, std::string(text_.substr(start, pos_ - start)), position};
    }
};

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [word](std::string_view each) { return SameText(word, each); });
}

/// Words that have a meaning of their own and so never stand for a name.
bool IsReserved(std::string_view word) {
    // The parser's Name refuses these words as bare names, and WrittenName double-quotes a name
    // equal to one of them. A column called ORDER must therefore be written "ORDER" or [ORDER].
    return IsOneOf(word, {"ALL", "AND", "AS", "ASC", "BETWEEN", "BY", "CASE", "CROSS", "DELETE",
                          "DESC", "DISTINCT", "ELSE", "END", "ESCAPE", "EXCEPT", "EXISTS", "FROM",
                          "FULL", "GROUP", "HAVING", "IN", "INNER", "INSERT", "INTERSECT", "INTO",
                          "IS", "JOIN", "LEFT", "LIKE", "LIMIT", "NOT", "NULL", "OFFSET", "ON",
                          "OR", "ORDER", "OUTER", "RIGHT", "SELECT", "SET", "THEN", "TOP", "UNION",
                          "UPDATE", "USING", "VALUES", "WHEN", "WHERE", "WITH",
                          // values of the session an engine reads in place of a name
                          "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA",
                          "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "LOCALTIME",
                          "LOCALTIMESTAMP", "SESSION_USER", "USER"});
}

/// The functions the module's conditions use, in the classic dialect.
bool IsKnownFunction(std::string_view name) {
    // A word followed by '(' that is not on this list is refused. LEFT and RIGHT are also
    // reserved, yet they still work as calls, because Primary checks for a following '(' before it
    // treats a word as a column.
    return IsOneOf(name, {"ABS",       "AVG",    "CEILING", "COALESCE", "COUNT", "FLOOR", "GETDATE",
                          "ISNULL",    "LEFT",   "LEN",     "LENGTH",   "LOWER", "LTRIM", "MAX",
                          "MIN",       "NULLIF", "REPLACE", "RIGHT",    "ROUND", "RTRIM", "SUBSTR",
                          "SUBSTRING", "SUM",    "TRIM",    "UPPER"});
}

bool IsPlainName(const std::string& name) {
    // A plain name must start with a letter, '_' or a non-ASCII byte and must not be reserved. So
    // "2nd" and "a b" come out double-quoted.
    if (name.empty() || !IsWordStart(static_cast<unsigned char>(name[0])) || IsReserved(name))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return IsWordPart(static_cast<unsigned char>(c)); });
}

/// A name as it is written out: plain when it can be, else double-quoted.
std::string WrittenName(const std::string& name) {
    if (IsPlainName(name))
        return name;
    // An embedded double quote is doubled: a"b is written as "a""b".
    return "\"" + StringReplace(name, "\"", "\"\"", TReplaceFlags::rfReplaceAll) + "\"";
}

std::string WrittenLiteral(const std::string& value) {
    // Embedded single quotes are doubled, so it's is written as 'it''s'.
    return "'" + StringReplace(value, "'", "''", TReplaceFlags::rfReplaceAll) + "'";
}

/// A recursive-descent reader of the grammar that writes what it accepts.
class TParser {
public:
    // The whole text is lexed in the constructor, so a lexer refusal is thrown before any parsing
    // starts.
    explicit TParser(std::string_view text) : tokens_(TLexer(text).Run()) {}

    std::string Condition() {
        // A single expression must take the whole text; anything left over is refused by
        // ExpectEnd.
        Expression();
        ExpectEnd();
        return Output();
    }

    std::string Order() {
        // Each item is an Additive, not a condition, so "a = 1" in an ORDER list is refused at the
        // '='.
        do {
            Additive();
            if (IsWord("ASC") || IsWord("DESC"))
                EmitWord();
        } while (Accept(","));
        ExpectEnd();
        return Output();
    }

    TWriteStatement WriteStatement() {
        TWriteStatement statement;
        if (!IsWord("INSERT") && !IsWord("UPDATE") && !IsWord("DELETE"))
            Refuse("Expected INSERT, UPDATE or DELETE", Current().Position);
        // The verb is read before EmitWord advances past it, and it is stored through UpperCase so
        // the comparisons below are exact.
        statement.Verb = UpperCase(Current().Text);
        EmitWord();
        if (statement.Verb == "INSERT") {
            ExpectWord("INTO");
            statement.Table = Table();
            InsertRest();
        } else if (statement.Verb == "UPDATE") {
            statement.Table = Table();
            UpdateRest();
        } else {
            ExpectWord("FROM");
            statement.Table = Table();
            if (!IsWord("WHERE") && Current().Kind != TKind::kEnd) { // both engines take AS
                // AS is written when the text leaves it out, so "DELETE FROM T x" comes out as
                // "DELETE FROM T AS x". Name does not advance, hence the explicit ++at_.
                if (!AcceptWord("AS"))
                    out_.push_back("AS");
                out_.push_back(WrittenName(Name("an alias")));
                ++at_;
            }
            if (AcceptWord("WHERE"))
                Expression();
        }
        ExpectEnd();
        statement.Text = Output();
        return statement;
    }

private:
    // This list always ends with the kEnd token from TLexer::Run.
    std::vector<TToken> tokens_;
    std::size_t at_ = 0;
    // These are the written pieces in order; Output joins them.
    std::vector<std::string> out_;
    int depth_ = 0; ///< nesting of parentheses and subqueries

    // In a condition, each '(' adds two levels, Expression and Additive, on top of the two at the
    // outside. So 99 nested parentheses reach depth 200 and are accepted, while 100 are refused.
    static constexpr int MaxDepth = 200;

    const TToken& Current() const { return tokens_[at_]; }
    const TToken& Peek(std::size_t ahead = 1) const {
        // Lookahead is clamped to the last token, so peeking past the end sees kEnd instead of
        // reading out of range.
        return tokens_[std::min(at_ + ahead, tokens_.size() - 1)];
    }

    std::string Output() const {
        std::string text;
        for (const std::string& part : out_)
            text += (text.empty() ? "" : " ") + part;
        return text;
    }

    bool IsSymbol(std::string_view symbol) const {
        return Current().Kind == TKind::kSymbol && Current().Text == symbol;
    }
    bool IsWord(std::string_view word) const {
        return Current().Kind == TKind::kWord && SameText(Current().Text, word);
    }
    bool IsWordAt(std::size_t ahead, std::string_view word) const {
        return Peek(ahead).Kind == TKind::kWord && SameText(Peek(ahead).Text, word);
    }

    void Emit(std::string text) {
        // Every piece written this way uses up exactly one token.
        out_.push_back(std::move(text));
        ++at_;
    }
    void EmitWord() { Emit(UpperCase(Current().Text)); }

    bool Accept(std::string_view symbol) {
        // Only symbol tokens match, so a quoted text '(' is never taken for a parenthesis.
        if (!IsSymbol(symbol))
            return false;
        Emit(std::string(symbol));
        return true;
    }
    bool AcceptWord(std::string_view word) {
        if (!IsWord(word))
            return false;
        EmitWord();
        return true;
    }
    void Expect(std::string_view symbol) {
        if (!Accept(symbol))
            Unexpected("'" + std::string(symbol) + "'");
    }
    void ExpectWord(std::string_view word) {
        if (!AcceptWord(word))
            Unexpected(std::string(word));
    }
    void ExpectEnd() {
        if (Current().Kind != TKind::kEnd)
            Unexpected("the end of the text");
    }

    [[noreturn]] void Unexpected(const std::string& expected) const {
        const TToken& token = Current();
        // A quoted text is described without its content, a name appears in double quotes, and a
        // word, number or symbol appears in single quotes, e.g. "Expected ')' but found 'GROUP' at
        // position 30".
        std::string found = token.Kind == TKind::kEnd      ? "the end of the text"
                            : token.Kind == TKind::kString ? "a quoted text"
                            : token.Kind == TKind::kName   ? "\"" + token.Text + "\""
                                                           : "'" + token.Text + "'";
        Refuse("Expected " + expected + " but found " + found, token.Position);
    }

    /// Guards the recursion: a text of thousands of parentheses is refused, not followed.
    class TNesting {
    public:
        // The count goes back down as each guarded call returns. A refusal thrown here leaves it
        // raised, but that refusal ends the parse.
        explicit TNesting(TParser& parser) : parser_(parser) {
            if (++parser_.depth_ > MaxDepth)
                Refuse("The text is nested too deeply", parser_.Current().Position);
        }
        ~TNesting() { --parser_.depth_; }
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;

    private:
        TParser& parser_;
    };

    // ---- expressions

    void Expression() {
        // OR binds loosest, then AND, then NOT, then a single predicate.
        TNesting nesting(*this);
        Conjunction();
        while (AcceptWord("OR"))
            Conjunction();
    }

    void Conjunction() {
        Negation();
        while (AcceptWord("AND"))
            Negation();
    }

    void Negation() {
        // Each NOT takes a level of nesting, so a long run of NOTs is limited like parentheses.
        if (AcceptWord("NOT")) {
            TNesting nesting(*this);
            Negation();
            return;
        }
        Predicate();
    }

    // At most one comparison or test follows a value, so "a = b = c" is refused at the second '='
    // when ExpectEnd or a closing ')' meets it.
    void Predicate() {
        if (IsWord("EXISTS")) {
            EmitWord();
            Expect("(");
            Subquery();
            Expect(")");
            return;
        }
        Additive();
        if (IsComparison()) {
            // The operator is written as typed, so "!=" stays "!=" and is not turned into "<>".
            Emit(Current().Text);
            Additive();
            return;
        }
        if (AcceptWord("IS")) {
            // Only IS NULL and IS NOT NULL are accepted; "IS 1" is refused at the 1.
            AcceptWord("NOT");
            ExpectWord("NULL");
            return;
        }
        // NOT is consumed only when LIKE, IN or BETWEEN follows it. Any other NOT is left unread,
        // so "a NOT b" ends the predicate and is then refused.
        bool negated =
            IsWord("NOT") && (IsWordAt(1, "LIKE") || IsWordAt(1, "IN") || IsWordAt(1, "BETWEEN"));
        if (negated)
            EmitWord();
        if (AcceptWord("LIKE")) {
            Additive();
            // The escape character must be a quoted text, read through Literal.
            if (AcceptWord("ESCAPE"))
                Literal();
        } else if (AcceptWord("IN")) {
            InList();
        } else if (AcceptWord("BETWEEN")) {
            Additive();
            // This AND is consumed as part of BETWEEN, so it is not read as a conjunction. The
            // bounds are Additive, so in "a BETWEEN 1 AND 2 AND b = 1" the second AND joins a new
            // predicate.
            ExpectWord("AND");
            Additive();
        } else if (negated) {
            Unexpected("LIKE, IN or BETWEEN");
        }
    }

    bool IsComparison() const {
        if (Current().Kind != TKind::kSymbol)
            return false;
        const std::string& text = Current().Text;
        return text == "=" || text == "<>" || text == "!=" || text == "<" || text == ">" ||
               text == "<=" || text == ">=";
    }

    void InList() {
        // The list must hold at least one value, so "IN ()" is refused at the ')'.
        Expect("(");
        if (IsWord("SELECT")) {
            Subquery();
        } else {
            do
                Additive();
            while (Accept(","));
        }
        Expect(")");
    }

    void Additive() {
        TNesting nesting(*this);
        Multiplicative();
        // '||' joins texts at the same level as '+' and '-', and reads left to right.
        while (IsSymbol("+") || IsSymbol("-") || IsSymbol("||")) {
            Emit(Current().Text);
            Multiplicative();
        }
    }

    void Multiplicative() {
        Unary();
        while (IsSymbol("*") || IsSymbol("/") || IsSymbol("%")) {
            Emit(Current().Text);
            Unary();
        }
    }

    void Unary() {
        // Each sign takes a nesting level, so "- - 1" is accepted and a very long run of signs is
        // refused.
        if (IsSymbol("-") || IsSymbol("+")) {
            TNesting nesting(*this);
            Emit(Current().Text);
            Unary();
            return;
        }
        Primary();
    }

    void Primary() {
        const TToken& token = Current();
        // Unexpected never returns, so the kSymbol case cannot fall through into kEnd.
        switch (token.Kind) {
        case TKind::kString:
            Literal();
            return;
        case TKind::kNumber:
            Emit(token.Text);
            return;
        case TKind::kName:
            ColumnReference();
            return;
        case TKind::kWord:
            break;
        case TKind::kSymbol:
            if (token.Text == "(") {
                Parenthesised();
                return;
            }
            Unexpected("a value, a column or '('");
        case TKind::kEnd:
            Unexpected("a value, a column or '('");
        }
        // A word is NULL, CASE, a call when '(' follows, or else a column. Other reserved words,
        // such as SELECT or CURRENT_DATE standing alone, are refused by Name.
        if (IsWord("NULL")) {
            EmitWord();
        } else if (IsWord("CASE")) {
            Case();
        } else if (Peek().Kind == TKind::kSymbol && Peek().Text == "(") {
            FunctionCall();
        } else {
            ColumnReference();
        }
    }

    void Literal() {
        if (Current().Kind != TKind::kString)
            Unexpected("a quoted text");
        // The content is written again with WrittenLiteral, so the quoting in the output does not
        // depend on how the input was written.
        Emit(WrittenLiteral(Current().Text));
    }

    /// "( condition )" or "( subquery )".
    void Parenthesised() {
        Expect("(");
        if (IsWord("SELECT"))
            Subquery();
        else
            Expression();
        Expect(")");
    }

    void Case() {
        // This takes both forms, CASE value WHEN ... and CASE WHEN condition .... At least one
        // WHEN is required. THEN and ELSE values are Additive, so a comparison after THEN is
        // refused.
        EmitWord();
        if (!IsWord("WHEN"))
            Additive(); // CASE value WHEN ...
        if (!IsWord("WHEN"))
            Unexpected("WHEN");
        while (AcceptWord("WHEN")) {
            Expression();
            ExpectWord("THEN");
            Additive();
        }
        if (AcceptWord("ELSE"))
            Additive();
        ExpectWord("END");
    }

    void FunctionCall() {
        const TToken& name = Current();
        // A quoted name followed by '(' never reaches here; it is read as a column in Primary.
        if (!IsKnownFunction(name.Text))
            Refuse("Unknown function " + name.Text, name.Position);
        bool counting = SameText(name.Text, "COUNT");
        EmitWord();
        Expect("(");
        // Any listed function may be called with no arguments, e.g. GETDATE(). Only COUNT also
        // accepts '*' or DISTINCT.
        if (Accept(")"))
            return;
        if (counting && Accept("*")) {
            Expect(")");
            return;
        }
        if (counting)
            AcceptWord("DISTINCT");
        do
            Additive();
        while (Accept(","));
        Expect(")");
    }

    /// A plain or quoted name that may stand for a table, alias or column.
    std::string Name(const char* what) {
        // Name returns the raw text and does not move past the token; each caller advances at_
        // itself.
        const TToken& token = Current();
        if (token.Kind == TKind::kName || (token.Kind == TKind::kWord && !IsReserved(token.Text)))
            return token.Text;
        Unexpected(what);
    }

    /// column or qualifier.column
    void ColumnReference() {
        // There is at most one qualifier. The part after the dot is checked by Name too, so
        // t.ORDER is refused and must be written t."ORDER".
        std::string name = Name("a column");
        std::string written = WrittenName(name);
        ++at_;
        if (IsSymbol(".") && (Peek().Kind == TKind::kName || Peek().Kind == TKind::kWord)) {
            ++at_;
            written += "." + WrittenName(Name("a column"));
            ++at_;
        }
        out_.push_back(written);
    }

    // ---- tables and subqueries

    /// A site table as the module addresses it: T, "T", [T], $$T, DB..T, DB.dbo.T. Written
    /// out by its bare name; answers that name.
    std::string Table() {
        // The database and schema parts are read and checked as names but are not written.
        // "DB..T", "DB.dbo.T" and "$$T" all come out as T, and a missing table is reported at the
        // position of T.
        int position = Current().Position;
        if (IsSymbol("$$"))
            ++at_;
        std::string name = Name("a table");
        ++at_;
        if (IsSymbol(".")) { // DB..T or DB.dbo.T
            ++at_;
            if (!IsSymbol(".")) {
                Name("a table");
                ++at_;
                if (!IsSymbol("."))
                    Unexpected("'.' and the table");
            }
            ++at_;
            name = Name("a table");
            position = Current().Position;
            ++at_;
        }
        if (!TDbSchema::Site().FindTable(name))
            Refuse("No table " + name + " of the site", position);
        out_.push_back(WrittenName(name));
        return name;
    }

    void OptionalAlias() {
        // After AS any name is taken. Without AS only a quoted name or a non-reserved word is
        // taken, so "FROM T WHERE" does not read WHERE as an alias.
        if (AcceptWord("AS")) {
            out_.push_back(WrittenName(Name("an alias")));
            ++at_;
            return;
        }
        if (Current().Kind == TKind::kName ||
            (Current().Kind == TKind::kWord && !IsReserved(Current().Text))) {
            out_.push_back(WrittenName(Current().Text));
            ++at_;
        }
    }

    /// SELECT [DISTINCT] list FROM table [alias] [joins] [WHERE condition]
    void Subquery() {
        // GROUP BY, ORDER BY and UNION are not read here; the caller's Expect(")") then refuses
        // them.
        TNesting nesting(*this);
        ExpectWord("SELECT");
        AcceptWord("DISTINCT");
        do {
            if (!Accept("*")) {
                Additive();
                OptionalAlias();
            }
        } while (Accept(","));
        ExpectWord("FROM");
        Table();
        OptionalAlias();
        while (IsJoin()) {
            // This writes the join words up to JOIN, e.g. LEFT OUTER. IsJoin has checked that JOIN
            // follows within three words, so the loop ends.
            while (!IsWord("JOIN"))
                EmitWord();
            EmitWord();
            Table();
            OptionalAlias();
            ExpectWord("ON");
            Expression();
        }
        if (AcceptWord("WHERE"))
            Expression();
    }

    bool IsJoin() const {
        // The accepted forms are JOIN, INNER JOIN, and LEFT, RIGHT or FULL JOIN with an optional
        // OUTER. CROSS JOIN is not among them.
        if (IsWord("JOIN"))
            return true;
        if (IsWord("INNER"))
            return IsWordAt(1, "JOIN");
        if (IsWord("LEFT") || IsWord("RIGHT") || IsWord("FULL"))
            return IsWordAt(1, "JOIN") || (IsWordAt(1, "OUTER") && IsWordAt(2, "JOIN"));
        return false;
    }

    // ---- writing statements

    void InsertRest() {
        // The column list is optional, while VALUES is required with one or more rows, so INSERT
        // ... SELECT is refused. Row lengths are not compared with the column list.
        if (Accept("(")) {
            do {
                out_.push_back(WrittenName(Name("a column")));
                ++at_;
            } while (Accept(","));
            Expect(")");
        }
        ExpectWord("VALUES");
        do {
            Expect("(");
            do
                Additive();
            while (Accept(","));
            Expect(")");
        } while (Accept(","));
    }

    void UpdateRest() {
        // SET takes one or more column = value pairs. WHERE is optional, so an UPDATE of every row
        // is accepted.
        ExpectWord("SET");
        do {
            out_.push_back(WrittenName(Name("a column")));
            ++at_;
            Expect("=");
            Additive();
        } while (Accept(","));
        if (AcceptWord("WHERE"))
            Expression();
    }
};

} // namespace

std::string ParseCondition(std::string_view text) {
    // Each call lexes and parses afresh. Example: "[Qty]>=5 AND name LIKE N'A%'" gives "Qty >= 5
    // AND name LIKE 'A%'".
    return TParser(text).Condition();
}

std::string ParseOrder(std::string_view text) {
    // Example: "a DESC,2" gives "a DESC , 2".
    return TParser(text).Order();
}

TWriteStatement ParseWriteStatement(std::string_view text) {
    // Example: "DELETE FROM $$T x WHERE id=1", with T a table of the site, gives Verb DELETE,
    // Table T and Text "DELETE FROM T AS x WHERE id = 1".
    return TParser(text).WriteStatement();
}
