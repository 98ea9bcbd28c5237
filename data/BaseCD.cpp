#include "data/BaseCD.h"

#include "broker/Brokers.h"
#include "data/KnlBase.h"
#include "data/SocketConnection.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>

const TClassInfo& TdmBase::StaticClass() {
    return DescribeClass<TdmBase>([](TClassBuilder<TdmBase>&) {});
}
REGISTER_CLASS(TdmBase)

namespace {

/// Upper case of the ASCII letters only, so positions in it are positions in the original.
std::string AsciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

/// A select list without its first column, trimmed, aliases written with a space only.
std::string ColumnsAfterFirst(const std::string& columns) {
    size_t comma = columns.find(',');
    std::string rest = comma == std::string::npos ? columns : columns.substr(comma + 1);
    return StringReplace(Trim(rest), " AS ", " ", rfReplaceAll);
}

/// The first "FROM" outside parentheses; the first anywhere when every one is inside.
size_t OuterFrom(const std::string& upper) {
    int depth = 0;
    for (size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == '(')
            ++depth;
        else if (upper[i] == ')')
            --depth;
        else if (depth == 0 && upper.compare(i, 4, "FROM") == 0)
            return i;
    }
    return upper.find("FROM");
}

} // namespace

TdmBase::TdmBase(TComponent* owner) : TdmRadical(owner) {
    cdsMain = new TClientDataSet(this);
    cdsMain->SetName("cdsMain");
    cdsMain->SetRemoteServer(MIDAS);
    cdsMain->SetFetchOnDemand(false);
    cdsMain->SetPacketRecords(20);
    cdsMain->SetValidateWithMask(true);
    dsMain = new TDataSource(this);
    dsMain->SetName("dsMain");
    dsMain->SetDataSet(cdsMain);

    cdsMainColor = new TClientDataSet(this);
    cdsMainColor->SetName("cdsMainColor");
    cdsMainColor->SetRemoteServer(MIDAS);
    cdsMainColor->SetFetchOnDemand(false);
    cdsMainColor->SetPacketRecords(20);
    dsMainColor = new TDataSource(this);
    dsMainColor->SetName("dsMainColor");
    dsMainColor->SetDataSet(cdsMainColor);
    BindHeaderEvents();
}

TdmBase::~TdmBase() {
    // Freed with Free, the clean-up ran before the components went; deleted, they are here.
    if (!IsDestroying())
        CloseDataAndConnection();
}

void TdmBase::BeforeDestruction() {
    CloseDataAndConnection();
    inherited::BeforeDestruction();
}

void TdmBase::CloseDataAndConnection() {
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* dataSet = dynamic_cast<TDataSet*>(Components(i)))
            dataSet->Close();
    if (MIDAS->Connected())
        MIDAS->Close();
}

void TdmBase::BindHeaderEvents() {
    cdsMain->OnNewRecord = [this](TDataSet* dataSet) { HeaderNewRecord(dataSet); };
    cdsMain->AfterEdit = [this](TDataSet* dataSet) { HeaderAfterEdit(dataSet); };
    cdsMain->BeforePost = [this](TDataSet* dataSet) { HeaderBeforePost(dataSet); };
    cdsMain->BeforeScroll = [this](TDataSet* dataSet) { HeaderBeforeScroll(dataSet); };
    cdsMain->AfterScroll = [this](TDataSet* dataSet) { HeaderAfterScroll(dataSet); };
    cdsMain->AfterOpen = [this](TDataSet* dataSet) { HeaderAfterOpen(dataSet); };
}

std::string TdmBase::ServerValue(const std::string& name) const {
    return Broker ? Broker->ServerData.Values(name) : std::string();
}

void TdmBase::SetQuerySelect(const std::string& text) {
    std::string upper = AsciiUpper(text);
    size_t from = upper.find("FROM");
    QuerySelect = ColumnsAfterFirst(from == std::string::npos ? upper : upper.substr(0, from));
}

void TdmBase::SetQueryJoin(const std::string& text) {
    std::string upper = AsciiUpper(text);
    size_t from = OuterFrom(upper);
    DetailQuerySelect = ColumnsAfterFirst(upper.substr(0, from));
    DetailQueryJoin.clear();
    if (from == std::string::npos)
        return;
    std::string tail = Trim(std::string_view(text).substr(from + 4));
    std::string upperTail = AsciiUpper(tail);
    size_t join = std::string::npos;
    for (const char* keyword : {"LEFT", "RIGHT", "INNER"})
        join = std::min(join, upperTail.find(keyword));
    if (join == std::string::npos)
        return;
    size_t where = upperTail.find("WHERE", join);
    DetailQueryJoin =
        " " + tail.substr(join, where == std::string::npos ? std::string::npos : where - join);
}

bool TdmBase::OpenDataSets() {
    int packetRecords = std::min(StrToIntDef(Trim(ServerValue("MAX_RECORD")), 0), MaxPacketRecords);
    cdsMain->SetPacketRecords(packetRecords);
    HeaderTable = ServerValue("M11_TABLE");
    SetKeyFields(ServerValue("M11_KEY"));
    if (Broker && Broker->GetSysParam("SYS150").starts_with("Y")) {
        SetQuerySelect(ServerValue("M11_SELECT"));
        SetQueryJoin(ServerValue("D11_SELECT"));
    }
    cdsMain->Open();
    LabelAuditFields(cdsMain);
    OpenColourDataSet(packetRecords);
    return cdsMain->Active();
}

void TdmBase::OpenColourDataSet(int packetRecords) {
    // The colour rules are an extra: a program without them works all the same.
    try {
        cdsMainColor->SetPacketRecords(packetRecords);
        cdsMainColor->SetRemoteServer(MIDAS);
        cdsMainColor->SetProviderName("pvdColor");
        cdsMainColor->Open();
    } catch (const std::exception&) {
    }
}

bool TdmBase::CheckRecordRights(TDataSet* dataSet, const std::string& prefix, std::string& denied) {
    std::string fullPrefix = prefix;
    if (fullPrefix.empty() || fullPrefix.back() != '_')
        fullPrefix += "_";
    if (fullPrefix.starts_with("F"))
        return CheckKeyRights(dataSet, fullPrefix, ServerValue("D11_KEY"), ServerValue("D11_TABLE"),
                              denied);
    return CheckKeyRights(dataSet, fullPrefix, KeyFields, ServerValue(fullPrefix + "TABLE"),
                          denied);
}

void TdmBase::ShowAuditFields(bool visible) {
    SetAuditFieldsVisible(cdsMain, visible);
}

void TdmBase::HeaderNewRecord(TDataSet* dataSet) {
    StampAuditFields(dataSet);
    InitNewRecord();
    FillNullFields(dataSet);
}

void TdmBase::HeaderAfterEdit(TDataSet* dataSet) {
    if (IsModifying && IsModifying())
        StampAuditFields(dataSet);
}

void TdmBase::HeaderBeforePost(TDataSet*) {
    if (CheckRecord && !CheckRecord())
        Abort();
}

void TdmBase::HeaderBeforeScroll(TDataSet*) {
    if (FetchOnScroll)
        FetchMoreAtEnd(cdsMain, dsMain);
}

void TdmBase::HeaderAfterScroll(TDataSet*) {
    if (!AfterScrollAction)
        return;
    try {
        AfterScrollAction();
    } catch (const std::exception&) {
        // A failing reaction to a move must not stop the user browsing.
    }
}

void TdmBase::HeaderAfterOpen(TDataSet*) {
    if (AppServer.IsDispatch())
        RecordTotal = AppServer.Call("GetRecCount").AsInteger();
}
