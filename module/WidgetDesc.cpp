/*
 * Fills and queries the registry that pairs value types with editor widgets. The constructor first
 * registers the built-in descriptions by name and then picks defaults for plain types, in that
 * order because a default is looked up by name. List and visit queries match types through
 * serves(), while the default lookup compares types for equality. Results of the get methods pass
 * through resolve(), which can replace a registered description with one made for the asked type,
 * as the enum combo box needs.
 */
#include "module/WidgetDesc.h"

#include "module/TypeMeta.h"

namespace Zelk::Module {

namespace {

// A description may list several types and one match is enough: color_rgb_float lists KindColorRGB
// and KindFloat3, so it serves both.
bool serves(const WidgetDesc& desc, const Type& type)
{
    for (const Type& entry : desc.getTypes()) {
        // Every enum widget serves every enum type.
        if (type.kind == KindEnum ? entry.kind == KindEnum : entry == type)
            return true;
    }
    return false;
}

// An empty answer from createForType means the registered description fits as it is, so that
// shared object is returned. KindNone skips the attempt, so the enum combo box then comes back
// with its placeholder enum. desc is dereferenced for every other kind and must not be null.
WidgetDescMgr::WidgetDescPtr resolve(const WidgetDescMgr::WidgetDescPtr& desc, const Type& type)
{
    if (type.kind != KindNone) {
        if (auto made = desc->createForType(type))
            return made;
    }
    return desc;
}

} // namespace

WidgetDesc::~WidgetDesc() = default;

std::shared_ptr<const WidgetDesc> WidgetDesc::createForType(const Type&) const { return nullptr; }

// The placeholder enum gives the registered combo box its one type entry before a real enum is
// known; createForType supplies the real one later.
WidgetDescComboBoxEnum::WidgetDescComboBoxEnum() : WidgetDescComboBoxEnum(std::make_shared<EnumDesc>("dummy")) {}

WidgetDescComboBoxEnum::WidgetDescComboBoxEnum(std::shared_ptr<EnumDesc> desc)
    : WidgetDesc("combobox_enum", {Type::fromEnumDesc(std::move(desc))}, "Enum")
{
}

// Never returns null: a type without an enum description gets a new combo box with the placeholder
// enum.
std::shared_ptr<const WidgetDesc> WidgetDescComboBoxEnum::createForType(const Type& type) const
{
    auto desc = type.getEnumDesc();
    return desc ? std::make_shared<WidgetDescComboBoxEnum>(std::move(desc)) : std::make_shared<WidgetDescComboBoxEnum>();
}

WidgetDescMgr& WidgetDescMgr::instance()
{
    // Built on the first call; the language guarantees a single initialization even when several
    // threads arrive together.
    static WidgetDescMgr registry;
    return registry;
}

WidgetDescMgr::WidgetDescMgr()
{
    const WidgetDescPtr builtIns[] = {
        std::make_shared<WidgetDescPushButton>(),    std::make_shared<WidgetDescPushButton2>(),
        std::make_shared<WidgetDescPushButton3>(),   std::make_shared<WidgetDescPushButton4>(),
        std::make_shared<WidgetDescCheckbox>(),      std::make_shared<WidgetDescCheckbox2>(),
        std::make_shared<WidgetDescCheckbox3>(),     std::make_shared<WidgetDescCheckbox4>(),
        std::make_shared<WidgetDescSliderInt>(),     std::make_shared<WidgetDescSliderInt2>(),
        std::make_shared<WidgetDescSliderInt3>(),    std::make_shared<WidgetDescSliderInt4>(),
        std::make_shared<WidgetDescSliderUInt>(),    std::make_shared<WidgetDescSliderUInt2>(),
        std::make_shared<WidgetDescSliderUInt3>(),   std::make_shared<WidgetDescSliderUInt4>(),
        std::make_shared<WidgetDescSliderFloat>(),   std::make_shared<WidgetDescSliderFloat2>(),
        std::make_shared<WidgetDescSliderFloat3>(),  std::make_shared<WidgetDescSliderFloat4>(),
        std::make_shared<WidgetDescSliderDouble>(),  std::make_shared<WidgetDescSliderDouble2>(),
        std::make_shared<WidgetDescSliderDouble3>(), std::make_shared<WidgetDescSliderDouble4>(),
        std::make_shared<WidgetDescColorLumFloat>(), std::make_shared<WidgetDescColorRGBFloat>(),
        std::make_shared<WidgetDescColorRGBAFloat>(), std::make_shared<WidgetDescComboBoxEnum>(),
        std::make_shared<WidgetDescAngleFloat>(),    std::make_shared<WidgetDescColorSpace>(),
        std::make_shared<WidgetDescSinglelineText>(), std::make_shared<WidgetDescMultilineText>(),
        std::make_shared<WidgetDescPathExpression>(), std::make_shared<WidgetDescUrl>(),
    };
    for (const auto& desc : builtIns)
        addWidgetDesc(desc);

    const std::pair<std::int32_t, const char*> defaults[] = {
        {KindBool, "pushbutton_bool"},   {KindBool2, "pushbutton_bool2"},   {KindBool3, "pushbutton_bool3"},
        {KindBool4, "pushbutton_bool4"}, {KindInt, "slider_int"},           {KindInt2, "slider_int2"},
        {KindInt3, "slider_int3"},       {KindInt4, "slider_int4"},         {KindUInt, "slider_uint"},
        {KindUInt2, "slider_uint2"},     {KindUInt3, "slider_uint3"},       {KindUInt4, "slider_uint4"},
        {KindFloat, "slider_float"},     {KindFloat2, "slider_float2"},     {KindFloat3, "slider_float3"},
        {KindFloat4, "slider_float4"},   {KindDouble, "slider_double"},     {KindDouble2, "slider_double2"},
        {KindDouble3, "slider_double3"}, {KindDouble4, "slider_double4"},   {KindColorRGB, "color_rgb_float"},
        {KindColorRGBA, "color_rgba_float"}, {KindString, "singleline_text"},
    };
    // Has to follow the registration loop, because setDefaultWidgetDesc refuses a name that is not
    // in the map yet. Its result is dropped here, so a mistyped name would silently leave that
    // kind without a default. KindEnum is not in the table, so enum types start with none.
    for (const auto& [kind, name] : defaults)
        setDefaultWidgetDesc(Type(kind), name);
}

bool WidgetDescMgr::addWidgetDesc(WidgetDescPtr desc)
{
    if (!desc)
        return false;
    // Indexing creates an empty slot for a new name, which is filled below. A filled slot means
    // the name is taken: the first registration wins.
    WidgetDescPtr& slot = m_widgetDescs[desc->getName()];
    if (slot)
        return false;
    slot = std::move(desc);
    return true;
}

bool WidgetDescMgr::setDefaultWidgetDesc(const Type& type, const std::string& name)
{
    // The first default of a type stays; a later call for an equal type changes nothing and
    // returns false.
    if (getDefaultWidgetDesc(type))
        return false;
    const auto it = m_widgetDescs.find(name);
    if (it == m_widgetDescs.end() || !it->second)
        return false;
    m_defaultWidgetDescs.emplace_back(type, resolve(it->second, type));
    return true;
}

WidgetDescMgr::WidgetDescPtr WidgetDescMgr::getDefaultWidgetDesc(const Type& type) const
{
    // Plain equality decides here, without the wider enum rule of serves().
    for (const auto& [t, desc] : m_defaultWidgetDescs)
        if (t == type)
            return resolve(desc, type);
    return nullptr;
}

WidgetDescMgr::WidgetDescPtr WidgetDescMgr::getWidgetDesc(const std::string& name, const Type& type) const
{
    // The name alone decides: whether the widget serves the type is not checked, so callers must
    // pair them sensibly.
    const auto it = m_widgetDescs.find(name);
    return (it != m_widgetDescs.end() && it->second) ? resolve(it->second, type) : nullptr;
}

std::vector<WidgetDescMgr::WidgetDescPtr> WidgetDescMgr::getWidgetDescList(const Type& type) const
{
    std::vector<WidgetDescPtr> result;
    result.reserve(8);
    if (type.kind == KindNone)
        return result;
    // The map is sorted by name, and so is the result. With the built-ins alone, KindFloat gives
    // angle_float, color_lum_float, slider_float.
    for (const auto& [name, desc] : m_widgetDescs)
        if (desc && serves(*desc, type))
            result.push_back(resolve(desc, type));
    return result;
}

void WidgetDescMgr::forAllWidgetDescs(const Type& type, const std::function<bool(const WidgetDescPtr&)>& visitor) const
{
    if (type.kind == KindNone || !visitor)
        return;
    // The visitor returns true to go on and false to stop. It receives the registered description,
    // without a pass through resolve().
    for (const auto& [name, desc] : m_widgetDescs)
        if (desc && serves(*desc, type) && !visitor(desc))
            return;
}

} // namespace Zelk::Module
