#pragma once
// Small helpers shared by the dataset tests: a local client dataset of items, rows added in
// one call, an event recorder and a temporary folder for database files.
#include "platform/datasets/DBClient.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

/// A local dataset CODE (string 10, required), QTY (integer), PRICE (float).
inline std::unique_ptr<TClientDataSet> MakeItemsDataSet() {
    auto dataSet = std::make_unique<TClientDataSet>(nullptr);
    dataSet->FieldDefs()->Add("CODE", ftString, 10, true);
    dataSet->FieldDefs()->Add("QTY", ftInteger);
    dataSet->FieldDefs()->Add("PRICE", ftFloat);
    dataSet->CreateDataSet();
    return dataSet;
}

inline void AppendItem(TDataSet& dataSet, const std::string& code, int qty, double price = 0) {
    dataSet.Append();
    dataSet.FieldByName("CODE")->SetAsString(code);
    dataSet.FieldByName("QTY")->SetAsInteger(qty);
    dataSet.FieldByName("PRICE")->SetAsFloat(price);
    dataSet.Post();
}

/// The values of one field over all records, in the current order.
inline std::vector<std::string> ColumnTexts(TDataSet& dataSet, const std::string& field) {
    std::vector<std::string> texts;
    TBookmark saved = dataSet.GetBookmark();
    dataSet.DisableControls();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        texts.push_back(dataSet.FieldByName(field)->AsString());
    if (saved)
        dataSet.GotoBookmark(saved);
    dataSet.EnableControls();
    return texts;
}

/// Records the dataset events by name.
class TEventRecorder {
public:
    explicit TEventRecorder(TDataSet& dataSet) {
        const std::pair<const char*, TDataSetNotifyEvent TDataSet::*> events[] = {
            {"BeforeOpen", &TDataSet::BeforeOpen},     {"AfterOpen", &TDataSet::AfterOpen},
            {"BeforeClose", &TDataSet::BeforeClose},   {"AfterClose", &TDataSet::AfterClose},
            {"BeforeInsert", &TDataSet::BeforeInsert}, {"AfterInsert", &TDataSet::AfterInsert},
            {"BeforeEdit", &TDataSet::BeforeEdit},     {"AfterEdit", &TDataSet::AfterEdit},
            {"BeforePost", &TDataSet::BeforePost},     {"AfterPost", &TDataSet::AfterPost},
            {"BeforeCancel", &TDataSet::BeforeCancel}, {"AfterCancel", &TDataSet::AfterCancel},
            {"BeforeDelete", &TDataSet::BeforeDelete}, {"AfterDelete", &TDataSet::AfterDelete},
            {"BeforeScroll", &TDataSet::BeforeScroll}, {"AfterScroll", &TDataSet::AfterScroll},
            {"OnNewRecord", &TDataSet::OnNewRecord},
        };
        for (const auto& [name, event] : events) {
            std::string text = name;
            dataSet.*event = [this, text](TDataSet*) { Log.push_back(text); };
        }
    }
    /// Returns and forgets what was recorded.
    std::vector<std::string> Take() { return std::exchange(Log, {}); }

    std::vector<std::string> Log;
};

/// A folder of its own under the temporary folder, removed with everything in it.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cln-data-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
