#pragma once
// The process-wide providers of the metas of custom types, by custom type name.

#include "module/TypeMeta.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Zelk::Module {

// Makes the meta of one custom kind.
class MetaProvider {
public:
    virtual ~MetaProvider();
    virtual std::shared_ptr<Type::Meta> createMeta() const = 0;
};

// The process-wide providers of custom metas, by custom type name. Registrations happen
// at start-up; the map has no lock of its own.
class MetaProviderRegistry {
public:
    static MetaProviderRegistry& instance();
    // Keeps the first provider of a name; the later one is dropped. Always true.
    bool registerProvider(const std::string& name, std::unique_ptr<MetaProvider> provider);
    std::shared_ptr<Type::Meta> createMeta(const std::string& name) const;

private:
    std::unordered_map<std::string, std::unique_ptr<MetaProvider>> m_providers;
};

// A custom kind the system does not interpret: its values are carried as their text.
class OpaqueMetaCustom final : public Type::Meta {
public:
    explicit OpaqueMetaCustom(std::string name_) : name(std::move(name_)) {}
    bool equals(const Meta& other) const override;
    std::string getName() const override { return name; }
    std::string getArgumentText() const override { return {}; }
    std::uint64_t getDimensionCount() const override { return 0; }
    std::uint64_t getDimensionSize(std::uint64_t) const override { return 0; }
    std::unique_ptr<Value::Data> createData(const Type& type) const override;
    std::unique_ptr<Value::Data> createListData(const Type& listType) const override;
    std::string valueToString(const void* value) const override;
    bool valueFromString(void* value, const std::string& text) const override;

private:
    std::string name;
};

class OpaqueMetaProvider final : public MetaProvider {
public:
    explicit OpaqueMetaProvider(std::string name_) : name(std::move(name_)) {}
    std::shared_ptr<Type::Meta> createMeta() const override { return std::make_shared<OpaqueMetaCustom>(name); }

private:
    std::string name;
};

void registerOpaqueMetaProvider(const std::string& name);
inline void registerOpaqueCustomType(const std::string& name) { registerOpaqueMetaProvider(name); }
// The meta of the provider registered under the name; empty without one.
std::shared_ptr<Type::Meta> findCustomMeta(const std::string& name);
// Kind 35 with the registered meta, or an opaque meta of the name when none is registered.
Type makeOpaqueType(const std::string& name, std::int32_t modifier = ModifierNone);
inline Type makeCustomType(const std::string& name, std::int32_t modifier = ModifierNone)
{
    return makeOpaqueType(name, modifier);
}

} // namespace Zelk::Module
