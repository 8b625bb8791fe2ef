#include "module/CustomMetaProviders.h"

#include <new>
#include <stdexcept>

namespace Zelk::Module {

MetaProvider::~MetaProvider() = default;

MetaProviderRegistry& MetaProviderRegistry::instance()
{
    static MetaProviderRegistry registry;
    return registry;
}

bool MetaProviderRegistry::registerProvider(const std::string& name, std::unique_ptr<MetaProvider> provider)
{
    m_providers.try_emplace(name, std::move(provider));
    return true;
}

std::shared_ptr<Type::Meta> MetaProviderRegistry::createMeta(const std::string& name) const
{
    const auto it = m_providers.find(name);
    return (it != m_providers.end() && it->second) ? it->second->createMeta() : nullptr;
}

bool OpaqueMetaCustom::equals(const Meta& other) const
{
    const auto* o = dynamic_cast<const OpaqueMetaCustom*>(&other);
    return o && o->name == name;
}

std::unique_ptr<Value::Data> OpaqueMetaCustom::createData(const Type& type) const
{
    return std::make_unique<Value::DataT<OpaqueCustomValue>>(type, OpaqueCustomValue{});
}

std::unique_ptr<Value::Data> OpaqueMetaCustom::createListData(const Type& listType) const
{
    try {
        return std::make_unique<Value::DataT<std::vector<OpaqueCustomValue>>>(
            listType, std::vector<OpaqueCustomValue>(listType.getListSize()));
    } catch (const std::length_error&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string OpaqueMetaCustom::valueToString(const void* value) const
{
    return value ? static_cast<const OpaqueCustomValue*>(value)->text : std::string();
}

bool OpaqueMetaCustom::valueFromString(void* value, const std::string& text) const
{
    if (!value)
        return false;
    auto* v = static_cast<OpaqueCustomValue*>(value);
    if (&v->text != &text)
        v->text = text;
    return true;
}

void registerOpaqueMetaProvider(const std::string& name)
{
    MetaProviderRegistry::instance().registerProvider(name, std::make_unique<OpaqueMetaProvider>(name));
}

std::shared_ptr<Type::Meta> findCustomMeta(const std::string& name)
{
    return MetaProviderRegistry::instance().createMeta(name);
}

Type makeOpaqueType(const std::string& name, std::int32_t modifier)
{
    std::shared_ptr<Type::Meta> meta = findCustomMeta(name);
    if (!meta)
        meta = std::make_shared<OpaqueMetaCustom>(name);
    return Type(KindCustom, modifier, std::move(meta));
}

} // namespace Zelk::Module
