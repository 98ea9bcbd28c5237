/*
 * Keeps the per-user message queues of the pager and gives it its send window as a dispatch
 * object. Every queue path comes from PagerQueueFile, which joins the client root read from the
 * registry, the folder Pager and an encoded user code. QueuePagerMessage appends one escaped,
 * tab-separated line, and ReadQueueFile turns lines back into messages through SplitTabs and
 * Unescape. TakePagerQueue renames the file before reading it, so lines appended meanwhile go to a
 * fresh file.
 */
#include "outside/pager/Pager.h"

#include "outside/pager/PagerSendForm.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Registry.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

// An empty answer means there is no client root; PagerQueueFile turns it into an exception.
std::string ClientRoot() {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKeyReadOnly("Software\\KTR\\Marvest"))
        return "";
    return registry.ReadString("ClientPath");
}

/// The user code as a file name that stays inside the queue folder, one name per code: ASCII
/// letters, digits and '-' stand for themselves, every other byte is "_" and two hex digits.
std::string SafeFileName(const std::string& user) {
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    for (char c : user) {
        auto byte = static_cast<unsigned char>(c);
        // Testing byte < 0x80 keeps isalnum from passing locale letters. '_' itself is encoded as
        // "_5F", so an encoded name never equals another code's name.
        if (byte < 0x80 && (std::isalnum(byte) || c == '-')) {
            name += c;
            continue;
        }
        name += '_';
        name += hex[byte >> 4];
        name += hex[byte & 0x0F];
    }
    return name;
}

// The backslash is doubled so that Unescape can tell a written \t from a tab. A real backslash
// followed by t is stored as three characters and reads back as backslash and t.
std::string Escape(const std::string& field) {
    std::string escaped;
    for (char c : field) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string Unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A lone backslash at the end of a field is kept. Any other escaped character stands for
        // itself, so a doubled backslash gives one.
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        char next = field[++i];
        text += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return text;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    // getline yields no field after a trailing tab, so a line whose text is empty has four fields;
    // ReadQueueFile pads this.
    while (std::getline(stream, field, '\t'))
        fields.push_back(Unescape(field));
    return fields;
}

/// ShowSendCorvane (var user, [company, program], text, unused): the sender chooses the
/// recipients in the send window; the message goes to each one's queue.
Variant ShowSendCorvane(DispatchArgs& args) {
    std::string sender = VarToStr(DispatchArg(args, 0));
    if (sender.empty())
        throw EOleException("The pager needs the user who sends the message");
    // Called only for its checks: it throws when there is no client root, before the window opens.
    PagerQueueFile(sender); // no window to fill in when nothing could be queued
    const Variant& origin = DispatchArg(args, 1);
    TPagerMessage message;
    message.Sender = sender;
    message.Company = origin.IsArray() && origin.Array().Count() > 0 ? VarToStr(origin[0]) : "";
    message.Program = origin.IsArray() && origin.Array().Count() > 1 ? VarToStr(origin[1]) : "";
    message.Text = VarToStr(DispatchArg(args, 2));

    std::unique_ptr<TfrmPagerSend, TFreeObject> form(NewObject<TfrmPagerSend>(nullptr));
    form->memText->SetText(message.Text);
    // The memo's own text is kept for comparison. An unedited message therefore keeps the caller's
    // string exactly, even if the memo changed line breaks.
    std::string shown = form->memText->Text();
    if (form->ShowModal() != mrOk)
        return false;
    if (form->memText->Text() != shown) // edited by the sender
        message.Text = form->memText->Text();
    std::vector<std::string> recipients = form->Recipients();
    for (const std::string& recipient : recipients)
        QueuePagerMessage(recipient, message);
    // Recipients are queued in order. If one queue cannot be written, the exception leaves the
    // earlier recipients queued.
    return !recipients.empty();
}

} // namespace

std::string PagerQueueFile(const std::string& user) {
    if (user.empty())
        throw EOleException("The pager needs a user to queue a message for");
    std::string root = ClientRoot();
    if (root.empty())
        throw EOleException("The pager finds no client root in the registry");
    return IncludeTrailingPathDelimiter(root) + "Pager/" + SafeFileName(user) + ".txt";
}

void QueuePagerMessage(const std::string& recipient, const TPagerMessage& message) {
    std::string file = PagerQueueFile(recipient);
    // The Pager folder is created on first use.
    ForceDirectories(ExtractFilePath(file));
    std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + "\t" +
                       Escape(message.Sender) + "\t" + Escape(message.Company) + "\t" +
                       Escape(message.Program) + "\t" + Escape(message.Text);
    if (!AppendLineToFile(file, line))
        throw EOleException("The pager cannot write the queue " + file);
}

namespace {

std::vector<TPagerMessage> ReadQueueFile(const std::string& file) {
    std::vector<TPagerMessage> messages;
    std::istringstream lines(ReadFileText(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields = SplitTabs(line);
        // Short or empty lines are padded with empty fields rather than skipped, and fields beyond
        // the fifth are dropped.
        fields.resize(5);
        messages.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return messages;
}

} // namespace

std::vector<TPagerMessage> ReadPagerQueue(const std::string& user) {
    std::string file = PagerQueueFile(user);
    return FileExists(file) ? ReadQueueFile(file) : std::vector<TPagerMessage>();
}

std::vector<TPagerMessage> TakePagerQueue(const std::string& user) {
    std::string file = PagerQueueFile(user);
    // The queue is moved aside first: a message queued meanwhile starts a new queue.
    std::string taken = file + ".taken" + std::to_string(getpid());
    // A failed rename, such as when no queue exists yet, yields no messages. The process id keeps
    // the taken names of two processes apart.
    if (std::rename(file.c_str(), taken.c_str()) != 0)
        return {};
    std::vector<TPagerMessage> messages = ReadQueueFile(taken);
    DeleteFile(taken);
    return messages;
}

DispatchPtr CreatePager() {
    auto pager = std::make_shared<DispatchTable>();
    // ShowSendCorvane is the only method a pager answers.
    pager->AddMethod("ShowSendCorvane", ShowSendCorvane);
    return pager;
}

void RegisterPagerClass() {
    RegisterOleClass(PagerClassName, CreatePager);
}
