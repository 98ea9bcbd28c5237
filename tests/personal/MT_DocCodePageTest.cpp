// The layout document under a Traditional Chinese interface: its values, written in
// Simplified characters, reach the screen converted, and the panel words still match.
#include "localisation/CodeConverter.h"
#include "localisation/TranslatorU.h"
#include "personal/MT_Doc.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#if defined(CLN_CONVERSION_LIBRARY) && defined(CLN_LANGUAGE_FILE)

namespace {

class TraditionalLayoutTest : public ::testing::Test {
protected:
    // Writes the client ini with different interface and database code pages, and copies the
    // language file and conversion library from the build. All of these are in the client folder
    // before the converter is created.
    TraditionalLayoutTest() {
        site.Write("client/MarvestC.ini", "[CodePage]\nUICodePage=950\nDBCodePage=936\n");
        site.Write("client/Language", ReadFileText(CLN_LANGUAGE_FILE));
        site.Write(std::string("client/") + ConversionLibraryName,
                   ReadFileText(CLN_CONVERSION_LIBRARY));
        converter = new TCodeConverter(&form);
        pnlFoot->SetName("pnlFoot");
        pnlFoot->SetParent(&form);
        pgHead->SetName("pgHead");
        pgHead->SetParent(&form);
        tbsCheck->SetName("tbsCheck");
        // The caption is written in Traditional characters, while the layout below names this
        // sheet in Simplified ones, so the match needs the converted value.
        tbsCheck->SetCaption("檢驗");
        tbsCheck->SetPageControl(pgHead);
        edTA001->SetName("edTA001");
        edTA001->SetParent(&form);
        edTA003->SetName("edTA003");
        edTA003->SetParent(&form);
    }

    // Declared before site and registry, so the system code page variable is set before anything
    // else in the fixture is built.
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
    TempFolder site;
    ScopedEnv registry{"MARVEST_REGISTRY",
                       site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                      site.Path() + "client\n")};
    TForm form{nullptr};
    TCodeConverter* converter = nullptr;
    TPanel* pnlFoot = new TPanel(&form);
    TPageControl* pgHead = new TPageControl(&form);
    TTabSheet* tbsCheck = new TTabSheet(&form);
    TEdit* edTA001 = new TEdit(&form);
    TEdit* edTA003 = new TEdit(&form);
};

TEST_F(TraditionalLayoutTest, ValuesAndPanelWordsAreComparedAsTheScreenShowsThem) {
    // The test goes on only if the converter chose the conversion kind that the assertions below
    // expect from these code pages.
    ASSERT_EQ(converter->UIConvertKind, 2);
    TMT_Doc doc("<MT_User><Components>"
                "<Component ID=\"edTA001\"><Parent>单尾</Parent><Hint>洁净室</Hint></Component>"
                "<Component ID=\"edTA003\"><Parent>检验</Parent></Component>"
                "</Components></MT_User>");
    // With the converter attached, the values the document answers are converted for the screen,
    // as the Hint check shows.
    doc.Converter = converter;
    EXPECT_EQ(doc.GetComponentValue("edTA001", "Hint"), "潔淨室");
    doc.ApplyToForm(&form);
    EXPECT_EQ(edTA001->Parent(), pnlFoot);
    EXPECT_EQ(edTA001->Hint(), "潔淨室");
    EXPECT_EQ(edTA003->Parent(), tbsCheck);
}

} // namespace

#endif
