// Number settings of the header module in a real session on the demo site of each engine:
// column capacities from the server, currency digits and the user's display preferences
// through the host's counter, messages from the host's message table.
#include "ModuleSession.h"

#include "data/BaseCD.h"
#include "data/KnlBase.h"
#include "data/SocketConnection.h"
#include "outside/host/HostManager.h"
#include "personal/UserDefINI.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/Exceptions.h"

#include <gmock/gmock.h>

namespace {

class TNumberModule : public TdmBase {
public:
    explicit TNumberModule(TComponent* owner) : TdmBase(owner) {
        MIDAS->SetServerName(AppServerClassName);
        cdsMain->SetProviderName("pvdMain");
    }
};

class NumberSettingsSession : public TModuleSessionTest<TNumberModule> {
protected:
    /// A module connected as the user, with the host objects of a host that logged the user
    /// in, and a new inspection header to type into.
    TNumberModule& Typing(const std::string& user) {
        TNumberModule& module = Connected(user);
        THostServices services;
        services.DBName = Site().DBName();
        services.UserID = user;
        module.Broker->Manager = Variant(DispatchPtr(std::make_shared<THostManager>(services)));
        EXPECT_TRUE(module.Broker->ConnectComponents());
        OpenWithCondition(module.cdsMain, "1=2", "");
        module.cdsMain->Append();
        return module;
    }

    /// The message shown (answered with OK) when the text is typed, and whether the entry
    /// was refused; "" for no message.
    std::pair<std::string, bool> Enter(TdmBase& module, const std::string& field,
                                       const std::string& text, bool expectMessage) {
        size_t shown = driver.Dialogs().size();
        if (expectMessage)
            driver.AnswerDialog(mrOk);
        bool refused = false;
        try {
            module.cdsMain->FieldByName(field)->SetText(text);
        } catch (const EAbort&) {
            refused = true;
        }
        EXPECT_EQ(driver.PendingSteps(), 0) << text;
        return {driver.Dialogs().size() > shown ? Trim(driver.Dialogs().back().Text) : "", refused};
    }
};

TEST_P(NumberSettingsSession, EntriesAreRoundedAndRefusedBeyondTheColumnsOfTheTable) {
    TNumberModule& module = Typing("QC01");
    module.SetNumberTypeFields(0, "cdsMain:TA018,TA019");
    module.SetNumberTypeFields(1, "cdsMain:TA015");
    module.LoadNumberFieldTable("GMPTA");
    EXPECT_EQ(module.ColumnCapacity.Values("TA015"), "6.2");
    EXPECT_EQ(module.ColumnCapacity.Values("TA018"), "12.0");

    TClientDataSet& main = *module.cdsMain;
    EXPECT_EQ(Enter(module, "TA018", "12,345.5", false).first, "");
    EXPECT_DOUBLE_EQ(main.FieldByName("TA018")->AsFloat(), 12346);
    EXPECT_EQ(main.FieldByName("TA018")->DisplayText(), "12,346");
    EXPECT_EQ(Enter(module, "TA015", "-22.45", false).first, "");
    EXPECT_DOUBLE_EQ(main.FieldByName("TA015")->AsFloat(), -22.5);

    auto [message, refused] = Enter(module, "TA018", "1,000,000,000,000", true);
    EXPECT_TRUE(refused);
    EXPECT_EQ(message, "TA018 超过最大值 999999999999!");
    EXPECT_DOUBLE_EQ(main.FieldByName("TA018")->AsFloat(), 12346);
    std::tie(message, refused) = Enter(module, "TA015", "-9999.95", true);
    EXPECT_TRUE(refused);
    EXPECT_EQ(message, "TA015 小于最小值 -9999.9!");
    EXPECT_DOUBLE_EQ(main.FieldByName("TA015")->AsFloat(), -22.5);
    EXPECT_EQ(main.State(), dsInsert);
}

TEST_P(NumberSettingsSession, CurrencyDigitsComeFromTheCurrencyTable) {
    TNumberModule& module = Typing("QC01");
    EXPECT_EQ(module.GetCurrencyDigits("USD", cdtPrice), 4);
    EXPECT_EQ(module.GetCurrencyDigits("USD", cdtMoney), 2);
    EXPECT_EQ(module.GetCurrencyDigits("NONE", cdtMoney), 0);
    EXPECT_EQ(module.GetCurrencyDigits("U'SD", cdtMoney), 0);
    EXPECT_EQ(module.CurrencyCache.count("USD"), 1u);
}

TEST_P(NumberSettingsSession, TheUsersDisplayPreferencesAreHisAlone) {
    StartOnFreshSite();
    TNumberModule& mine = Typing("QC01");
    EXPECT_TRUE(SetNumberFieldsSetting(*mine.Broker, false, true, true, false));
    EXPECT_TRUE(SetUserSetting(*mine.Broker, KeepOnAddSetting, false));
    mine.LoadNumberDisplaySettings();
    EXPECT_FALSE(mine.QuantityFieldAutoZero);
    EXPECT_TRUE(mine.QuantityFieldThousand);
    EXPECT_TRUE(mine.MoneyFieldAutoZero);
    EXPECT_FALSE(mine.MoneyFieldThousand);
    EXPECT_FALSE(GetUserSetting(*mine.Broker, KeepOnAddSetting));
    // The demo user keeps colour management on for this program.
    TNumberModule& demo = Typing("DEMO");
    EXPECT_TRUE(GetUserSetting(*demo.Broker, ColorManageSetting));
    EXPECT_FALSE(GetUserSetting(*mine.Broker, ColorManageSetting));

    TNumberModule& other = Typing("QC02");
    other.LoadNumberDisplaySettings();
    EXPECT_TRUE(other.QuantityFieldAutoZero);
    EXPECT_TRUE(other.MoneyFieldAutoZero);
    EXPECT_TRUE(other.MoneyFieldThousand);
    EXPECT_TRUE(GetUserSetting(*other.Broker, KeepOnAddSetting));
    // Naming another user is refused by the host, and the defaults stay.
    other.Broker->UserID = "QC01";
    other.LoadNumberDisplaySettings();
    EXPECT_TRUE(other.QuantityFieldAutoZero);
    EXPECT_TRUE(GetUserSetting(*other.Broker, KeepOnAddSetting));
    EXPECT_FALSE(SetUserSetting(*other.Broker, KeepOnAddSetting, true));
    EXPECT_FALSE(GetUserSetting(*mine.Broker, KeepOnAddSetting));
}

INSTANTIATE_TEST_SUITE_P(Engines, NumberSettingsSession, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
