/*
 * Exposes the attachment window as a dispatch object whose Init, ShowModal and ParentHandle calls
 * all reach one shared TAttachmentWindow. Init reads and checks the request and stores any refusal
 * as a message. ShowModal then either shows that message or opens the site database and attachment
 * store and runs the form for the requested document.
 */
#include "outside/attach/AttachmentWindow.h"

#include "outside/attach/AttachmentForm.h"
#include "outside/attach/AttachmentStore.h"
#include "outside/server/SiteDatabase.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/Dialogs.h"

#include <memory>

namespace {

class TAttachmentWindow {
public:
    explicit TAttachmentWindow(TAttachmentHost host)
        : host_(std::move(host)), texts_(TAttachmentTexts::FromFolder(host_.LangFolder)) {}

    void Init(const Variant& request) {
        error_.clear();
        // The request needs at least five elements, indices low to low+4; the sixth, the mode, is
        // optional.
        if (!VarIsArray(request) ||
            VarArrayHighBound(request, 1) - VarArrayLowBound(request, 1) < 4) {
            error_ = texts_.Msg("sInitIncomplete");
            return;
        }
        const int low = VarArrayLowBound(request, 1);
        // Elements past the end read as empty text, so a five-element request gives an empty mode
        // and a read-only window.
        auto item = [&](int i) {
            return low + i <= VarArrayHighBound(request, 1) ? Trim(VarToStr(request[low + i]))
                                                            : std::string();
        };
        owner_.Company = item(0);
        user_ = item(1);
        owner_.Program = item(2);
        owner_.KeyValues = item(3);
        owner_.KeyFields = item(4);
        canChange_ = item(5) == "1";
        // The trimmed company and user must match the host's login exactly.
        if (owner_.Company != host_.Company || user_ != host_.UserID)
            error_ = texts_.Msg("sOtherLogin", {host_.Company, host_.UserID});
        else if (owner_.Program.empty() || owner_.KeyValues.empty())
            error_ = texts_.Msg("sNoDocument");
    }

    Variant ShowModal() {
        // An empty program with no error means Init was never called, since Init sets an error for
        // an empty program.
        if (error_.empty() && owner_.Program.empty())
            error_ = texts_.Msg("sNotInitialised");
        if (!error_.empty()) {
            MessageDlg(error_, mtError, {mbOK});
            return Variant(static_cast<int>(mrCancel));
        }
        try {
            // The connection, store and form live only for this call; TFreeObject frees the form
            // once ShowModal returns.
            std::unique_ptr<TSqlConnection> connection = OpenSiteDatabase(host_.DBName);
            TAttachmentStore store(*connection, SiteAttachmentRoot(), AttachmentSizeLimit());
            std::unique_ptr<TfrmAttachments, TFreeObject> form(NewObject<TfrmAttachments>(nullptr));
            form->SetTexts(texts_);
            form->Setup(store, owner_, user_, canChange_);
            return Variant(static_cast<int>(form->ShowModal()));
        } catch (const Exception& error) {
            MessageDlg(texts_.Msg("sCannotOpen", {error.Message()}), mtError, {mbOK});
            return Variant(static_cast<int>(mrCancel));
        }
    }

    Variant parentHandle;

private:
    TAttachmentHost host_;
    TAttachmentTexts texts_;
    TAttachmentOwner owner_;
    std::string user_;
    bool canChange_ = false;
    std::string error_;
};

} // namespace

DispatchPtr CreateAttachmentWindow(const TAttachmentHost& host) {
    // The lambdas share ownership of the window, so it lives as long as the dispatch object.
    auto window = std::make_shared<TAttachmentWindow>(host);
    auto object = std::make_shared<DispatchTable>();
    object->AddMethod("Init", [window](DispatchArgs& args) {
        window->Init(DispatchArg(args, 0));
        return Variant();
    });
    object->AddMethod("ShowModal", [window](DispatchArgs&) { return window->ShowModal(); });
    object->AddProperty(
        "ParentHandle", [window] { return window->parentHandle; },
        [window](const Variant& value) { window->parentHandle = value; });
    return object;
}

void RegisterAttachmentClass(const TAttachmentHost& host) {
    // Each created object gets its own window for the same host login.
    RegisterOleClass(AttachmentClassName, [host] { return CreateAttachmentWindow(host); });
}
