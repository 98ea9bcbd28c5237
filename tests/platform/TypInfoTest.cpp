/*
 * Exercises the published-property registry. TWidget and TFancyWidget describe their getters,
 * setters, events and handler methods once, in StaticClass through DescribeClass, and
 * REGISTER_CLASS makes them findable by name. Free functions such as PropType, Get/SetPropValue
 * and the typed variants, MethodOf and FindClass then look properties up on an instance by name
 * and convert values through Variant. The tests cover reported kinds, inheritance order, text and
 * number conversion, error types, object and method properties, event identity and creation by
 * class name.
 */
#include "platform/components/TypInfo.h"

#include "platform/components/Classes.h"

#include <gtest/gtest.h>

namespace {

// The enumeration's names come from this TypeInfoOf overload in declaration order, so ordinal 1
// reads as "gaMedium". The function-local static is built once.
enum TGauge { gaSmall, gaMedium, gaLarge };
const TEnumInfo& TypeInfoOf(TGauge) {
    static const TEnumInfo info{"TGauge", {"gaSmall", "gaMedium", "gaLarge"}};
    return info;
}
using TGauges = TSet<TGauge>;

// An integer type with named constants: the Shade property bound to it accepts "shWhite" for
// 0xFFFFFF as well as plain numbers.
const TIntegerType& ShadeType() {
    static const TIntegerType type =
        MakeIntegerType("TShade", {{0x0000FF, "shRed"}, {0xFFFFFF, "shWhite"}});
    return type;
}

// Covers ordinal, enumeration, set, boolean, float, string and Variant properties, an owned object
// (Items), a referenced object (Buddy) and events of two signatures.
class TWidget : public TComponent {
    DECLARE_CLASS(TWidget, TComponent)
    explicit TWidget(TComponent* owner) : TComponent(owner) {}

    int Count() const { return count_; }
    void SetCount(int value) { count_ = value; }
    int Shade() const { return shade_; }
    void SetShade(int value) { shade_ = value; }
    TGauge Gauge() const { return gauge_; }
    void SetGauge(TGauge value) { gauge_ = value; }
    TGauges Gauges() const { return gauges_; }
    void SetGauges(TGauges value) { gauges_ = value; }
    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    double Ratio() const { return ratio_; }
    void SetRatio(double value) { ratio_ = value; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value) { caption_ = value; }
    Variant Value() const { return value_; }
    void SetValue(Variant value) { value_ = std::move(value); }
    TStrings* Items() const { return items_.get(); }
    // Copies the given list's contents into the owned list instead of taking the pointer, so
    // items_ stays owned by the widget.
    void SetItems(TStrings* value) { items_->Assign(value); }
    TWidget* Buddy() const { return buddy_; }
    void SetBuddy(TWidget* value) { buddy_ = value; }
    // Has no setter and is registered with a getter only, so writing it raises EPropertyError.
    int Serial() const { return 42; }

    TNotifyEvent OnClick;
    TEvent<TObject*, int&> OnMeasure;

private:
    int count_ = 0;
    int shade_ = 0;
    TGauge gauge_ = gaSmall;
    TGauges gauges_;
    bool active_ = false;
    double ratio_ = 0;
    std::string caption_;
    Variant value_;
    std::unique_ptr<TStrings> items_ = std::make_unique<TStrings>();
    TWidget* buddy_ = nullptr;
};

// Shade is bound to ShadeType to get its named constants. The bool Active is reported as
// tkEnumeration. Registration order sets the order of these properties after the inherited ones.
const TClassInfo& TWidget::StaticClass() {
    return DescribeClass<TWidget>([](TClassBuilder<TWidget>& c) {
        c.Prop("Count", &TWidget::Count, &TWidget::SetCount);
        c.Prop("Shade", &TWidget::Shade, &TWidget::SetShade, ShadeType());
        c.Prop("Gauge", &TWidget::Gauge, &TWidget::SetGauge);
        c.Prop("Gauges", &TWidget::Gauges, &TWidget::SetGauges);
        c.Prop("Active", &TWidget::Active, &TWidget::SetActive);
        c.Prop("Ratio", &TWidget::Ratio, &TWidget::SetRatio);
        c.Prop("Caption", &TWidget::Caption, &TWidget::SetCaption);
        c.Prop("Value", &TWidget::Value, &TWidget::SetValue);
        c.Prop("Serial", &TWidget::Serial);
        // Object registers class-typed properties. GetObjectProp on a non-object property such as
        // Count raises EPropertyError.
        c.Object("Items", &TWidget::Items, &TWidget::SetItems);
        c.Object("Buddy", &TWidget::Buddy, &TWidget::SetBuddy);
        c.Event("OnClick", &TWidget::OnClick);
        c.Event("OnMeasure", &TWidget::OnMeasure);
    });
}
REGISTER_CLASS(TWidget)

/// A subclass that adds a property and publishes handlers, as a form does.
class TFancyWidget : public TWidget {
    DECLARE_CLASS(TFancyWidget, TWidget)
    explicit TFancyWidget(TComponent* owner) : TWidget(owner) {}
    int Extra() const { return 7; }
    // The two handlers differ by effect (+1 against +100), so a test can tell which binding fired.
    void HandleClick(TObject*) { ++clicks; }
    void OtherClick(TObject*) { clicks += 100; }
    void HandleMeasure(TObject*, int& size) { size = 99; }
    int clicks = 0;
};

const TClassInfo& TFancyWidget::StaticClass() {
    return DescribeClass<TFancyWidget>([](TClassBuilder<TFancyWidget>& c) {
        // Method entries publish handlers by name for MethodOf. HandleMeasure takes an int& and so
        // only matches OnMeasure.
        c.Prop("Extra", &TFancyWidget::Extra);
        c.Method("HandleClick", &TFancyWidget::HandleClick);
        c.Method("OtherClick", &TFancyWidget::OtherClick);
        c.Method("HandleMeasure", &TFancyWidget::HandleMeasure);
    });
}
REGISTER_CLASS(TFancyWidget)

TEST(TypInfoTest, PropertyKindsByName) {
    TFancyWidget widget(nullptr);
    // Lookup ignores case ("extra" finds Extra) and includes the inherited Name and Tag. An absent
    // or empty name gives tkUnknown, and so does a null instance, with no exception.
    const std::pair<const char*, TTypeKind> cases[] = {
        {"Count", tkInteger},      {"Shade", tkInteger},       {"Gauge", tkEnumeration},
        {"Active", tkEnumeration}, {"Gauges", tkSet},          {"Ratio", tkFloat},
        {"Caption", tkString},     {"Value", tkVariant},       {"Items", tkClass},
        {"OnClick", tkMethod},     {"Name", tkString},         {"Tag", tkInteger},
        {"extra", tkInteger},      {"NoSuchThing", tkUnknown}, {"", tkUnknown},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(PropType(&widget, name), kind) << name;
    EXPECT_EQ(PropType(nullptr, "Count"), tkUnknown);
    EXPECT_FALSE(IsPublishedProp(&widget, "NoSuchThing"));
}

TEST(TypInfoTest, SubclassInheritsButAncestorDoesNotSeeSubclassProperties) {
    TWidget plain(nullptr);
    // Registration is per class: TWidget's descriptor never contains the subclass's Extra.
    EXPECT_FALSE(IsPublishedProp(&plain, "Extra"));
    auto names = TFancyWidget::StaticClass().Properties();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front()->Name, "Name"); // ancestors' properties come first
    EXPECT_EQ(names.back()->Name, "Extra");
}

TEST(TypInfoTest, ValuesConvertThroughVariants) {
    TWidget widget(nullptr);
    // Enumerations accept either a name or an ordinal: 1 gives gaMedium.
    SetPropValue(&widget, "Gauge", "gaLarge");
    EXPECT_EQ(widget.Gauge(), gaLarge);
    EXPECT_EQ(GetPropValue(&widget, "Gauge").AsString(), "gaLarge");
    SetPropValue(&widget, "Gauge", 1);
    EXPECT_EQ(GetEnumProp(&widget, "Gauge"), "gaMedium");

    // Sets parse from a bracketed list of names with spaces. Reading back joins them with commas
    // and no spaces.
    SetPropValue(&widget, "Gauges", "[gaSmall, gaLarge]");
    EXPECT_TRUE(widget.Gauges().Contains(gaLarge));
    EXPECT_FALSE(widget.Gauges().Contains(gaMedium));
    EXPECT_EQ(GetPropValue(&widget, "Gauges").AsString(), "[gaSmall,gaLarge]");

    SetPropValue(&widget, "Active", "True");
    EXPECT_TRUE(widget.Active());
    EXPECT_TRUE(GetPropValue(&widget, "Active").AsBoolean());

    SetPropValue(&widget, "Shade", "shWhite");
    EXPECT_EQ(widget.Shade(), 0xFFFFFF);
    // A numeric string still works for an integer type that has named constants.
    SetPropValue(&widget, "Shade", "255");
    EXPECT_EQ(widget.Shade(), 255);

    SetPropValue(&widget, "Ratio", "2.5");
    EXPECT_DOUBLE_EQ(widget.Ratio(), 2.5);
    SetStrProp(&widget, "Caption", "你好");
    EXPECT_EQ(GetStrProp(&widget, "Caption"), "你好");
    SetOrdProp(&widget, "Count", 12);
    EXPECT_EQ(GetOrdProp(&widget, "Count"), 12);
}

TEST(TypInfoTest, BadValuesAndAbsentPropertiesRaise) {
    TWidget widget(nullptr);
    // Each failed conversion raises before anything is written: ordinal 7 is past the three names,
    // and at the end Gauge is still its default gaSmall.
    EXPECT_THROW(SetPropValue(&widget, "Gauge", "gaHuge"), EPropertyConvertError);
    EXPECT_THROW(SetPropValue(&widget, "Gauge", 7), EPropertyConvertError);
    EXPECT_THROW(SetPropValue(&widget, "Gauges", "[gaSmall,gaHuge]"), EPropertyConvertError);
    EXPECT_THROW(SetPropValue(&widget, "Count", "many"), EPropertyConvertError);
    EXPECT_THROW(SetPropValue(&widget, "Serial", 1), EPropertyError); // read-only
    EXPECT_THROW(GetPropValue(&widget, "Missing"), EPropertyError);
    EXPECT_THROW(GetObjectProp(&widget, "Count"), EPropertyError);
    EXPECT_EQ(widget.Gauge(), gaSmall);
}

TEST(TypInfoTest, ClassPropertiesHoldObjects) {
    TWidget widget(nullptr);
    TWidget buddy(nullptr);
    SetObjectProp(&widget, "Buddy", &buddy);
    EXPECT_EQ(GetObjectProp(&widget, "Buddy"), &buddy);
    // Items returns the widget's own list, so adding through it changes widget.Items(). A TStrings
    // is not a TWidget, so Buddy refuses it with a convert error.
    auto* items = dynamic_cast<TStrings*>(GetObjectProp(&widget, "Items"));
    ASSERT_NE(items, nullptr);
    items->Add("one");
    EXPECT_EQ(widget.Items()->Count(), 1);
    EXPECT_THROW(SetObjectProp(&widget, "Buddy", items), EPropertyConvertError);
    // ClassType compares by identity with the registered TWidget descriptor.
    EXPECT_EQ(&GetPropInfo(&widget, "Buddy")->ClassType(), &TWidget::StaticClass());
}

TEST(TypInfoTest, MethodPairsCanBeParkedAndRestoredExactly) {
    TFancyWidget widget(nullptr);
    // A TMethod binds an instance to a published method. Equality compares the binding, so lookups
    // in any letter case give equal values, while another method does not.
    TMethod handler = MethodOf(&widget, "HandleClick");
    ASSERT_TRUE(handler.Assigned());
    EXPECT_EQ(handler.Name(), "HandleClick");
    SetMethodProp(&widget, "OnClick", handler);

    TMethod parked = GetMethodProp(&widget, "OnClick");
    EXPECT_EQ(parked, handler);
    EXPECT_EQ(parked, MethodOf(&widget, "handleclick")); // the same binding found again
    EXPECT_FALSE(parked == MethodOf(&widget, "OtherClick"));

    // An empty TMethod clears the event; calling the cleared OnClick leaves clicks at 0. Restoring
    // the parked value brings back the very same handler.
    SetMethodProp(&widget, "OnClick", TMethod{});
    widget.OnClick(&widget);
    EXPECT_EQ(widget.clicks, 0);
    EXPECT_FALSE(GetMethodProp(&widget, "OnClick").Assigned());

    SetMethodProp(&widget, "OnClick", parked);
    widget.OnClick(&widget);
    EXPECT_EQ(widget.clicks, 1);
    EXPECT_EQ(GetMethodProp(&widget, "OnClick"), handler);
}

// Copies of a lambda-assigned event compare equal to their source. A second lambda with an
// identical body does not.
TEST(TypInfoTest, ClosuresKeepTheirIdentityWhenCopied) {
    TWidget widget(nullptr);
    int calls = 0;
    widget.OnClick = [&](TObject*) { ++calls; };
    TNotifyEvent saved = widget.OnClick;
    widget.OnClick = nullptr;
    EXPECT_FALSE(widget.OnClick);
    widget.OnClick = saved;
    EXPECT_TRUE(widget.OnClick == saved);
    widget.OnClick(&widget);
    EXPECT_EQ(calls, 1);
    TNotifyEvent other = [&](TObject*) { ++calls; };
    EXPECT_FALSE(other == saved);
}

// Binding checks signatures: HandleMeasure (TObject*, int&) is refused for the notify event but
// accepted for OnMeasure, where it sets size to 99.
TEST(TypInfoTest, EventsRefuseHandlersOfAnotherSignature) {
    TFancyWidget widget(nullptr);
    EXPECT_THROW(SetMethodProp(&widget, "OnClick", MethodOf(&widget, "HandleMeasure")),
                 EPropertyConvertError);
    SetMethodProp(&widget, "OnMeasure", MethodOf(&widget, "HandleMeasure"));
    int size = 0;
    widget.OnMeasure(&widget, size);
    EXPECT_EQ(size, 99);
}

TEST(TypInfoTest, ClassRegistryCreatesByName) {
    TComponent owner(nullptr);
    // FindClass ignores case and throws EClassNotFound for unknown names, while GetClass returns
    // null. Create builds the subclass with the given owner.
    const TClassInfo& info = FindClass("tfancywidget");
    EXPECT_EQ(info.Name(), "TFancyWidget");
    EXPECT_TRUE(info.InheritsFrom(TWidget::StaticClass()));
    TComponent* made = info.Create(&owner);
    EXPECT_NE(dynamic_cast<TFancyWidget*>(made), nullptr);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_THROW(FindClass("TNoSuchClass"), EClassNotFound);
    EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
}

} // namespace
