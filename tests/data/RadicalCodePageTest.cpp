// Texts kept in the database code page: a Traditional Chinese screen on a Simplified Chinese
// database shows and enters them converted.
#include "RadicalFixture.h"

#include "localisation/CodeConverter.h"
#include "platform/rtl/FileUtils.h"

#if defined(CLN_CONVERSION_LIBRARY) && defined(CLN_LANGUAGE_FILE)

namespace {

class DatabaseCodePageTest : public RadicalTest {
protected:
    DatabaseCodePageTest() {
        site.Write("client/MarvestC.ini", "[CodePage]\nUICodePage=950\nDBCodePage=936\n");
        site.Write("client/Language", ReadFileText(CLN_LANGUAGE_FILE));
        site.Write(std::string("client/") + ConversionLibraryName,
                   ReadFileText(CLN_CONVERSION_LIBRARY));
        // The screen owns the converter and the data module.
        converter = new TCodeConverter(screen.get());
        screenModule = NewObject<TdmRadical>(screen.get());
        screenModule->Broker = broker.get();
    }

    TempFolder site;
    ScopedEnv registry{"MARVEST_REGISTRY",
                       site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                      site.Path() + "client\n")};
    std::unique_ptr<TComponent, TFreeObject> screen{new TComponent(nullptr)};
    TCodeConverter* converter = nullptr; ///< owned by the screen
    TdmRadical* screenModule = nullptr;  ///< owned by the screen
};

} // namespace

TEST_F(DatabaseCodePageTest, TheScreensConverterTurnsDatabaseTextsIntoScreenTexts) {
    ASSERT_EQ(converter->DBConvertKind, 2);
    TField* name = Field("NAME");
    name->OnGetText.SetMethod(MethodOf(screenModule, "DOGetText"));
    name->OnSetText.SetMethod(MethodOf(screenModule, "DOSetText"));
    name->SetText("潔淨室");
    EXPECT_EQ(Stored("NAME"), "洁净室");
    EXPECT_EQ(Shown("NAME"), "潔淨室");

    // A module given no converter of its own, and owned by nothing, converts nothing.
    name->OnGetText.SetMethod(MethodOf(module.get(), "DOGetText"));
    EXPECT_EQ(Shown("NAME"), "洁净室");
    module->Converter = converter;
    EXPECT_EQ(Shown("NAME"), "潔淨室");
}

TEST_F(DatabaseCodePageTest, CodesAreLookedUpAndStoredInTheDatabaseCodePage) {
    broker->SetSysParam("SYS054", "1");
    screenModule->CustomerFieldSetText(Field("NAME"), "潔淨");
    EXPECT_EQ(Stored("NAME"), "洁净");

    broker->SetSysParam("SYS053", "3");
    screenModule->BarCodeFieldSetText(Field("NAME"), "潔淨", VarArrayOf({"潔淨", "檢驗"}));
    EXPECT_EQ(Stored("NAME"), "洁净") << "nothing found: the converted entry";
    Variant request = lookupWindow->LastArgs.at("F2GetData")[0];
    EXPECT_EQ(Show(request[2]), R"(["洁净", "检验"])");
    EXPECT_EQ(request[4].AsString(), "洁净");
}

#endif
