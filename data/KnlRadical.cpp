/*
 * Turns negative counts in the FLAG fields of a dataset and its nested datasets into positive
 * ones, then posts any pending edit and applies the updates. CommitFlags walks a nested dataset
 * from its last record to its first, and CommitRecord first hands each record's nested client
 * datasets back to CommitFlags. During each walk the dataset's events are parked and its controls
 * disabled, and both are restored when the walk ends or throws.
 */
#include "data/KnlRadical.h"

#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/AlertLog.h"
#include "runtime/PropHelpers.h"

#include <cstdlib>

namespace {

void CommitRecord(TClientDataSet* dataSet) {
    for (TField* field : dataSet->Fields()) {
        auto* nestedField = dynamic_cast<TDataSetField*>(field);
        if (!nestedField)
            continue;
        if (auto* nested = dynamic_cast<TClientDataSet*>(nestedField->NestedDataSet()))
            CommitFlags(nested, true);
    }
    TField* flag = dataSet->FindField("FLAG");
    // A missing FLAG field or text that is no number counts 0, which is left alone; "-3" is
    // rewritten to "3" and posted.
    int count = flag ? StrToIntDef(Trim(flag->AsString()), 0) : 0;
    if (count >= 0)
        return;
    dataSet->Edit();
    AssignFieldText(flag, IntToStr(std::abs(count)), false);
    dataSet->Post();
}

/// Parks the dataset's events and disables its controls for the scope.
class TQuietDataSet {
public:
    explicit TQuietDataSet(TClientDataSet* dataSet)
        : dataSet_(dataSet), saved_(SaveDataSetEvents(dataSet)) {
        dataSet_->DisableControls();
    }
    ~TQuietDataSet() {
        RestoreDataSetEvents(dataSet_, saved_);
        dataSet_->EnableControls();
    }
    TQuietDataSet(const TQuietDataSet&) = delete;
    TQuietDataSet& operator=(const TQuietDataSet&) = delete;

private:
    TClientDataSet* dataSet_;
    TSavedDataSetEvents saved_;
};

} // namespace

void CommitFlags(TClientDataSet* dataSet, bool nested) {
    // A record being inserted is no record yet, but it is visited all the same.
    if (!dataSet->Active() || (dataSet->IsEmpty() && dataSet->State() == dsBrowse))
        return;
    TQuietDataSet quiet(dataSet);
    // A top-level dataset, or a call without nested, commits only the current record.
    if (!(dataSet->DataSetField() && nested)) {
        CommitRecord(dataSet);
        return;
    }
    dataSet->Last();
    do
        CommitRecord(dataSet);
    while (dataSet->MoveBy(-1) != 0);
}

bool ApplyDataSetUpdates(TBrokers* /*broker*/, TClientDataSet* dataSet) {
    try {
        CommitFlags(dataSet, true);
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
            dataSet->Post();
        // Flags are committed before the pending post, and the result is true only when the server
        // refused no change.
        return dataSet->ApplyUpdates(0) == 0;
    } catch (const std::exception& error) {
        WriteAlertLog("Class knlRadical-311", error.what(), "D");
        // Logged under "Class knlRadical-311", then passed on to the caller.
        throw;
    }
}
