/*
 * Reads a textual form description into a live component tree. Tokenizer turns the text into a
 * token vector that ends with an End token, and FormReader walks it by recursive descent. `name:
 * Class { ... }` creates a component owned by the root, `name { ... }` edits an existing one, and
 * `Path = value` sets a reflected property. Names of other components are stored and only set in
 * Finish, after every text of an inheritance chain has been read, followed by field binding and
 * Loaded calls. InitInheritedComponent reads a class chain from files below FormFileRoot, base
 * class first, while ReadFormText reads a single given text.
 */
#include "platform/components/FormFile.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// ---- tokens --------------------------------------------------------------------------

enum class TokenKind { Ident, String, Number, Punct, End };

struct Token {
    TokenKind Kind = TokenKind::End;
    std::string Text;
    // The line on which the token starts; it is used for error messages.
    int Line = 0;
};

class Tokenizer {
public:
    // Keeps references to the text and the file name, so both must outlive Run. ReadText passes
    // its own arguments, which do.
    Tokenizer(const std::string& text, const std::string& file) : text_(text), file_(file) {}

    // The final End token carries the last line number. Peek and Take in the reader clamp to it
    // instead of running off the vector.
    std::vector<Token> Run() {
        std::vector<Token> tokens;
        for (;;) {
            SkipBlanksAndComments();
            if (pos_ >= text_.size()) {
                tokens.push_back({TokenKind::End, "", line_});
                return tokens;
            }
            tokens.push_back(Next());
        }
    }

private:
    const std::string& text_;
    const std::string& file_;
    std::size_t pos_ = 0;
    int line_ = 1;

    void SkipBlanksAndComments() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
                ++pos_; // commas separate list elements but carry no meaning
            } else if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                return;
            }
        }
    }

    static bool IsIdentStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsHexDigit(char c) {
        return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    }

    Token Next() {
        char c = text_[pos_];
        std::size_t start = pos_;
        if (IsIdentStart(c)) {
            while (pos_ < text_.size() && (IsIdentStart(text_[pos_]) || IsDigit(text_[pos_])))
                ++pos_;
            return {TokenKind::Ident, text_.substr(start, pos_ - start), line_};
        }
        if (c == '"')
            return ReadString();
        // A sign counts as a number only when a digit or '$' follows, so "-5" and "-$FF" are
        // numbers, while a lone '-' reaches the unexpected-character error.
        if (c == '$' || IsDigit(c) ||
            ((c == '-' || c == '+') && pos_ + 1 < text_.size() &&
             (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '$')))
            return ReadNumber();
        if (std::string("{}()[]=:.").find(c) != std::string::npos) {
            ++pos_;
            return {TokenKind::Punct, std::string(1, c), line_};
        }
        throw EFormFileError(file_, line_, std::string(1, c), "unexpected character");
    }

    // Strings cannot span lines. The only escapes are \n, \r, \t, \" and \\, and any other raises.
    // The token records the line on which the string opened.
    Token ReadString() {
        int line = line_;
        std::string value;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c == '\n')
                throw EFormFileError(file_, line, "", "text not closed before the end of the line");
            if (c != '\\') {
                value += c;
                continue;
            }
            // A backslash at the very end of the text leaves the loop, and the "text not closed"
            // error below reports it.
            if (pos_ >= text_.size())
                break;
            char escaped = text_[pos_++];
            switch (escaped) {
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case '"':
                value += '"';
                break;
            case '\\':
                value += '\\';
                break;
            default:
                throw EFormFileError(file_, line, std::string("\\") + escaped, "unknown escape");
            }
        }
        if (pos_ >= text_.size())
            throw EFormFileError(file_, line, "", "text not closed");
        ++pos_;
        return {TokenKind::String, value, line};
    }

    // Takes an optional sign, then either '$' with hex digits or decimal digits and dots. The text
    // is kept as written and checked later by NumberValue, so "1.2.3" becomes a token but fails
    // there.
    Token ReadNumber() {
        std::size_t start = pos_;
        if (text_[pos_] == '-' || text_[pos_] == '+')
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '$') {
            ++pos_;
            while (pos_ < text_.size() && IsHexDigit(text_[pos_]))
                ++pos_;
        } else {
            while (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '.'))
                ++pos_;
        }
        return {TokenKind::Number, text_.substr(start, pos_ - start), line_};
    }
};

// ---- reading -------------------------------------------------------------------------

/// A class property naming another component, resolved when all files are read.
struct Reference {
    // The object whose property is set. It may be a collection item or a nested object, not only a
    // component.
    TObject* Target;
    const TPropInfo* Prop;
    std::string ComponentName;
    std::string File;
    int Line;
};

// One reader can read several texts in turn. The token vector and file name are replaced for each
// text, while references_ and created_ build up until Finish.
class FormReader {
public:
    explicit FormReader(TComponent& root) : root_(root) {}

    // `expected`, when given, is the class the text must describe. nullptr accepts the root's own
    // class or any class it inherits from.
    void ReadText(const std::string& text, const std::string& file, const TClassInfo* expected) {
        file_ = file;
        tokens_ = Tokenizer(text, file).Run();
        pos_ = 0;
        ReadRoot(expected);
        if (Peek().Kind != TokenKind::End)
            Fail(Peek(), Peek().Text, "text after the end of the form");
    }

    // The order matters. References need every component of all texts to exist, and fields are
    // bound after that. The root's Loaded runs before its components'. Created components that are
    // no longer among the root's direct components are skipped.
    void Finish() {
        ResolveReferences();
        BindFields();
        root_.Loaded();
        for (TComponent* component : created_)
            if (IsStillOwned(component))
                component->Loaded();
    }

private:
    TComponent& root_;
    std::string file_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::vector<Reference> references_;
    std::vector<TComponent*> created_;

    [[noreturn]] void Fail(const Token& at, const std::string& name, const std::string& message) {
        throw EFormFileError(file_, at.Line, name, message);
    }

    // Clamps to the last token, so looking past the end yields the End token.
    const Token& Peek(std::size_t ahead = 0) const {
        std::size_t index = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[index];
    }
    // Stays on the End token once it is reached, so later Takes keep returning End and the next
    // Expect reports an error there.
    const Token& Take() {
        const Token& token = tokens_[pos_];
        if (pos_ + 1 < tokens_.size())
            ++pos_;
        return token;
    }
    bool IsPunct(const Token& token, char c) const {
        return token.Kind == TokenKind::Punct && token.Text.size() == 1 && token.Text[0] == c;
    }
    const Token& Expect(char c) {
        const Token& token = Take();
        if (!IsPunct(token, c))
            Fail(token, token.Text, std::string("'") + c + "' expected");
        return token;
    }
    const Token& ExpectIdent(const char* what) {
        const Token& token = Take();
        if (token.Kind != TokenKind::Ident)
            Fail(token, token.Text, std::string(what) + " expected");
        return token;
    }

    // Checks only the root's direct components.
    bool IsStillOwned(TComponent* component) const {
        for (int i = 0; i < root_.ComponentCount(); ++i)
            if (root_.Components(i) == component)
                return true;
        return false;
    }

    void ReadRoot(const TClassInfo* expected) {
        const Token& name = ExpectIdent("the form's name");
        Expect(':');
        const Token& className = ExpectIdent("the form's class");
        // With an expected class, the class name must match it, ignoring case.
        if (expected && !SameText(className.Text, expected->Name()))
            Fail(className, className.Text,
                 "the file describes " + className.Text + ", not " + expected->Name());
        // Without one, the named class must be the root's own or an ancestor of it, e.g. a text
        // naming TForm can be read into a class derived from TForm. FindRootClass raises for a
        // class that is not registered.
        if (!expected && !SameText(className.Text, root_.ClassName()) &&
            !root_.ClassType().InheritsFrom(FindRootClass(className)))
            Fail(className, className.Text, "the root is not a " + className.Text);
        SetRootName(name);
        Expect('{');
        ReadBody(root_);
        Expect('}');
    }

    const TClassInfo& FindRootClass(const Token& className) {
        const TClassInfo* info = GetClass(className.Text);
        if (!info)
            Fail(className, className.Text, "unknown class");
        return *info;
    }

    // When another component of the owner already has the name, _1, _2 and so on are appended
    // until the name is free, e.g. a second "Form1" becomes "Form1_1". An unowned root takes the
    // name as written. A SetName error becomes a form-file error at the name token.
    void SetRootName(const Token& name) {
        std::string wanted = name.Text;
        TComponent* owner = root_.Owner();
        for (int suffix = 1; owner; ++suffix) {
            TComponent* other = owner->FindComponent(wanted);
            if (!other || other == &root_)
                break;
            wanted = name.Text + "_" + std::to_string(suffix);
        }
        try {
            root_.SetName(wanted);
        } catch (const Exception& error) {
            Fail(name, name.Text, error.Message());
        }
    }

    /// Assignments and nested components until the closing brace.
    void ReadBody(TComponent& current) {
        // One token of lookahead after the identifier decides the form: ':' starts a new
        // component, '{' an existing one, and anything else an assignment, including a dotted
        // path.
        while (!IsPunct(Peek(), '}')) {
            const Token& first = Peek();
            if (first.Kind != TokenKind::Ident)
                Fail(first, first.Text, "a property or a component expected");
            const Token& second = Peek(1);
            if (IsPunct(second, ':'))
                ReadNewComponent(current);
            else if (IsPunct(second, '{'))
                ReadChangedComponent();
            else
                ReadAssignment(current);
        }
    }

    void ReadNewComponent(TComponent& parent) {
        const Token& name = Take();
        Expect(':');
        const Token& className = ExpectIdent("a class name");
        const TClassInfo* info = GetClass(className.Text);
        if (!info)
            Fail(className, className.Text, "unknown class");
        if (!info->CanCreate())
            Fail(className, className.Text, "the class cannot be created from a form file");
        // Only the root's direct components are checked for a clash, since every created component
        // is owned by the root.
        if (root_.FindComponent(name.Text))
            Fail(name, name.Text, "a component of this name already exists");
        // The component is owned by the root, not by the component it is nested in. The nesting
        // reaches it only through SetParentComponent.
        TComponent* component = info->Create(&root_);
        created_.push_back(component);
        // csLoading is set before any property is read. The default Loaded called from Finish
        // clears it again.
        component->SetComponentState(csLoading, true);
        try {
            component->SetName(name.Text);
        } catch (const Exception& error) {
            Fail(name, name.Text, error.Message());
        }
        component->SetParentComponent(&parent);
        Expect('{');
        ReadBody(*component);
        Expect('}');
    }

    void ReadChangedComponent() {
        const Token& name = Take();
        // The root can be addressed by its own name, so a later text can change properties that an
        // earlier text set on the form.
        TComponent* component =
            SameText(name.Text, root_.Name()) ? &root_ : root_.FindComponent(name.Text);
        if (!component)
            Fail(name, name.Text, "unknown component (a new component needs ': Class')");
        Expect('{');
        ReadBody(*component);
        Expect('}');
    }

    /// `Path = value` on `target`.
    void ReadAssignment(TObject& target) {
        // Each dotted segment must be a class property that holds an object, e.g. "Font.Size = 10"
        // gets Font's object and then looks up Size on its class. Errors point at the first token
        // of the path.
        const Token& start = Peek();
        TObject* object = &target;
        std::string name = Take().Text;
        while (IsPunct(Peek(), '.')) {
            Take();
            object = ObjectOf(*object, name, start);
            name = ExpectIdent("a property name").Text;
        }
        const TPropInfo* prop = object->ClassType().FindProperty(name);
        if (!prop)
            Fail(start, name, "unknown property of " + object->ClassName());
        Expect('=');
        ReadValue(*object, *prop, start);
    }

    TObject* ObjectOf(TObject& object, const std::string& name, const Token& at) {
        const TPropInfo* prop = object.ClassType().FindProperty(name);
        if (!prop)
            Fail(at, name, "unknown property of " + object.ClassName());
        if (prop->Kind != tkClass)
            Fail(at, name, "not a class property, so nothing can follow it");
        TObject* inner = prop->GetObject(object);
        if (!inner)
            Fail(at, name, "the property holds no object");
        return inner;
    }

    void ReadValue(TObject& object, const TPropInfo& prop, const Token& at) {
        // Events, class properties and sets have their own syntax. Every other kind takes a single
        // token.
        switch (prop.Kind) {
        case tkMethod:
            ReadHandler(object, prop, at);
            return;
        case tkClass:
            ReadClassValue(object, prop, at);
            return;
        case tkSet:
            ReadSet(object, prop, at);
            return;
        default:
            ReadScalar(object, prop, at);
            return;
        }
    }

    // The handler is looked up on the root's class, not on the assigned object's class, and is
    // bound with the root as the instance. Any exception from SetMethod is reported as a handler
    // that does not fit the event.
    void ReadHandler(TObject& object, const TPropInfo& prop, const Token& at) {
        const Token& handler = ExpectIdent("a handler name");
        const TMethodCode* code = root_.ClassType().FindMethod(handler.Text);
        if (!code)
            Fail(handler, handler.Text, "unknown handler of " + root_.ClassName());
        try {
            prop.SetMethod(object, TMethod{code, &root_, nullptr});
        } catch (const Exception&) {
            Fail(handler, handler.Text, "the handler does not fit the event " + prop.Name);
        }
    }

    void ReadClassValue(TObject& object, const TPropInfo& prop, const Token& at) {
        const Token& value = Peek();
        // '(' fills a string list, '[' fills a collection, and an identifier names a component.
        if (IsPunct(value, '(')) {
            ReadStrings(object, prop, at);
        } else if (IsPunct(value, '[')) {
            ReadCollection(object, prop, at);
        } else if (value.Kind == TokenKind::Ident) {
            Take();
            // The read-only check comes first, so even "nil" fails on a property without a setter.
            if (!prop.SetObject)
                Fail(at, prop.Name, "the property is read-only");
            // nil is set at once. Other names are stored and set in ResolveReferences, so a text
            // may name a component that appears later in it or in a later text.
            if (SameText(value.Text, "nil"))
                prop.SetObject(object, nullptr);
            else
                references_.push_back({&object, &prop, value.Text, file_, value.Line});
        } else {
            Fail(value, prop.Name, "a component name, a list or a collection expected");
        }
    }

    // The list is cleared first, so the text replaces its lines rather than adding to them.
    // Numbers are taken as lines with their text as written, e.g. 007 stays "007". The update
    // bracket reduces the change events to one.
    void ReadStrings(TObject& object, const TPropInfo& prop, const Token& at) {
        auto* strings = dynamic_cast<TStrings*>(prop.GetObject(object));
        if (!strings)
            Fail(at, prop.Name, "the property is no string list");
        Expect('(');
        strings->BeginUpdate();
        strings->Clear();
        while (!IsPunct(Peek(), ')')) {
            const Token& line = Take();
            if (line.Kind != TokenKind::String && line.Kind != TokenKind::Number)
                Fail(line, line.Text, "a text expected in the list");
            strings->Add(line.Text);
        }
        strings->EndUpdate();
        Expect(')');
    }

    // As with lists, the collection is cleared and refilled. Each '{...}' makes one item through
    // Add and allows only assignments inside it, not nested components.
    void ReadCollection(TObject& object, const TPropInfo& prop, const Token& at) {
        auto* collection = dynamic_cast<TCollection*>(prop.GetObject(object));
        if (!collection)
            Fail(at, prop.Name, "the property is no collection");
        Expect('[');
        collection->BeginUpdate();
        collection->Clear();
        while (!IsPunct(Peek(), ']')) {
            Expect('{');
            TCollectionItem* item = collection->Add();
            while (!IsPunct(Peek(), '}')) {
                if (Peek().Kind != TokenKind::Ident)
                    Fail(Peek(), Peek().Text, "a property of the item expected");
                ReadAssignment(*item);
            }
            Expect('}');
        }
        collection->EndUpdate();
        Expect(']');
    }

    // Rebuilt as text such as "[a,b]" and handed to the setter as a string. An empty set gives
    // "[]".
    void ReadSet(TObject& object, const TPropInfo& prop, const Token& at) {
        Expect('[');
        std::string text = "[";
        while (!IsPunct(Peek(), ']')) {
            const Token& element = ExpectIdent("a set element");
            if (text.size() > 1)
                text += ",";
            text += element.Text;
        }
        Expect(']');
        Assign(object, prop, Variant(text + "]"), at, text + "]");
    }

    void ReadScalar(TObject& object, const TPropInfo& prop, const Token& at) {
        const Token& value = Take();
        switch (value.Kind) {
        // Strings and identifiers both pass as text, so enumeration names and plain strings take
        // the same path, and converting them is the setter's job.
        case TokenKind::String:
        case TokenKind::Ident:
            Assign(object, prop, Variant(value.Text), value, value.Text);
            return;
        case TokenKind::Number:
            Assign(object, prop, NumberValue(value), value, value.Text);
            return;
        default:
            Fail(value, prop.Name, "a value expected");
        }
    }

    Variant NumberValue(const Token& token) {
        // A dot means a floating-point value.
        if (token.Text.find('.') != std::string::npos) {
            double number = 0;
            if (!TryStrToFloat(token.Text, number))
                Fail(token, token.Text, "not a number");
            return Variant(number);
        }
        std::int64_t number = 0;
        std::string text = token.Text;
        // A leading '+' is removed before TryStrToInt64.
        if (!text.empty() && text[0] == '+')
            text.erase(0, 1);
        if (!TryStrToInt64(text, number))
            Fail(token, token.Text, "not a number");
        // A value that fits in 32 bits becomes an int. Hex text from 2^31 up to 2^32-1 keeps its
        // 32-bit pattern, e.g. $FFFFFFFF becomes -1. Anything larger stays a 64-bit value.
        if (number >= INT32_MIN && number <= INT32_MAX)
            return Variant(static_cast<int>(number));
        // $80000005 and the like are colours: 32-bit patterns, not large numbers.
        if (text.find('$') != std::string::npos && number <= UINT32_MAX)
            return Variant(static_cast<int>(static_cast<std::uint32_t>(number)));
        return Variant(static_cast<long long>(number));
    }

    // A form-file error raised by the setter passes through unchanged. Any other Exception is
    // wrapped with the value as written, e.g. "invalid value abc: ...", at the given token.
    void Assign(TObject& object, const TPropInfo& prop, const Variant& value, const Token& at,
                const std::string& shown) {
        if (!prop.SetValue)
            Fail(at, prop.Name, "the property is read-only");
        try {
            prop.SetValue(object, value);
        } catch (const EFormFileError&) {
            throw;
        } catch (const Exception& error) {
            Fail(at, prop.Name, "invalid value " + shown + ": " + error.Message());
        }
    }

    // Names are looked up against the root and its direct components. An unknown name, or a setter
    // that rejects the component, becomes an error at the file and line where the name was
    // written.
    void ResolveReferences() {
        for (const Reference& reference : references_) {
            TComponent* component = SameText(reference.ComponentName, root_.Name())
                                        ? &root_
                                        : root_.FindComponent(reference.ComponentName);
            if (!component)
                throw EFormFileError(reference.File, reference.Line, reference.ComponentName,
                                     "unknown component");
            try {
                reference.Prop->SetObject(*reference.Target, component);
            } catch (const Exception& error) {
                throw EFormFileError(reference.File, reference.Line, reference.ComponentName,
                                     "cannot be the " + reference.Prop->Name + ": " +
                                         error.Message());
            }
        }
    }

    void BindFields() {
        for (const TClassInfo* info = &root_.ClassType(); info; info = info->Parent())
            for (const auto& field : info->OwnFields()) {
                TComponent* component = root_.FindComponent(field->Name);
                if (component && !field->Bind(root_, component))
                    throw EFormFileError(file_, 0, field->Name,
                                         "the component is a " + component->ClassName() +
                                             ", which the field of " + info->Name() +
                                             " cannot hold");
            }
    }
};

// A static local, so it starts empty and is created on first use.
std::string& ExplicitRoot() {
    static std::string root;
    return root;
}

/// Any object of this library: its address tells which file the library was loaded from.
const int kLibraryAnchor = 0;

/// The folder at or above `start` that holds this unit's header; empty when there is none.
std::string FindTreeAbove(std::string start) {
    // Walks upward one folder at a time and stops when the parent equals the folder or is empty,
    // e.g. starting from /a/b/build it tests /a/b/build/, then /a/b/, and so on upward.
    while (!start.empty()) {
        std::string folder = IncludeTrailingPathDelimiter(start);
        if (FileExists(folder + "platform/components/FormFile.h"))
            return folder;
        std::string parent =
            ExcludeTrailingPathDelimiter(ExtractFilePath(ExcludeTrailingPathDelimiter(folder)));
        if (parent == ExcludeTrailingPathDelimiter(folder) || parent.empty())
            break;
        start = parent;
    }
    return "";
}

/// The source tree the library was built from. The compiler's name of this file is used
/// when it is a full path that still exists (a compiler cache may shorten it); otherwise the
/// tree is searched above the library's own folder (build folders live in the tree) and
/// above the working folder.
std::string SourceTreeRoot() {
    // Three parent_path steps go from the file to its folder and then two folders above it, e.g.
    // /src/platform/components/FormFile.cpp gives /src/.
    std::string here = __FILE__;
    // This file is platform/components/FormFile.cpp: the tree is two folders up.
    if (IsAbsolutePath(here) && FileExists(here))
        return std::filesystem::path(here).parent_path().parent_path().parent_path().string() + "/";
    // The first search starts at the folder of the module that holds kLibraryAnchor, the second at
    // the working folder. The result is empty when neither finds the header.
    for (const std::string& start : {ExtractFilePath(GetModuleFileNameOf(&kLibraryAnchor)),
                                     std::string(std::filesystem::current_path())})
        if (std::string found = FindTreeAbove(start); !found.empty())
            return found;
    return "";
}

} // namespace

// The message reads "file:line: 'name': message", or "file:line: message" without a name, e.g.
// "main.form:12: 'Width': a value expected".
EFormFileError::EFormFileError(const std::string& file, int line, const std::string& name,
                               const std::string& message)
    : Exception(file + ":" + std::to_string(line) + ": " +
                (name.empty() ? message : "'" + name + "': " + message)),
      file_(file), line_(line), name_(name) {}

std::string FormFileRoot() {
    // The order is an explicit SetFormFileRoot folder, then a non-empty CLN_FORM_ROOT environment
    // variable, then the source tree. The first two get a trailing delimiter added.
    if (!ExplicitRoot().empty())
        return IncludeTrailingPathDelimiter(ExplicitRoot());
    if (const char* env = std::getenv("CLN_FORM_ROOT"); env && *env)
        return IncludeTrailingPathDelimiter(env);
    return SourceTreeRoot();
}

void SetFormFileRoot(const std::string& folder) {
    // Setting an empty folder brings back the environment and source-tree lookup.
    ExplicitRoot() = folder;
}

void InitInheritedComponent(TComponent& root) {
    std::vector<const TClassInfo*> chain;
    // Walks from the root's class up through its ancestors, inserting each class that has a form
    // file at the front, so the base text is read first and derived texts change what it set.
    for (const TClassInfo* info = &root.ClassType(); info; info = info->Parent())
        if (!info->FormFile().empty())
            chain.insert(chain.begin(), info);
    // One reader spans every text, so references and created components carry over to a single
    // Finish. A chain without form files just runs Finish.
    FormReader reader(root);
    for (const TClassInfo* info : chain) {
        std::string path = FormFileRoot() + info->FormFile();
        if (!FileExists(path))
            throw EFormFileError(path, 0, info->Name(), "form file not found");
        reader.ReadText(ReadFileText(path), path, info);
    }
    reader.Finish();
}

// The root is marked as loading during the read, and the default Loaded called in Finish clears
// the flag. On any failure the flag is cleared here before rethrowing, and components already
// created stay owned by the root.
void ReadFormText(TComponent& root, const std::string& text, const std::string& fileName) {
    root.SetComponentState(csLoading, true);
    FormReader reader(root);
    try {
        reader.ReadText(text, fileName, nullptr);
        reader.Finish();
    } catch (...) {
        root.SetComponentState(csLoading, false);
        throw;
    }
}
