#pragma once
// A session on the inspection screen's lines, on a fresh demo site of each engine: the screens
// a test starts (hosted, as the work center runs them), their header and line fields, a demo
// inspection with lines queried and changed, and the texts of the messages shown.
#include "data/ModuleSession.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "program/InspectionScreenStart.h"

#include "platform/datasets/DBClient.h"

#include <string>
#include <vector>

/// The text repeated `times` times.
inline std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

class TInspectionLinesSession : public TModuleSessionTest<TdmCLNI07> {
protected:
    void TearDown() override {
        screens.clear();
        TModuleSessionTest<TdmCLNI07>::TearDown();
    }

    static TClientDataSet* Lines(TfrmCLNI07& screen) { return screen.Module()->cdsBody1; }
    static TField* LineField(TfrmCLNI07& screen, const std::string& name) {
        return Lines(screen)->FieldByName(name);
    }
    static TField* HeadField(TfrmCLNI07& screen, const std::string& name) {
        return screen.Header()->FieldByName(name);
    }

    /// An unapproved demo inspection with at least two lines is queried and changed; its key
    /// goes into `key` as type, number and count.
    void ChangeInspectionWithLines(TfrmCLNI07& screen) {
        const std::string joined =
            Text("SELECT TZ001 || '/' || TZ002 || '/' || TZ003 FROM GMPTZ JOIN GMPTA ON "
                 "TA001 = TZ001 AND TA002 = TZ002 AND TA027 = TZ003 WHERE TA012 = 'N' "
                 "GROUP BY TZ001, TZ002, TZ003 HAVING COUNT(*) > 1 ORDER BY 1");
        ASSERT_NE(joined, "<none>");
        key.clear();
        for (std::size_t start = 0, slash = 0; slash != std::string::npos; start = slash + 1) {
            slash = joined.find('/', start);
            key.push_back(joined.substr(start, slash - start));
        }
        ASSERT_EQ(key.size(), 3u);
        screen.ApplyCondition(screen.Header(),
                              "GMPTA.TA001 = '" + key[0] + "' AND GMPTA.TA002 = '" + key[1] +
                                  "' AND GMPTA.TA027 = '" + key[2] + "'",
                              "");
        ASSERT_EQ(screen.Header()->RecordCount(), 1);
        screen.SetActiveControl(nullptr);
        ASSERT_TRUE(screen.EditRecord());
    }

    /// The texts of the messages shown, in order.
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        for (const TDialogRecord& dialog : driver.Dialogs())
            texts.push_back(dialog.Text);
        return texts;
    }
    /// Whether the message `index` was shown and holds `part`.
    ::testing::AssertionResult Said(std::size_t index, const std::string& part) const {
        const std::vector<std::string> texts = DialogTexts();
        if (index >= texts.size())
            return ::testing::AssertionFailure() << "only " << texts.size() << " messages";
        if (texts[index].find(part) == std::string::npos)
            return ::testing::AssertionFailure() << "message " << index << ": " << texts[index];
        return ::testing::AssertionSuccess();
    }

    std::vector<InspectionScreenPtr> screens;
    std::vector<std::string> key;
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
};
