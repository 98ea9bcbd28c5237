/*
 * Binds the send window's controls from its form file and splits the recipient field into user
 * codes.
 */
#include "outside/pager/PagerSendForm.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

const TClassInfo& TfrmPagerSend::StaticClass() {
    return DescribeClass<TfrmPagerSend>([](TClassBuilder<TfrmPagerSend>& c) {
        c.FormFile("outside/pager/PagerSendForm.form");
        c.Field("lblTo", &TfrmPagerSend::lblTo);
        c.Field("edTo", &TfrmPagerSend::edTo);
        c.Field("memText", &TfrmPagerSend::memText);
        c.Field("btnOK", &TfrmPagerSend::btnOK);
        c.Field("btnCancel", &TfrmPagerSend::btnCancel);
    });
}
REGISTER_CLASS(TfrmPagerSend)

std::vector<std::string> TfrmPagerSend::Recipients() const {
    std::vector<std::string> users;
    std::string current;
    // The added ';' closes the last code. For example, " a, b;;a" gives "a" and "b": empty pieces
    // and repeats are dropped, and the first order is kept.
    for (char c : edTo->Text() + ";") {
        if (c != ';' && c != ',') {
            current += c;
            continue;
        }
        std::string user = Trim(current);
        current.clear();
        if (!user.empty() && std::find(users.begin(), users.end(), user) == users.end())
            users.push_back(user);
    }
    return users;
}
