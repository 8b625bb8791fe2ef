/*
 * Declares the descriptions that tell an editor which widgets can edit a value type, and the
 * registry that hands them out. Plain widgets come from one template and a macro that fix name,
 * label and kinds; the enum combo box instead builds a description per enum through createForType.
 * The registry shares descriptions as pointers to const, so one object can serve many callers. A
 * new widget class becomes known to the registry only when it is registered, as the built-ins are
 * in the registry's constructor.
 */
#pragma once
// Names the editor widget of value types: widget name, label and the types it serves.

#include "module/CompoundDesc.h"
#include "module/Type.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::Module {

// Names the editor widget of a value type: widget name, label and the types it serves.
class WidgetDesc {
public:
    // Name, types and label have no setters, so they stay as given here for the life of the
    // object. The registry relies on that for the name, which is also its map key.
    WidgetDesc(std::string name_, std::vector<Type> types_, std::string label_)
        : name(std::move(name_)), types(std::move(types_)), label(std::move(label_)) {}
    virtual ~WidgetDesc();
    const std::string& getName() const { return name; }
    const std::string& getLabel() const { return label; }
    const std::vector<Type>& getTypes() const { return types; }
    // A description made for one concrete type; empty when the widget needs none.
    virtual std::shared_ptr<const WidgetDesc> createForType(const Type& type) const;

private:
    std::string name;
    // Order carries no meaning for the registry: its matching stops at the first entry that fits.
    std::vector<Type> types;
    std::string label;
};

// Markers grouping the widget classes.
class IWidgetDescColor {};
// The markers are empty and add no behaviour; a dynamic_cast from a WidgetDesc to one of them
// tells which group a widget belongs to.
class IWidgetDescPushButton {};
class IWidgetDescCheckbox {};
class IWidgetDescSlider {};

// A built-in widget of fixed name, label and plain types (modifier 0, no meta).
template<class Marker>
class FixedWidgetDesc : public WidgetDesc, public Marker {
public:
    FixedWidgetDesc(const char* name_, const char* label_, std::initializer_list<std::int32_t> kinds)
        : WidgetDesc(name_, typesOf(kinds), label_) {}

private:
    // Static because it runs while the argument for the base constructor is being built, before
    // the object has any members to use.
    static std::vector<Type> typesOf(std::initializer_list<std::int32_t> kinds)
    {
        std::vector<Type> types;
        for (std::int32_t k : kinds)
            types.emplace_back(k);
        return types;
    }
};

// Stands in for a group where a widget has none, since the template needs some class to derive
// from.
class NoWidgetMarker {};

// Each use defines a final class with a default constructor. The kinds are variadic, so a widget
// can serve more than one: WidgetDescColorRGBFloat passes KindColorRGB and KindFloat3. The macro
// is undefined after the list, so further uses belong above that point.
#define VORNIK_WIDGET_DESC(Class, Marker, Name, Label, ...)                                   \
    class Class final : public FixedWidgetDesc<Marker> {                                       \
    public:                                                                                    \
        Class() : FixedWidgetDesc(Name, Label, {__VA_ARGS__}) {}                               \
    };

// The name strings are keys: they must differ between widgets, and the table of defaults in the
// registry's constructor repeats them literally. A renamed widget needs the same change there.
VORNIK_WIDGET_DESC(WidgetDescPushButton, IWidgetDescPushButton, "pushbutton_bool", "Push Button", KindBool)
VORNIK_WIDGET_DESC(WidgetDescPushButton2, IWidgetDescPushButton, "pushbutton_bool2", "Push Button2", KindBool2)
VORNIK_WIDGET_DESC(WidgetDescPushButton3, IWidgetDescPushButton, "pushbutton_bool3", "Push Button3", KindBool3)
VORNIK_WIDGET_DESC(WidgetDescPushButton4, IWidgetDescPushButton, "pushbutton_bool4", "Push Button4", KindBool4)
VORNIK_WIDGET_DESC(WidgetDescCheckbox, IWidgetDescCheckbox, "checkbox_bool", "Checkbox", KindBool)
VORNIK_WIDGET_DESC(WidgetDescCheckbox2, IWidgetDescCheckbox, "checkbox_bool2", "Checkbox2", KindBool2)
VORNIK_WIDGET_DESC(WidgetDescCheckbox3, IWidgetDescCheckbox, "checkbox_bool3", "Checkbox3", KindBool3)
VORNIK_WIDGET_DESC(WidgetDescCheckbox4, IWidgetDescCheckbox, "checkbox_bool4", "Checkbox4", KindBool4)
VORNIK_WIDGET_DESC(WidgetDescSliderInt, IWidgetDescSlider, "slider_int", "Slider Int", KindInt)
VORNIK_WIDGET_DESC(WidgetDescSliderInt2, IWidgetDescSlider, "slider_int2", "Slider Int2", KindInt2)
VORNIK_WIDGET_DESC(WidgetDescSliderInt3, IWidgetDescSlider, "slider_int3", "Slider Int3", KindInt3)
VORNIK_WIDGET_DESC(WidgetDescSliderInt4, IWidgetDescSlider, "slider_int4", "Slider Int4", KindInt4)
VORNIK_WIDGET_DESC(WidgetDescSliderUInt, IWidgetDescSlider, "slider_uint", "Slider UInt", KindUInt)
VORNIK_WIDGET_DESC(WidgetDescSliderUInt2, IWidgetDescSlider, "slider_uint2", "Slider UInt2", KindUInt2)
VORNIK_WIDGET_DESC(WidgetDescSliderUInt3, IWidgetDescSlider, "slider_uint3", "Slider UInt3", KindUInt3)
VORNIK_WIDGET_DESC(WidgetDescSliderUInt4, IWidgetDescSlider, "slider_uint4", "Slider UInt4", KindUInt4)
VORNIK_WIDGET_DESC(WidgetDescSliderFloat, IWidgetDescSlider, "slider_float", "Slider Float", KindFloat)
VORNIK_WIDGET_DESC(WidgetDescSliderFloat2, IWidgetDescSlider, "slider_float2", "Slider Float2", KindFloat2)
VORNIK_WIDGET_DESC(WidgetDescSliderFloat3, IWidgetDescSlider, "slider_float3", "Slider Float3", KindFloat3)
VORNIK_WIDGET_DESC(WidgetDescSliderFloat4, IWidgetDescSlider, "slider_float4", "Slider Float4", KindFloat4)
VORNIK_WIDGET_DESC(WidgetDescSliderDouble, IWidgetDescSlider, "slider_double", "Slider Double", KindDouble)
VORNIK_WIDGET_DESC(WidgetDescSliderDouble2, IWidgetDescSlider, "slider_double2", "Slider Double2", KindDouble2)
VORNIK_WIDGET_DESC(WidgetDescSliderDouble3, IWidgetDescSlider, "slider_double3", "Slider Double3", KindDouble3)
VORNIK_WIDGET_DESC(WidgetDescSliderDouble4, IWidgetDescSlider, "slider_double4", "Slider Double4", KindDouble4)
VORNIK_WIDGET_DESC(WidgetDescColorLumFloat, IWidgetDescColor, "color_lum_float", "Color Grayscale", KindFloat)
VORNIK_WIDGET_DESC(WidgetDescColorRGBFloat, IWidgetDescColor, "color_rgb_float", "Color RGB", KindColorRGB, KindFloat3)
VORNIK_WIDGET_DESC(WidgetDescColorRGBAFloat, IWidgetDescColor, "color_rgba_float", "Color RGBA", KindColorRGBA,
                   KindFloat4)
VORNIK_WIDGET_DESC(WidgetDescAngleFloat, NoWidgetMarker, "angle_float", "Angle", KindFloat)
VORNIK_WIDGET_DESC(WidgetDescColorSpace, NoWidgetMarker, "color_space", "Color Space", KindString)
VORNIK_WIDGET_DESC(WidgetDescSinglelineText, NoWidgetMarker, "singleline_text", "Singleline Text", KindString)
VORNIK_WIDGET_DESC(WidgetDescMultilineText, NoWidgetMarker, "multiline_text", "Multiline Text", KindString)
VORNIK_WIDGET_DESC(WidgetDescPathExpression, NoWidgetMarker, "path_expression", "Path Expression", KindString)

#undef VORNIK_WIDGET_DESC

class WidgetDescUrl final : public FixedWidgetDesc<NoWidgetMarker> {
public:
    WidgetDescUrl() : FixedWidgetDesc("url", "Url", {KindString}) {}
    // Shares the name "url" with the default form, so the registry, which keeps one description
    // per name, refuses this one while the built-in is registered.
    WidgetDescUrl(int option, std::string argument)
        : FixedWidgetDesc("url", "Url", {KindString}), urlOption(option), urlArgument(std::move(argument)) {}
    // Not reachable through WidgetDesc: a reader has to cast to WidgetDescUrl first, and through
    // the registry's pointers sees it as const.
    int urlOption = 0;
    std::string urlArgument;
};

// The enum combo box; its one type entry carries the enum description.
class WidgetDescComboBoxEnum final : public WidgetDesc {
public:
    WidgetDescComboBoxEnum();
    // The enum description ends up inside the single type entry; getTypes() is the way back to it.
    explicit WidgetDescComboBoxEnum(std::shared_ptr<EnumDesc> desc);
    std::shared_ptr<const WidgetDesc> createForType(const Type& type) const override;
};

// The process-wide registry of widget descriptions and the default widget of each type.
class WidgetDescMgr {
public:
    using WidgetDescPtr = std::shared_ptr<const WidgetDesc>;

    // The shared registry, complete with built-ins and defaults on return from the first call.
    static WidgetDescMgr& instance();

    // Returns false and changes nothing for a null description or a name already registered.
    bool addWidgetDesc(WidgetDescPtr desc);
    // The named widget must be registered beforehand. Returns false if it is not, or if the type
    // already has a default. Whether the widget serves the type is not checked.
    bool setDefaultWidgetDesc(const Type& type, const std::string& name);
    // Null when no default was set for an equal type.
    WidgetDescPtr getDefaultWidgetDesc(const Type& type) const;
    // Null for an unknown name. For the enum combo box and a type other than KindNone, each call
    // makes a new object, so pointers are no measure of identity there.
    WidgetDescPtr getWidgetDesc(const std::string& name, const Type& type) const;
    // Empty for KindNone and for a type that no registered widget serves.
    std::vector<WidgetDescPtr> getWidgetDescList(const Type& type) const;
    void forAllWidgetDescs(const Type& type, const std::function<bool(const WidgetDescPtr&)>& visitor) const;

    // Public, so a separate registry can be built; it starts with the same built-ins and shares
    // nothing with instance().
    WidgetDescMgr();

private:
    // Sorted by name, which fixes the order of lists and visits. Values are not null, since
    // addWidgetDesc turns null away.
    std::map<std::string, WidgetDescPtr> m_widgetDescs;
    // Holds at most one entry per type, because setDefaultWidgetDesc looks for an existing one
    // before it appends.
    std::vector<std::pair<Type, WidgetDescPtr>> m_defaultWidgetDescs;
};

} // namespace Zelk::Module
