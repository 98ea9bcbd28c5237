/*
 * Wraps the run-time type information calls in name-based functions. Each first looks the property
 * up through FindProp and answers an empty value when it is missing or of the wrong kind;
 * SetPropByPath walks dotted paths on top of them. The event-parking functions copy dataset and
 * data-source handlers into fixed arrays, in the order of DataSetEventNames and SourceEventNames,
 * clearing each one. The restore functions write them back in that same order. The form chores
 * find controls by their DataField property, and CollectPageLastControls ranks each tab sheet's
 * controls by tab order.
 */
#include "runtime/PropHelpers.h"

#include "platform/components/Classes.h"
#include "platform/controls/AppDriver.h"
#include "platform/controls/Controls.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "runtime/LibStrs.h"

#include <libxml/tree.h>

namespace {

// This order is the slot order of TSavedDataSetEvents; a saved array can only be read back with
// the same order.
const char* const DataSetEventNames[] = {"AfterEdit",    "AfterInsert",  "AfterOpen",  "AfterPost",
                                         "BeforeEdit",   "BeforeInsert", "BeforeOpen", "BeforePost",
                                         "BeforeScroll", "AfterScroll"};
// These go into slots 10 and 11 of TSavedSourceEvents, after the ten dataset events.
const char* const SourceEventNames[] = {"OnDataChange", "OnStateChange"};

const TPropInfo* FindProp(const TObject* object, const std::string& name) {
    if (!object || name.empty())
        return nullptr;
    return GetPropInfo(object, name);
}

bool IsOrdinalKind(TTypeKind kind) {
    return kind == tkInteger || kind == tkEnumeration || kind == tkSet || kind == tkInt64;
}

/// The next item of a delimited list, trimmed; empty at the end of the list.
std::string NextListItem(std::string& rest, const std::string& delimiter) {
    return Trim(CutFirstItem(rest, delimiter));
}

/// Whether the component is of the class of that name or of a subclass; the classes are
/// found by name, as some live in layers above this one.
bool InheritsFromClassNamed(const TComponent* component, const char* className) {
    // A class name that is not registered gives nullptr and so false, rather than an error.
    const TClassInfo* info = GetClass(className);
    return info && component->ClassType().InheritsFrom(*info);
}

/// Controls that keep their own colour unless the required-field colour is asked for.
bool TakesOnlyRequiredColor(const TComponent* component) {
    return InheritsFromClassNamed(component, "TDataComboBox") ||
           InheritsFromClassNamed(component, "TDBRadioGroup") ||
           InheritsFromClassNamed(component, "TFDbCheckBox");
}

bool IsBoundTo(const TComponent* component, const std::string& fieldName) {
    // Matching is case-insensitive; a component without a DataField property never matches.
    return HasProperty(component, "DataField") &&
           SameText(GetStrPropValue(component, "DataField"), fieldName);
}

// `pairs` must have room for all ten names. Each handler is copied and then cleared, so the
// dataset fires none of them until RestoreFrom.
void SaveInto(TDataSet* dataSet, TMethod* pairs) {
    for (const char* name : DataSetEventNames) {
        *pairs = GetMethodPropValue(dataSet, name);
        SetMethodPropValue(dataSet, name, TMethod());
        ++pairs;
    }
}

// Writes back in the order SaveInto read, empty pairs included, which leaves those events without
// a handler.
void RestoreFrom(TDataSet* dataSet, const TMethod* pairs) {
    for (const char* name : DataSetEventNames)
        SetMethodPropValue(dataSet, name, *pairs++);
}

} // namespace

// ---- property access by name ----------------------------------------------------------

bool HasProperty(const TObject* object, const std::string& name) {
    return FindProp(object, name) != nullptr;
}

TTypeKind GetPropKind(const TObject* object, const std::string& name) {
    const TPropInfo* prop = FindProp(object, name);
    return prop ? prop->Kind : tkUnknown;
}

std::string GetStrPropValue(const TObject* object, const std::string& name) {
    const TPropInfo* prop = FindProp(object, name);
    // A property without a getter answers empty, as though it were absent.
    if (!prop || !prop->GetValue)
        return {};
    return GetPropValue(object, name).AsString();
}

std::int64_t GetOrdPropValue(const TObject* object, const std::string& name) {
    const TPropInfo* prop = FindProp(object, name);
    if (!prop)
        return 0;
    // A class-typed property answers its object's address as an integer, or 0 when it holds nil.
    if (prop->Kind == tkClass)
        return reinterpret_cast<std::intptr_t>(GetObjectProp(object, name));
    // Boolean properties are accepted by their type name. Other kinds, such as strings or floats,
    // answer 0.
    if (!IsOrdinalKind(prop->Kind) && prop->TypeName != "Boolean")
        return 0;
    return GetOrdProp(object, name);
}

void SetStrPropValue(TObject* object, const std::string& name, const std::string& text) {
    // The text goes through a Variant, so the type information converts it to the property's own
    // type.
    if (FindProp(object, name))
        SetPropValue(object, name, Variant(text));
}

void SetOrdPropValue(TObject* object, const std::string& name, std::int64_t value) {
    if (FindProp(object, name))
        SetOrdProp(object, name, value);
}

TMethod GetMethodPropValue(const TObject* object, const std::string& name) {
    const TPropInfo* prop = FindProp(object, name);
    if (!prop || prop->Kind != tkMethod)
        return {};
    return GetMethodProp(object, name);
}

void SetMethodPropValue(TObject* object, const std::string& name, const TMethod& pair) {
    const TPropInfo* prop = FindProp(object, name);
    if (prop && prop->Kind == tkMethod)
        SetMethodProp(object, name, pair);
}

TObject* GetObjectPropByName(const TObject* object, const std::string& name) {
    const TPropInfo* prop = FindProp(object, name);
    if (!prop || prop->Kind != tkClass)
        return nullptr;
    return GetObjectProp(object, name);
}

void SetPropByPath(TObject* object, const std::string& path, const Variant& value) {
    if (!object)
        return;
    // Recursion: "Font.Name" fetches the Font object, then sets Name on it, and "A.B.C" recurses
    // twice. An absent intermediate property also reaches the throw below, because
    // GetObjectPropByName then answers nullptr.
    std::size_t point = path.find('.');
    if (point != std::string::npos) {
        std::string head = path.substr(0, point);
        TObject* inner = GetObjectPropByName(object, head);
        if (!inner)
            throw EPropertyError("Property " + head + " of " + object->ClassName() +
                                 " holds no object");
        SetPropByPath(inner, path.substr(point + 1), value);
        return;
    }
    const TPropInfo* prop = FindProp(object, path);
    if (!prop)
        return;
    // An integer property with an identifier map takes a name, so "clRed" is mapped to its number.
    // A text the map does not know, or a number, falls through to the plain assignment.
    if ((prop->Kind == tkInteger || prop->Kind == tkInt64) && prop->Integer) {
        int mapped = 0;
        if (prop->Integer->IdentToInt(value.AsString(), mapped)) {
            SetOrdProp(object, path, mapped);
            return;
        }
    }
    bool enumOrSet = prop->Kind == tkEnumeration || prop->Kind == tkSet;
    // Only string values are trimmed; other variants go unchanged to the last assignment.
    if (enumOrSet && value.IsString()) {
        SetPropValue(object, path, Variant(Trim(value.AsString())));
        return;
    }
    SetPropValue(object, path, value);
}

bool TrySetPropByPath(TObject* object, const std::string& path, const Variant& value) noexcept {
    try {
        SetPropByPath(object, path, value);
        return true;
    } catch (...) {
        return false;
    }
}

std::string GetAttributeText(const xmlNode* node) {
    if (!node || node->type != XML_ATTRIBUTE_NODE)
        return {};
    // The returned buffer is copied into the string before it is released with xmlFree, libxml2's
    // deallocator.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// ---- event parking --------------------------------------------------------------------

TSavedSourceEvents SaveAndClearSourceEvents(TDataSource* dataSource) {
    TSavedSourceEvents saved{};
    if (!dataSource)
        return saved;
    // Without a dataset, the first ten slots stay empty pairs.
    if (TDataSet* dataSet = dataSource->DataSet())
        SaveInto(dataSet, saved.data());
    for (int i = 0; i < 2; ++i) {
        saved[10 + i] = GetMethodPropValue(dataSource, SourceEventNames[i]);
        SetMethodPropValue(dataSource, SourceEventNames[i], TMethod());
    }
    return saved;
}

void RestoreSourceEvents(TDataSource* dataSource, const TSavedSourceEvents& saved) {
    if (!dataSource)
        return;
    // The ten dataset slots go to the dataset the source has now. If that dataset changed or
    // appeared since saving, it gets the saved handlers, empty ones included.
    if (TDataSet* dataSet = dataSource->DataSet())
        RestoreFrom(dataSet, saved.data());
    for (int i = 0; i < 2; ++i)
        SetMethodPropValue(dataSource, SourceEventNames[i], saved[10 + i]);
}

TSavedDataSetEvents SaveDataSetEvents(TDataSet* dataSet) {
    TSavedDataSetEvents saved{};
    // SaveInto clears as it saves, so this parks the handlers rather than only copying them.
    if (dataSet)
        SaveInto(dataSet, saved.data());
    return saved;
}

void RestoreDataSetEvents(TDataSet* dataSet, const TSavedDataSetEvents& saved) {
    if (dataSet)
        RestoreFrom(dataSet, saved.data());
}

TSavedEventList SaveEvents(TDataSet* dataSet, const std::vector<std::string>& names) {
    // The list has one entry per name, so index i matches names[i]. Skipped entries keep an empty
    // EventName, and RestoreEvents passes over them.
    TSavedEventList list(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty() || GetPropKind(dataSet, names[i]) != tkMethod)
            continue;
        list[i].EventName = names[i];
        list[i].Handler = GetMethodPropValue(dataSet, names[i]);
        SetMethodPropValue(dataSet, names[i], TMethod());
    }
    return list;
}

void RestoreEvents(TDataSet* dataSet, const TSavedEventList& list) {
    for (const TSavedEvent& entry : list)
        if (!entry.EventName.empty())
            SetMethodPropValue(dataSet, entry.EventName, entry.Handler);
}

// ---- form and field chores ------------------------------------------------------------

bool AssignFieldText(TField* field, const std::string& text, bool useEditText) {
    if (!field)
        return false;
    // ReadOnly is lifted for the write and put back on both paths; an exception is rethrown only
    // after the flag is restored.
    bool wasReadOnly = field->ReadOnly();
    field->SetReadOnly(false);
    try {
        TFieldType type = field->DataType();
        // Memo fields take the text whole; all other fields, and numeric fields without
        // useEditText, go through FitToField.
        if (useEditText && (type == ftSmallint || type == ftInteger || type == ftFloat))
            field->SetText(text);
        else if (type == ftMemo)
            field->SetAsString(text);
        else
            field->SetAsString(field->FitToField(text));
    } catch (...) {
        field->SetReadOnly(wasReadOnly);
        throw;
    }
    field->SetReadOnly(wasReadOnly);
    return true;
}

void SetFieldsColor(TComponent* form, const std::string& fieldList, const std::string& delimiter,
                    TColor color) {
    if (!form)
        return;
    std::string rest = fieldList;
    // The loop ends at the first item that trims to empty, so items after it are not reached.
    for (std::string item = NextListItem(rest, delimiter); !item.empty();
         item = NextListItem(rest, delimiter)) {
        // Each item is matched against every component of the form, so a field bound to several
        // controls colours all of them.
        for (int i = 0; i < form->ComponentCount(); ++i) {
            TComponent* component = form->Components(i);
            if (!IsBoundTo(component, item))
                continue;
            if (TakesOnlyRequiredColor(component) && color != RequiredFieldColor)
                continue;
            SetOrdPropValue(component, "Color", color);
        }
    }
}

void SetFieldsEnabled(TComponent* form, const std::string& fieldList, const std::string& delimiter,
                      bool enabled) {
    if (!form)
        return;
    std::string rest = fieldList;
    for (std::string item = NextListItem(rest, delimiter); !item.empty();
         item = NextListItem(rest, delimiter)) {
        // Example: "A001 alias" yields "A001"; an item with no blank is used whole.
        std::string fieldName = item.substr(0, item.find(' '));
        for (int i = 0; i < form->ComponentCount(); ++i) {
            TComponent* component = form->Components(i);
            if (IsBoundTo(component, fieldName))
                SetOrdPropValue(component, "Enabled", enabled ? 1 : 0);
        }
    }
}

void FitGridColumns(TDataGrid* grid) {
    // An active dataset and at least one field are required, since FieldCount is the divisor
    // below.
    if (!grid || !grid->DataSet() || !grid->DataSet()->Active() || grid->FieldCount() == 0)
        return;
    bool wasEnabled = grid->Enabled();
    // The grid is disabled while widths change, and its former state is restored at the end.
    grid->SetEnabled(false);
    // Worked: a scroll-bar height of 17 and three columns of 100 give 2+17+303 = 322. In a client
    // width of 500, each column then grows by (500-322)/3 = 59, and the remainder of the integer
    // division stays unused. When the total is not below the width, the parent is widened to the
    // total instead.
    int total = 2 + GetSystemMetrics(SM_CYHSCROLL);
    for (int col = 0; col < grid->ColCount(); ++col)
        total += grid->ColWidths(col) + 1;
    if (total < grid->ClientWidth()) {
        int growth = (grid->ClientWidth() - total) / grid->FieldCount();
        // Columns are widened from IndicatorOffset on, so the indicator column keeps its width.
        for (int col = grid->IndicatorOffset(); col < grid->ColCount(); ++col)
            grid->SetColWidths(col, grid->ColWidths(col) + growth);
    } else if (grid->Parent()) {
        grid->Parent()->SetClientWidth(total);
    }
    grid->SetEnabled(wasEnabled);
}

void CopySelectedItems(TCustomListBox* source, TCustomListBox* target) {
    if (!source || !target)
        return;
    TStrings* items = source->Items();
    for (int i = 0; i < items->Count(); ++i) {
        if (!source->Selected(i))
            continue;
        const std::string& item = items->Strings(i);
        // IndexOf decides the duplicate test, so an item Target already holds is not added again.
        if (target->Items()->IndexOf(item) < 0)
            target->Items()->Add(item);
    }
}

bool IsBrowsingWithData(TClientDataSet* dataSet) {
    if (!dataSet)
        return false;
    try {
        if (!dataSet->Active())
            return false;
        // Bof and Eof both true means the dataset holds no records. An exception while asking,
        // whatever its cause, counts as false.
        return dataSet->State() == dsBrowse && !(dataSet->Bof() && dataSet->Eof());
    } catch (...) {
        return false;
    }
}

std::string GetComponentName(const TComponent* component) {
    return component ? component->Name() : std::string();
}

// ---- tab sheets -----------------------------------------------------------------------

namespace {

// There is a slot for each of the first 16 pages only, so sheets from index 16 on are ignored.
constexpr int MaxTabSheets = 16;

/// The tab sheet the control sits on directly, or nullptr.
TTabSheet* SheetOf(const TWinControl* control, const TPageControl* pageControl) {
    // Only a direct parent counts: a control inside a panel on the sheet has the panel as its
    // parent and is skipped.
    auto* sheet = dynamic_cast<TTabSheet*>(control->Parent());
    if (!sheet || sheet->Parent() != pageControl)
        return nullptr;
    return sheet;
}

/// How many sheets count: a last browse sheet, and a user-defined sheet before it, do not.
int CountedSheets(const TPageControl* pageControl) {
    // Example: pages A, B, TbsUDF, TbsBrowse count 2, while A, TbsBrowse, C count 3. Only the last
    // page is tested, then the page left last.
    int count = pageControl->PageCount();
    if (count > 0 && SameText(pageControl->Pages(count - 1)->Name(), "TbsBrowse"))
        --count;
    if (count > 0 && SameText(pageControl->Pages(count - 1)->Name(), "TbsUDF"))
        --count;
    return count;
}

} // namespace

void CollectPageLastControls(TPageControl* pageControl, TStrings& names, TControl*& last) {
    // Without a page control or an owner, names and last are left as they were.
    if (!pageControl || !pageControl->Owner())
        return;
    TComponent* form = pageControl->Owner();
    std::array<TLastControl, MaxTabSheets> slots{};
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* control = dynamic_cast<TWinControl*>(form->Components(i));
        if (!control || !control->Visible() || !control->Enabled())
            continue;
        TTabSheet* sheet = SheetOf(control, pageControl);
        if (!sheet || sheet->PageIndex() >= MaxTabSheets)
            continue;
        TLastControl& slot = slots[sheet->PageIndex()];
        // The slot keeps the highest tab order. A later control with an equal tab order does not
        // replace it, so ties go to the control earlier in the form's component list.
        if (!slot.Name.empty() && slot.TabOrder >= control->TabOrder())
            continue;
        slot.Name = control->Name();
        slot.TabOrder = control->TabOrder();
    }
    int counted = std::min(CountedSheets(pageControl), MaxTabSheets);
    // Sheets are listed in page-index order, skipping sheets without a visible, enabled control.
    // `last` changes only when a name is added, so it is untouched when nothing is listed.
    for (int i = 0; i < counted; ++i) {
        if (slots[i].Name.empty())
            continue;
        names.Add(slots[i].Name);
        // The name is looked up again on the form; the result is nil if that component is not a
        // TControl.
        last = dynamic_cast<TControl*>(form->FindComponent(slots[i].Name));
    }
}
