/*
 * Implements the field objects that carry one column of a dataset: each field reads its value from
 * the dataset it is attached to, and every assignment passes through checks before the dataset
 * stores it. An assignment goes to SetValue, which turns blanks into Null, lets the subclass's
 * CheckValue convert and check the value, runs CheckFitsColumn, and then hands the result to the
 * dataset. Typed readers such as AsInteger go through ReadAs, and text goes through GetFieldText
 * and SetText, which prefer the OnGetText and OnSetText handlers and otherwise use the subclass's
 * GetText and SetAsString. Changes to name, kind, size or dataset need an inactive dataset, while
 * display properties notify an active one through PropertyChanged. CreateFieldOfType maps a field
 * type to the subclass that handles it.
 */
#include "platform/datasets/Fields.h"

#include "platform/datasets/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <limits>

// A function-local static, so the description is built on the first call and shared by every later
// caller.
const TEnumInfo& TypeInfoOf(TFieldKind) {
    static const TEnumInfo info{
        "TFieldKind", {"fkData", "fkCalculated", "fkLookup", "fkInternalCalc", "fkAggregate"}};
    return info;
}

// ---- TField ----------------------------------------------------------------------------------

const TClassInfo& TField::StaticClass() {
    // DataType is registered with a getter only, so it is read-only through this description;
    // DataSet is registered as an object reference, and the four handlers as events.
    return DescribeClass<TField>([](TClassBuilder<TField>& c) {
        c.Prop("FieldName", &TField::FieldName, &TField::SetFieldName);
        c.Prop("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel);
        c.Prop("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth);
        c.Prop("Visible", &TField::Visible, &TField::SetVisible);
        c.Prop("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly);
        c.Prop("Required", &TField::Required, &TField::SetRequired);
        c.Prop("Size", &TField::Size, &TField::SetSize);
        c.Prop("Index", &TField::Index, &TField::SetIndex);
        c.Prop("EditMask", &TField::EditMask, &TField::SetEditMask);
        c.Prop("Alignment", &TField::Alignment, &TField::SetAlignment);
        c.Prop("FieldKind", &TField::FieldKind, &TField::SetFieldKind);
        c.Prop("DataType", &TField::DataType);
        c.Object("DataSet", &TField::DataSet, &TField::SetDataSet);
        c.Event("OnGetText", &TField::OnGetText);
        c.Event("OnSetText", &TField::OnSetText);
        c.Event("OnValidate", &TField::OnValidate);
        c.Event("OnChange", &TField::OnChange);
    });
}

TField::TField(TComponent* owner) : TField(owner, ftUnknown, 0) {}

TField::TField(TComponent* owner, TFieldType dataType, int size)
    : TComponent(owner), dataType_(dataType), size_(size) {}

// Detaches from the dataset, so the dataset is not left holding a pointer to a destroyed field.
TField::~TField() {
    if (dataSet_)
        dataSet_->RemoveField(this);
}

// Detaches before the base teardown runs, so the dataset drops the field while it is still a whole
// TField.
void TField::BeforeDestruction() {
    if (dataSet_)
        dataSet_->RemoveField(this);
    TComponent::BeforeDestruction();
}

// Never assigns dataSet_ itself: the link changes only through the dataset's RemoveField and
// AddField calls below.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->CheckInactive();
    if (dataSet) {
        dataSet->CheckInactive();
        TField* existing = dataSet->FindField(fieldName_);
        // Unnamed fields skip the duplicate check, so any number of them can join one dataset.
        if (!fieldName_.empty() && existing)
            DatabaseError("Duplicate field name '" + fieldName_ + "'");
    }
    // Every check runs before detaching, so a thrown error leaves the field in its old dataset.
    if (dataSet_)
        dataSet_->RemoveField(this);
    if (dataSet)
        dataSet->AddField(this);
}

// A detached field can take any name; the duplicate check happens later, when SetDataSet attaches
// it.
void TField::SetFieldName(const std::string& name) {
    if (name == fieldName_)
        return;
    if (dataSet_) {
        dataSet_->CheckInactive();
        TField* existing = dataSet_->FindField(name);
        // A hit that is this field itself is not a duplicate.
        if (existing && existing != this)
            DatabaseError("Duplicate field name '" + name + "'");
    }
    fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    if (kind == fieldKind_)
        return;
    if (dataSet_)
        dataSet_->CheckInactive();
    fieldKind_ = kind;
}

int TField::Index() const {
    // Returns -1 for a detached field.
    return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1;
}

void TField::SetIndex(int index) {
    // A detached field ignores the call; the dataset's MoveField decides what the index means.
    if (dataSet_)
        dataSet_->MoveField(this, index);
}

void TField::SetSize(int size) {
    if (size == size_)
        return;
    if (dataSet_)
        dataSet_->CheckInactive();
    size_ = size;
}

// No early return for an unchanged value, so every call notifies an active dataset.
void TField::SetDisplayLabel(const std::string& label) {
    displayLabel_ = label;
    PropertyChanged(true);
}

void TField::SetDisplayWidth(int width) {
    displayWidth_ = width;
    PropertyChanged(true);
}

void TField::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    PropertyChanged(true);
}

void TField::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    // Alignment and formats pass false, so they raise deDataSetChange rather than deLayoutChange.
    PropertyChanged(false);
}

void TField::SetDisplayFormat(const std::string& format) {
    displayFormat_ = format;
    PropertyChanged(false);
}

void TField::SetEditFormat(const std::string& format) {
    editFormat_ = format;
    PropertyChanged(false);
}

// Does nothing unless the dataset is active; layout true sends deLayoutChange, false sends
// deDataSetChange.
void TField::PropertyChanged(bool layout) {
    if (dataSet_ && dataSet_->Active())
        dataSet_->DataEvent(layout ? deLayoutChange : deDataSetChange);
}

bool TField::CanModify() const {
    // Only plain data fields qualify: calculated, lookup, internal-calc and aggregate kinds, and
    // nested-dataset fields, are never modifiable.
    return !readOnly_ && dataSet_ && dataSet_->Active() && dataSet_->CanModify() &&
           fieldKind_ == fkData && dataType_ != ftDataSet;
}

Variant TField::Value() const {
    // While Validate runs, Value returns the value being validated, so an OnValidate handler reads
    // the proposed value rather than the stored one.
    if (proposed_)
        return *proposed_;
    if (!dataSet_)
        return Variant::Null();
    return dataSet_->GetFieldValue(*this);
}

void TField::SetValue(const Variant& value) {
    if (!dataSet_)
        DatabaseError("Field '" + DisplayName() + "' has no dataset");
    // Blank input becomes Null and skips CheckValue and CheckFitsColumn; any other value is
    // converted and checked by the subclass first, so the dataset only receives checked values.
    Variant checked = value.IsBlank() ? Variant::Null() : CheckValue(value);
    if (!checked.IsNull())
        CheckFitsColumn(checked);
    dataSet_->SetFieldValue(*this, checked);
}

std::string TField::AsString() const {
    return VarToStr(Value());
}

void TField::SetAsString(const std::string& text) {
    SetValue(Variant(text));
}

namespace {

// Reads Value once and turns a blank into T{}: AsInteger and AsLargeInt give 0, AsFloat and
// AsDateTime give 0.0, and AsBoolean gives false.
template <class T, class Read> T ReadAs(const TField& field, const char* kind, Read read) {
    Variant value = field.Value();
    if (value.IsBlank())
        return T{};
    try {
        return read(value);
    } catch (const EVariantError&) {
        throw EDatabaseError("'" + value.AsString() + "' is not a valid " + kind +
                             " value for field '" + field.DisplayName() + "'");
    }
}

} // namespace

std::int64_t TField::AsLargeInt() const {
    return ReadAs<std::int64_t>(*this, "integer", [](const Variant& v) { return v.AsInt64(); });
}

int TField::AsInteger() const {
    return ReadAs<int>(*this, "integer", [](const Variant& v) { return v.AsInteger(); });
}

double TField::AsFloat() const {
    return ReadAs<double>(*this, "floating point", [](const Variant& v) { return v.AsFloat(); });
}

bool TField::AsBoolean() const {
    return ReadAs<bool>(*this, "boolean", [](const Variant& v) { return v.AsBoolean(); });
}

double TField::AsDateTime() const {
    // Text is parsed with TryTextToDateTime first; text that fails it, and every other value,
    // falls back to the Variant's own AsDateTime.
    return ReadAs<double>(*this, "date", [](const Variant& v) {
        double date = 0;
        if (v.IsString() && TryTextToDateTime(v.AsString(), date))
            return date;
        return v.AsDateTime();
    });
}

std::string TField::GetFieldText(bool displayText) const {
    // A handler replaces GetText completely: whatever it leaves in text is returned, even an empty
    // string.
    if (OnGetText) {
        std::string text;
        // The handler takes a non-const field, hence the cast in this const method.
        OnGetText(const_cast<TField*>(this), text, displayText);
        return text;
    }
    return GetText(displayText);
}

void TField::SetText(const std::string& text) {
    // With a handler set, SetAsString is not called; the handler decides whether and how to store
    // the text.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetAsString(text);
}

Variant TField::OldValue() const {
    // A detached field gives a default Variant for old, current and new values.
    return dataSet_ ? dataSet_->GetOldFieldValue(*this) : Variant();
}
Variant TField::CurValue() const {
    return dataSet_ ? dataSet_->GetCurFieldValue(*this) : Variant();
}
Variant TField::NewValue() const {
    return dataSet_ ? dataSet_->GetNewFieldValue(*this) : Variant();
}

void TField::SetNewValue(const Variant& value) {
    if (!dataSet_)
        DatabaseError("Field '" + DisplayName() + "' has no dataset");
    // Runs CheckValue like SetValue, but not CheckFitsColumn.
    dataSet_->SetNewFieldValue(*this, value.IsBlank() ? Variant::Null() : CheckValue(value));
}

void TField::FocusControl() {
    if (dataSet_ && dataSet_->Active())
        dataSet_->DataEvent(deFocusControl, this);
}

void TField::SetParentComponent(TComponent* parent) {
    // Any parent that is not a TDataSet is ignored.
    if (auto* dataSet = dynamic_cast<TDataSet*>(parent))
        SetDataSet(dataSet);
}

TComponent* TField::GetParentComponent() const {
    return dataSet_;
}

// Without a handler nothing happens; with one, proposed_ points at the caller's value only for the
// call and is reset on both the normal and the throwing path.
void TField::Validate(const Variant& value) {
    if (!OnValidate)
        return;
    proposed_ = &value;
    try {
        OnValidate(this);
    } catch (...) {
        proposed_ = nullptr;
        throw;
    }
    proposed_ = nullptr;
}

void TField::Changed() {
    OnChange(this);
}

// Always throws; appends the field's display name to the message.
void TField::ValueError(const std::string& what) const {
    throw EDatabaseError(what + " for field '" + DisplayName() + "'");
}

// Always throws, in the same form as the error ReadAs raises.
void TField::ConvertError(const std::string& text, const char* kind) const {
    throw EDatabaseError("'" + text + "' is not a valid " + kind + " value for field '" +
                         DisplayName() + "'");
}

// ---- text and byte fields --------------------------------------------------------------------

const TClassInfo& TStringField::StaticClass() {
    return DescribeClass<TStringField>([](TClassBuilder<TStringField>&) {});
}
REGISTER_CLASS(TStringField)

Variant TStringField::CheckValue(const Variant& value) const {
    // Size counts bytes in the database code page, not characters: text that needs 6 bytes there
    // is refused for Size 5 even if it has fewer than 5 characters.
    std::string text = value.AsString();
    std::size_t bytes = CodePageByteLength(text, DatabaseCodePage());
    if (bytes > static_cast<std::size_t>(Size()))
        ValueError("The text \"" + text + "\" is too long (" + IntToStr(bytes) +
                   " bytes in code page " + IntToStr(DatabaseCodePage()) + ", at most " +
                   IntToStr(Size()) + ")");
    return Variant(std::move(text));
}

// Cuts rather than refuses; a negative Size counts as 0, giving an empty result.
std::string TStringField::FitToField(const std::string& text) const {
    return TruncateToCodePageBytes(text, static_cast<std::size_t>(std::max(Size(), 0)),
                                   DatabaseCodePage());
}

const TClassInfo& TMemoField::StaticClass() {
    return DescribeClass<TMemoField>([](TClassBuilder<TMemoField>&) {});
}
REGISTER_CLASS(TMemoField)

Variant TMemoField::CheckValue(const Variant& value) const {
    // Any value is turned into text, with no length check against Size.
    return Variant(value.AsString());
}

const TClassInfo& TBlobField::StaticClass() {
    return DescribeClass<TBlobField>([](TClassBuilder<TBlobField>&) {});
}
REGISTER_CLASS(TBlobField)

Variant TBlobField::CheckValue(const Variant& value) const {
    return Variant(value.AsString());
}

const TClassInfo& TBytesField::StaticClass() {
    return DescribeClass<TBytesField>([](TClassBuilder<TBytesField>&) {});
}
REGISTER_CLASS(TBytesField)

Variant TBytesField::CheckValue(const Variant& value) const {
    // Unlike TStringField, the length is the raw byte count of the string, with no code page.
    std::string bytes = value.AsString();
    if (bytes.size() > static_cast<std::size_t>(Size()))
        ValueError("The value is too long (" + IntToStr(bytes.size()) + " bytes, at most " +
                   IntToStr(Size()) + ")");
    return Variant(std::move(bytes));
}

const TClassInfo& TVarBytesField::StaticClass() {
    return DescribeClass<TVarBytesField>([](TClassBuilder<TVarBytesField>&) {});
}
REGISTER_CLASS(TVarBytesField)

// ---- numbers -----------------------------------------------------------------------------------

const TClassInfo& TNumericField::StaticClass() {
    return DescribeClass<TNumericField>([](TClassBuilder<TNumericField>& c) {
        c.Prop("DisplayFormat", &TField::DisplayFormat, &TField::SetDisplayFormat);
        c.Prop("EditFormat", &TField::EditFormat, &TField::SetEditFormat);
    });
}

TNumericField::TNumericField(TComponent* owner, TFieldType type, int size)
    : TField(owner, type, size) {
    // The field has no dataset yet here, so PropertyChanged sends no event.
    SetAlignment(taRightJustify);
}

std::string TNumericField::GetText(bool displayText) const {
    Variant value = Value();
    if (value.IsBlank())
        return "";
    // Display text uses DisplayFormat; edit text uses EditFormat and falls back to DisplayFormat
    // when EditFormat is empty.
    const std::string& format =
        (displayText || EditFormat().empty()) ? DisplayFormat() : EditFormat();
    if (format.empty())
        return AsString();
    return FormatFloat(format, value.AsFloat());
}

// Precision is at least 0 and scale is kept within 0..precision: (5, 7) becomes 5 digits with 5
// decimals, and (-1, 2) becomes 0 and 0.
void TNumericField::SetColumnDigits(int precision, int scale) {
    columnPrecision_ = std::max(precision, 0);
    columnScale_ = std::clamp(scale, 0, columnPrecision_);
}

// A value the column cannot keep is refused here, where it is entered, rather than cut or
// rounded, or left for the database to refuse at the save.
void TNumericField::CheckFitsColumn(const Variant& value) const {
    // A precision of 0, the value SetColumnDigits gives for none or negative, turns the check off.
    if (columnPrecision_ <= 0)
        return;
    double number = value.AsFloat();
    std::string pattern =
        columnScale_ > 0 ? "0." + std::string(static_cast<std::size_t>(columnScale_), '0') : "0";
    // Formats the number to the column's scale and compares it back: with scale 2, 123.456 becomes
    // "123.46", which differs, so it is refused; 123.4 becomes "123.40", which reads back equal,
    // so it passes.
    std::string kept = FormatFloat(pattern, number);
    if (StrToFloat(kept) != number)
        ValueError("The value " + FloatToStr(number) + " has more decimals than the " +
                   IntToStr(columnScale_) + " the column keeps");
    // With precision 5 and scale 2 the limit is 10^3: 999.99 fits, while 1000.5 passes the
    // decimals check but is refused here.
    int wholeDigits = columnPrecision_ - columnScale_;
    if (std::fabs(number) >= std::pow(10.0, wholeDigits))
        ValueError("The value " + FloatToStr(number) + " does not fit the column: at most " +
                   IntToStr(wholeDigits) + " digits before the decimal point (" +
                   IntToStr(columnPrecision_) + " digits with " + IntToStr(columnScale_) +
                   " decimals)");
}

void TNumericField::SetAsString(const std::string& text) {
    // Surrounding spaces are dropped, and text that is blank after trimming clears the field
    // instead of failing as a number.
    std::string trimmed = Trim(text);
    if (trimmed.empty()) {
        Clear();
        return;
    }
    SetValue(Variant(trimmed));
}

const TClassInfo& TIntegerField::StaticClass() {
    return DescribeClass<TIntegerField>([](TClassBuilder<TIntegerField>& c) {
        c.Prop("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue);
        c.Prop("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue);
    });
}
REGISTER_CLASS(TIntegerField)

TIntegerField::TIntegerField(TComponent* owner, TFieldType type) : TNumericField(owner, type, 0) {}

Variant TIntegerField::CheckValue(const Variant& value) const {
    std::int64_t whole = 0;
    // Text is trimmed and must read as a whole 64-bit number; text such as "1.5" is refused rather
    // than rounded.
    if (value.IsString()) {
        if (!TryStrToInt64(Trim(value.AsString()), whole))
            ConvertError(value.AsString(), "integer");
    } else if (value.Type() == VarType::Double || value.Type() == VarType::DateTime) {
        double number = value.AsFloat();
        // 9.2e18 sits just under the int64 maximum of about 9.22e18, so llround below cannot
        // overflow; NaN and infinities are refused too.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            ValueError("The value " + FloatToStr(number) + " is out of range");
        // Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        whole = std::llround(number);
    } else {
        try {
            whole = value.AsInt64();
        } catch (const EVariantError&) {
            ConvertError(VarToStr(value), "integer");
        }
    }
    // MinValue and MaxValue both 0 means no own range, so the type's limits apply; a range of
    // exactly 0 to 0 cannot be set.
    bool ownRange = minValue_ != 0 || maxValue_ != 0;
    std::int64_t low = ownRange ? minValue_ : TypeMin();
    std::int64_t high = ownRange ? maxValue_ : TypeMax();
    if (whole < low || whole > high)
        ValueError("The value " + IntToStr(whole) + " is out of range (" + IntToStr(low) + " to " +
                   IntToStr(high) + ")");
    // Values that fit 32 bits are stored as int, larger ones as long long.
    if (whole >= INT32_MIN && whole <= INT32_MAX)
        return Variant(static_cast<int>(whole));
    return Variant(static_cast<long long>(whole));
}

const TClassInfo& TSmallintField::StaticClass() {
    return DescribeClass<TSmallintField>([](TClassBuilder<TSmallintField>&) {});
}
REGISTER_CLASS(TSmallintField)

const TClassInfo& TWordField::StaticClass() {
    return DescribeClass<TWordField>([](TClassBuilder<TWordField>&) {});
}
REGISTER_CLASS(TWordField)

const TClassInfo& TAutoIncField::StaticClass() {
    return DescribeClass<TAutoIncField>([](TClassBuilder<TAutoIncField>&) {});
}
REGISTER_CLASS(TAutoIncField)

const TClassInfo& TLargeintField::StaticClass() {
    return DescribeClass<TLargeintField>([](TClassBuilder<TLargeintField>&) {});
}
REGISTER_CLASS(TLargeintField)

namespace {

/// The number of an assigned value: texts must read as a number.
double NumberOf(const Variant& value, const TField& field, bool& isText) {
    // Text is trimmed and parsed with TryStrToFloat; any other value uses Variant::AsFloat, and a
    // failed conversion becomes EDatabaseError.
    isText = value.IsString();
    double number = 0;
    if (isText) {
        if (!TryStrToFloat(Trim(value.AsString()), number))
            throw EDatabaseError("'" + value.AsString() +
                                 "' is not a valid floating point value for field '" +
                                 field.DisplayName() + "'");
        return number;
    }
    try {
        return value.AsFloat();
    } catch (const EVariantError&) {
        throw EDatabaseError("The value is not a valid floating point value for field '" +
                             field.DisplayName() + "'");
    }
}

} // namespace

const TClassInfo& TFloatField::StaticClass() {
    return DescribeClass<TFloatField>([](TClassBuilder<TFloatField>& c) {
        c.Prop("Precision", &TFloatField::Precision, &TFloatField::SetPrecision);
        c.Prop("Currency", &TFloatField::Currency, &TFloatField::SetCurrency);
        c.Prop("MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue);
        c.Prop("MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue);
    });
}
REGISTER_CLASS(TFloatField)

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner, type, 0) {}

Variant TFloatField::CheckValue(const Variant& value) const {
    bool isText = false;
    double number = NumberOf(value, *this, isText);
    // NaN and infinities are refused before the range check.
    if (!std::isfinite(number))
        ValueError("The value is not a finite number");
    // As in TIntegerField, the range applies only when MinValue or MaxValue is nonzero.
    if ((minValue_ != 0 || maxValue_ != 0) && (number < minValue_ || number > maxValue_))
        ValueError("The value " + FloatToStr(number) + " is out of range (" +
                   FloatToStr(minValue_) + " to " + FloatToStr(maxValue_) + ")");
    return Variant(number);
}

std::string TFloatField::GetText(bool displayText) const {
    Variant value = Value();
    if (value.IsBlank())
        return "";
    const std::string& format =
        (displayText || EditFormat().empty()) ? DisplayFormat() : EditFormat();
    // An explicit format wins over the currency formats; a currency field without one shows
    // "#,##0.00" as display text and "0.00" as edit text.
    if (!format.empty())
        return FormatFloat(format, value.AsFloat());
    if (currency_)
        return FormatFloat(displayText ? "#,##0.00" : "0.00", value.AsFloat());
    return AsString();
}

const TClassInfo& TCurrencyField::StaticClass() {
    return DescribeClass<TCurrencyField>([](TClassBuilder<TCurrencyField>&) {});
}
REGISTER_CLASS(TCurrencyField)

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) {
    // Passes ftCurrency to TFloatField and turns on currency text.
    SetCurrency(true);
}

const TClassInfo& TBCDField::StaticClass() {
    return DescribeClass<TBCDField>([](TClassBuilder<TBCDField>& c) {
        c.Prop("Precision", &TBCDField::Precision, &TBCDField::SetPrecision);
    });
}
REGISTER_CLASS(TBCDField)

void TBCDField::SetSize(int size) {
    // Size is the number of decimals and is clamped to 0..4: 6 becomes 4, and -1 becomes 0.
    TField::SetSize(std::clamp(size, 0, 4));
}

Variant TBCDField::CheckValue(const Variant& value) const {
    bool isText = false;
    double number = NumberOf(value, *this, isText);
    // Values of 9.2e14 or more in size are refused before rounding.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e14)
        ValueError("The value is out of range");
    std::string pattern =
        Size() > 0 ? "0." + std::string(static_cast<std::size_t>(Size()), '0') : "0";
    // Unlike CheckFitsColumn, extra decimals are rounded away, not refused: with Size 2, 1234.567
    // is stored as 1234.57.
    double rounded = StrToFloat(FormatFloat(pattern, number));
    if (precision_ > 0) {
        // Precision 6 with Size 2 gives a limit of 10^4: 1234.57 fits, while 12345.6 is refused.
        double limit = std::pow(10.0, precision_ - Size());
        if (std::fabs(rounded) >= limit)
            ValueError("The value " + FloatToStr(rounded) + " does not fit " +
                       IntToStr(precision_) + " digits with " + IntToStr(Size()) + " decimals");
    }
    return Variant(rounded);
}

// ---- Boolean and dates ----------------------------------------------------------------------

const TClassInfo& TBooleanField::StaticClass() {
    return DescribeClass<TBooleanField>([](TClassBuilder<TBooleanField>& c) {
        c.Prop("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
    });
}
REGISTER_CLASS(TBooleanField)

void TBooleanField::SetDisplayValues(const std::string& values) {
    // The split treats the separator as a 1-based position: "Yes;No" gives "Yes" for true and "No"
    // for false, and text without ";" is all true text with empty false text.
    int separator = Pos(";", values);
    std::string trueText = separator > 0 ? values.substr(0, separator - 1) : values;
    std::string falseText = separator > 0 ? values.substr(separator) : std::string();
    // "" and ";" are refused because both halves would be empty; a refused value leaves the old
    // display values in place.
    if (trueText.empty() && falseText.empty())
        DatabaseError("\"" + values + "\" are no valid display values for field '" + DisplayName() +
                      "'");
    displayValues_ = values;
    trueText_ = trueText;
    falseText_ = falseText;
    PropertyChanged(false);
}

std::string TBooleanField::AsString() const {
    Variant value = Value();
    if (value.IsBlank())
        return "";
    // Shows the configured true or false text, so with "Yes;No" a true value reads "Yes".
    return value.AsBoolean() ? trueText_ : falseText_;
}

namespace {

// Case-insensitive prefix match: with name "Yes", "y" and "YE" match but "yess" does not; an empty
// text or name never matches.
bool MatchesBooleanText(const std::string& text, const std::string& name) {
    return !text.empty() && !name.empty() && text.size() <= name.size() &&
           SameText(text, std::string_view(name).substr(0, text.size()));
}

} // namespace

// Only the blank test trims here; CheckValue trims the text it parses.
void TBooleanField::SetAsString(const std::string& text) {
    if (Trim(text).empty()) {
        Clear();
        return;
    }
    SetValue(Variant(text));
}

Variant TBooleanField::CheckValue(const Variant& value) const {
    // A non-text value is converted directly, and a failed conversion is reported through
    // ConvertError, which throws.
    if (!value.IsString()) {
        try {
            return Variant(value.AsBoolean());
        } catch (const EVariantError&) {
            ConvertError(VarToStr(value), "boolean");
        }
    }
    std::string text = Trim(value.AsString());
    // The true text is tried first, so a prefix shared by both texts counts as true; "True" and
    // "False" are accepted whatever the display values are.
    if (MatchesBooleanText(text, trueText_) || SameText(text, "True"))
        return Variant(true);
    if (MatchesBooleanText(text, falseText_) || SameText(text, "False"))
        return Variant(false);
    ConvertError(text, "boolean");
}

const TClassInfo& TDateTimeField::StaticClass() {
    return DescribeClass<TDateTimeField>([](TClassBuilder<TDateTimeField>& c) {
        c.Prop("DisplayFormat", &TField::DisplayFormat, &TField::SetDisplayFormat);
    });
}
REGISTER_CLASS(TDateTimeField)

std::string TDateTimeField::AsString() const {
    Variant value = Value();
    if (value.IsBlank())
        return "";
    // DataType picks the text: date only for ftDate, time only for ftTime, both otherwise.
    double dateTime = value.AsDateTime();
    if (DataType() == ftDate)
        return DateToStr(dateTime);
    if (DataType() == ftTime)
        return TimeToStr(dateTime);
    return DateTimeToStr(dateTime);
}

void TDateTimeField::SetAsString(const std::string& text) {
    std::string trimmed = Trim(text);
    if (trimmed.empty()) {
        Clear();
        return;
    }
    SetValue(Variant(trimmed));
}

Variant TDateTimeField::CheckValue(const Variant& value) const {
    double dateTime = 0;
    if (value.IsString()) {
        // Text is trimmed and parsed with TryTextToDateTime; other values use Variant::AsDateTime.
        if (!TryTextToDateTime(Trim(value.AsString()), dateTime))
            ConvertError(value.AsString(), "date and time");
    } else {
        try {
            dateTime = value.AsDateTime();
        } catch (const EVariantError&) {
            ConvertError(VarToStr(value), "date and time");
        }
    }
    // ftDate drops the fraction and ftTime keeps only its size: 45000.75 becomes 45000 as a date
    // and 0.75 as a time, and -1.25 becomes 0.25 as a time.
    if (DataType() == ftDate)
        dateTime = std::trunc(dateTime);
    else if (DataType() == ftTime)
        dateTime = std::fabs(dateTime - std::trunc(dateTime));
    return Variant::FromDateTime(dateTime);
}

std::string TDateTimeField::GetText(bool displayText) const {
    Variant value = Value();
    if (value.IsBlank())
        return "";
    // DisplayFormat is used only for display text; edit text always comes from AsString.
    if (displayText && !DisplayFormat().empty())
        return FormatDateTime(DisplayFormat(), value.AsDateTime());
    return AsString();
}

const TClassInfo& TDateField::StaticClass() {
    return DescribeClass<TDateField>([](TClassBuilder<TDateField>&) {});
}
REGISTER_CLASS(TDateField)

const TClassInfo& TTimeField::StaticClass() {
    return DescribeClass<TTimeField>([](TClassBuilder<TTimeField>&) {});
}
REGISTER_CLASS(TTimeField)

// ---- nested datasets -------------------------------------------------------------------------

const TClassInfo& TDataSetField::StaticClass() {
    return DescribeClass<TDataSetField>([](TClassBuilder<TDataSetField>&) {});
}
REGISTER_CLASS(TDataSetField)

TDataSetField::~TDataSetField() {
    // Bound datasets lose their master: close them and let them forget this field.
    std::vector<TDataSet*> bound = nested_;
    // Walks a copy, so the loop does not depend on whether SetDataSetField changes nested_.
    for (TDataSet* dataSet : bound)
        dataSet->SetDataSetField(nullptr);
}

Variant TDataSetField::CheckValue(const Variant&) const {
    // Always throws: a nested-dataset field takes no direct assignment, whatever the value.
    DatabaseError("The nested rows of field '" + DisplayName() +
                  "' are changed through their dataset");
}

// ---- helpers -----------------------------------------------------------------------------------

TField* CreateFieldOfType(TFieldType type, TComponent* owner) {
    // Several field types share one class, such as the three string types, the two memo types and
    // the three blob types; any type not listed throws through DatabaseError.
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return NewObject<TStringField>(owner);
    case ftSmallint:
        return NewObject<TSmallintField>(owner);
    case ftInteger:
        return NewObject<TIntegerField>(owner);
    case ftWord:
        return NewObject<TWordField>(owner);
    case ftAutoInc:
        return NewObject<TAutoIncField>(owner);
    case ftLargeint:
        return NewObject<TLargeintField>(owner);
    case ftBoolean:
        return NewObject<TBooleanField>(owner);
    case ftFloat:
        return NewObject<TFloatField>(owner);
    case ftCurrency:
        return NewObject<TCurrencyField>(owner);
    case ftBCD:
        return NewObject<TBCDField>(owner);
    case ftDate:
        return NewObject<TDateField>(owner);
    case ftTime:
        return NewObject<TTimeField>(owner);
    case ftDateTime:
        return NewObject<TDateTimeField>(owner);
    case ftBytes:
        return NewObject<TBytesField>(owner);
    case ftVarBytes:
        return NewObject<TVarBytesField>(owner);
    case ftMemo:
    case ftFmtMemo:
        return NewObject<TMemoField>(owner);
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        return NewObject<TBlobField>(owner);
    case ftDataSet:
        return NewObject<TDataSetField>(owner);
    default:
        DatabaseError("Fields of type " + FieldTypeName(type) + " are not supported");
    }
}
