#pragma once
// Fields: the columns of a dataset as components. A field reads and writes the value of its
// column in the dataset's active record, converts it to and from text, and runs its events in
// the classic order when a value is assigned:
//
//     Text = "..."  -> OnSetText (or AsString)  -> checks of the field class (number, size,
//     range) -> OnValidate (reads the proposed value through Value/AsXxx; raising aborts the
//     change, the record stays in edit) -> the value is stored -> OnChange -> data sources.
//
// A string field's Size counts bytes in the database code page (DatabaseCodePage()); a text
// that does not fit raises EDatabaseError and is not stored (never cut, so nothing is lost
// without notice). Callers that want a text cut to the field call FitToField first.
#include "platform/components/Classes.h"
#include "platform/components/Methods.h"
#include "platform/data/DBCommon.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

class TDataSet;
class TField;

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
const TEnumInfo& TypeInfoOf(TFieldKind);

/// OnGetText(Sender, Text, DisplayText): Text starts empty; DisplayText is false for the text
/// an editor shows.
using TFieldGetTextEvent = TEvent<TField*, std::string&, bool>;
/// OnSetText(Sender, Text): stores the entered text (usually through Sender->SetAsString).
using TFieldSetTextEvent = TEvent<TField*, const std::string&>;
/// OnValidate and OnChange.
using TFieldNotifyEvent = TEvent<TField*>;

class TField : public TComponent {
    DECLARE_CLASS(TField, TComponent)
    explicit TField(TComponent* owner);
    ~TField() override;
    void BeforeDestruction() override;

    // ---- identity and layout ----
    TDataSet* DataSet() const { return dataSet_; }
    /// Adds the field to the dataset's fields (the dataset must be closed).
    void SetDataSet(TDataSet* dataSet);
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    bool IsCalculated() const { return fieldKind_ != fkData; }
    /// 1-based number of the column the field is bound to while the dataset is open; 0 for
    /// calculated fields and closed datasets.
    int FieldNo() const { return fieldNo_; }
    /// Position among the dataset's fields.
    int Index() const;
    void SetIndex(int index);
    /// Bytes for strings and bytes, decimals for BCD, 0 for other types.
    int Size() const { return size_; }
    virtual void SetSize(int size);

    // ---- presentation ----
    /// The label grids and messages show; the field name when none was set.
    std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const std::string& label);
    std::string DisplayName() const { return DisplayLabel(); }
    /// Width in characters; by default from the size or the type.
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultWidth(); }
    void SetDisplayWidth(int width);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    const std::string& EditMask() const { return editMask_; }
    void SetEditMask(const std::string& mask) { editMask_ = mask; }
    /// Display and edit formats: numeric fields (FormatFloat pictures) and date fields
    /// (FormatDateTime patterns, DisplayFormat only); empty means the plain text.
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& format);
    const std::string& EditFormat() const { return editFormat_; }
    void SetEditFormat(const std::string& format);

    // ---- rules ----
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    /// Not read-only, the dataset open and modifiable.
    bool CanModify() const;
    bool IsBlob() const { return IsBlobFieldType(dataType_); }

    // ---- value ----
    /// The value in the active record (Null when there is none); while OnValidate runs, the
    /// value being assigned.
    Variant Value() const;
    void SetValue(const Variant& value);
    bool IsNull() const { return Value().IsNull(); }
    void Clear() { SetValue(Variant::Null()); }

    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& text);
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t value) { SetValue(Variant(static_cast<long long>(value))); }
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(Variant(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(Variant(value)); }
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value) { SetAsFloat(value); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(Variant(value)); }
    double AsDateTime() const;
    void SetAsDateTime(double value) { SetValue(Variant::FromDateTime(value)); }
    Variant AsVariant() const { return Value(); }
    void SetAsVariant(const Variant& value) { SetValue(value); }

    /// The text an editor shows (OnGetText with DisplayText false, else the edit format).
    std::string Text() const { return GetFieldText(false); }
    /// Assigns an entered text: OnSetText when assigned, else SetAsString.
    void SetText(const std::string& text);
    /// The text a grid or label shows (OnGetText with DisplayText true, else the display format).
    std::string DisplayText() const { return GetFieldText(true); }

    /// The value as first read or last merged (the value before pending changes).
    Variant OldValue() const;
    /// The value a reconcile error reports the database holds now; Empty elsewhere.
    Variant CurValue() const;
    /// The value to be applied; in a reconcile handler it may be corrected with SetNewValue.
    Variant NewValue() const;
    void SetNewValue(const Variant& value);

    /// Moves the input focus to the controls showing this field.
    void FocusControl();
    /// The longest prefix of the text that fits the field (string fields: Size bytes in the
    /// database code page, never cut inside a character); other fields return it unchanged.
    virtual std::string FitToField(const std::string& text) const { return text; }

    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override;

    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;
    TFieldNotifyEvent OnValidate;
    TFieldNotifyEvent OnChange;

protected:
    TField(TComponent* owner, TFieldType dataType, int size);

    /// Turns an assigned value into the one the column keeps; raises EDatabaseError naming
    /// the field when the value does not fit the field.
    virtual Variant CheckValue(const Variant& value) const { return value; }
    /// Raises EDatabaseError naming the field when the checked value does not fit the database
    /// column the field is bound to (the field's own type may hold more than the column).
    virtual void CheckFitsColumn(const Variant& /*value*/) const {}
    /// The text without OnGetText.
    virtual std::string GetText(bool displayText) const { return AsString(); }
    virtual int DefaultWidth() const { return 10; }
    [[noreturn]] void ValueError(const std::string& what) const;
    [[noreturn]] void ConvertError(const std::string& text, const char* kind) const;

private:
    friend class TDataSet;
    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    std::string editMask_;
    std::string displayFormat_;
    std::string editFormat_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    TAlignment alignment_ = taLeftJustify;
    int size_;
    int displayWidth_ = 0;
    int fieldNo_ = 0;
    int calcSlot_ = -1;
    bool visible_ = true;
    bool readOnly_ = false;
    bool required_ = false;
    const Variant* proposed_ = nullptr; ///< the value being validated

    std::string GetFieldText(bool displayText) const;
    void Validate(const Variant& value);
    void Changed();

protected:
    /// Tells the dataset's controls that the layout (or only the display) changed.
    void PropertyChanged(bool layout);
};

// ---- text fields ------------------------------------------------------------------------

class TStringField : public TField {
    DECLARE_CLASS(TStringField, TField)
    explicit TStringField(TComponent* owner) : TField(owner, ftString, 20) {}
    std::string FitToField(const std::string& text) const override;

protected:
    Variant CheckValue(const Variant& value) const override;
    int DefaultWidth() const override { return Size(); }
};

/// A text of any length.
class TMemoField : public TField {
    DECLARE_CLASS(TMemoField, TField)
    explicit TMemoField(TComponent* owner) : TField(owner, ftMemo, 0) {}

protected:
    Variant CheckValue(const Variant& value) const override;
};

/// Bytes of any length (kept as a byte string).
class TBlobField : public TField {
    DECLARE_CLASS(TBlobField, TField)
    explicit TBlobField(TComponent* owner) : TField(owner, ftBlob, 0) {}

protected:
    Variant CheckValue(const Variant& value) const override;
};

/// At most Size bytes; TVarBytesField the same with a variable length.
class TBytesField : public TField {
    DECLARE_CLASS(TBytesField, TField)
    explicit TBytesField(TComponent* owner) : TField(owner, ftBytes, 16) {}

protected:
    TBytesField(TComponent* owner, TFieldType type) : TField(owner, type, 16) {}
    Variant CheckValue(const Variant& value) const override;
};

class TVarBytesField : public TBytesField {
    DECLARE_CLASS(TVarBytesField, TBytesField)
    explicit TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}
};

// ---- numbers ------------------------------------------------------------------------------

/// Shared by the number fields: right alignment, Display/EditFormat, text parsing.
class TNumericField : public TField {
    DECLARE_CLASS(TNumericField, TField)
    /// Digits in all and decimals of the decimal column the field is bound to (0: no limit);
    /// the dataset sets them from the field definition when it opens.
    int ColumnPrecision() const { return columnPrecision_; }
    int ColumnScale() const { return columnScale_; }
    void SetColumnDigits(int precision, int scale);

protected:
    TNumericField(TComponent* owner, TFieldType type, int size);
    std::string GetText(bool displayText) const override;
    void SetAsString(const std::string& text) override;
    void CheckFitsColumn(const Variant& value) const override;

private:
    int columnPrecision_ = 0;
    int columnScale_ = 0;
};

/// Whole numbers within MinValue..MaxValue (both 0: the range of the type).
class TIntegerField : public TNumericField {
    DECLARE_CLASS(TIntegerField, TNumericField)
    explicit TIntegerField(TComponent* owner) : TIntegerField(owner, ftInteger) {}
    std::int64_t MinValue() const { return minValue_; }
    void SetMinValue(std::int64_t value) { minValue_ = value; }
    std::int64_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int64_t value) { maxValue_ = value; }

protected:
    TIntegerField(TComponent* owner, TFieldType type);
    Variant CheckValue(const Variant& value) const override;
    /// The range of the type itself.
    virtual std::int64_t TypeMin() const { return INT32_MIN; }
    virtual std::int64_t TypeMax() const { return INT32_MAX; }

private:
    std::int64_t minValue_ = 0;
    std::int64_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
    DECLARE_CLASS(TSmallintField, TIntegerField)
    explicit TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint) {}

protected:
    std::int64_t TypeMin() const override { return -32768; }
    std::int64_t TypeMax() const override { return 32767; }
};

class TWordField : public TIntegerField {
    DECLARE_CLASS(TWordField, TIntegerField)
    explicit TWordField(TComponent* owner) : TIntegerField(owner, ftWord) {}

protected:
    std::int64_t TypeMin() const override { return 0; }
    std::int64_t TypeMax() const override { return 65535; }
};

class TAutoIncField : public TIntegerField {
    DECLARE_CLASS(TAutoIncField, TIntegerField)
    explicit TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc) {}
};

class TLargeintField : public TIntegerField {
    DECLARE_CLASS(TLargeintField, TIntegerField)
    explicit TLargeintField(TComponent* owner) : TIntegerField(owner, ftLargeint) {}

protected:
    std::int64_t TypeMin() const override { return INT64_MIN; }
    std::int64_t TypeMax() const override { return INT64_MAX; }
};

/// Floating-point numbers; Precision is the significant digits of the plain text (15).
class TFloatField : public TNumericField {
    DECLARE_CLASS(TFloatField, TNumericField)
    explicit TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }
    /// Values outside MinValue..MaxValue are refused unless both are 0.
    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }
    bool Currency() const { return currency_; }
    void SetCurrency(bool currency) { currency_ = currency; }

protected:
    TFloatField(TComponent* owner, TFieldType type);
    Variant CheckValue(const Variant& value) const override;
    std::string GetText(bool displayText) const override;

private:
    int precision_ = 15;
    double minValue_ = 0;
    double maxValue_ = 0;
    bool currency_ = false;
};

/// A float field shown as money.
class TCurrencyField : public TFloatField {
    DECLARE_CLASS(TCurrencyField, TFloatField)
    explicit TCurrencyField(TComponent* owner);
};

/// Fixed-point numbers with Size decimals (at most 4) and Precision digits in all (0: no
/// limit); values are rounded to Size decimals, half away from zero.
class TBCDField : public TNumericField {
    DECLARE_CLASS(TBCDField, TNumericField)
    explicit TBCDField(TComponent* owner) : TNumericField(owner, ftBCD, 4) {}
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }
    void SetSize(int size) override;

protected:
    Variant CheckValue(const Variant& value) const override;

private:
    int precision_ = 0;
};

// ---- other values -------------------------------------------------------------------------

/// True or False; DisplayValues "yes;no" names the two texts (default "True;False").
class TBooleanField : public TField {
    DECLARE_CLASS(TBooleanField, TField)
    explicit TBooleanField(TComponent* owner) : TField(owner, ftBoolean, 0) {}
    const std::string& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const std::string& values);
    std::string AsString() const override;
    void SetAsString(const std::string& text) override;

protected:
    Variant CheckValue(const Variant& value) const override;
    int DefaultWidth() const override { return 5; }

private:
    std::string displayValues_ = "True;False";
    std::string trueText_ = "True";
    std::string falseText_ = "False";
};

/// Date and time as a day count; TDateField keeps the whole day, TTimeField the time of day.
/// Texts are read as the short date format ("yyyy/mm/dd"), ISO "yyyy-mm-dd", and either
/// followed by a time "hh:nn[:ss[.zzz]]".
class TDateTimeField : public TField {
    DECLARE_CLASS(TDateTimeField, TField)
    explicit TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}
    std::string AsString() const override;
    void SetAsString(const std::string& text) override;

protected:
    TDateTimeField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}
    Variant CheckValue(const Variant& value) const override;
    std::string GetText(bool displayText) const override;
    int DefaultWidth() const override { return 19; }
};

class TDateField : public TDateTimeField {
    DECLARE_CLASS(TDateField, TDateTimeField)
    explicit TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}

protected:
    int DefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
    DECLARE_CLASS(TTimeField, TDateTimeField)
    explicit TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

protected:
    int DefaultWidth() const override { return 8; }
};

/// The nested rows of the record: a client dataset bound to this field shows them.
class TDataSetField : public TField {
    DECLARE_CLASS(TDataSetField, TField)
    explicit TDataSetField(TComponent* owner) : TField(owner, ftDataSet, 0) {}
    ~TDataSetField() override;
    /// The first dataset bound to the field (clones of it follow the field too).
    TDataSet* NestedDataSet() const { return nested_.empty() ? nullptr : nested_.front(); }
    const std::vector<TDataSet*>& BoundDataSets() const { return nested_; }
    std::string AsString() const override { return "(DATASET)"; }

protected:
    Variant CheckValue(const Variant& value) const override;

private:
    friend class TDataSet;
    std::vector<TDataSet*> nested_;
};

/// Creates a field of the class that fits the type; EDatabaseError for types without one.
TField* CreateFieldOfType(TFieldType type, TComponent* owner);
