#include "control/qlm/values/ModuleValueFromAny.h"

#include "data/attribute/Vec.h"

#include <array>
#include <string>

namespace Zelk::QLMDataControl {

namespace {

// The held Vec<T, N> as the module's std::array<T, N> (N > 1) or T (N == 1); null for another class.
template <class T, int N>
std::unique_ptr<Module::Value::Data> moduleVectorData(const boost::any& value)
{
    const auto* vector = boost::any_cast<Data::Vec<T, N>>(&value);
    if (!vector)
        return nullptr;
    if constexpr (N == 1) {
        return Module::makeDataT<T>((*vector)[0]);
    } else {
        std::array<T, N> components{};
        for (int i = 0; i < N; ++i)
            components[i] = (*vector)[i];
        return Module::makeDataT<std::array<T, N>>(components);
    }
}

} // namespace

std::unique_ptr<Module::Value::Data> moduleDataFromAny(const boost::any* value)
{
    if (!value || value->empty())
        return nullptr;
    if (const bool* flag = boost::any_cast<bool>(value))
        return Module::makeDataT<bool>(*flag);
    for (auto make : {moduleVectorData<float, 1>, moduleVectorData<float, 2>, moduleVectorData<float, 3>, moduleVectorData<float, 4>})
        if (auto data = make(*value))
            return data;
    if (const unsigned int* raw = boost::any_cast<unsigned int>(value))
        return Module::makeDataT<int>(static_cast<int>(*raw));
    for (auto make : {moduleVectorData<int, 1>, moduleVectorData<int, 2>, moduleVectorData<int, 3>, moduleVectorData<int, 4>})
        if (auto data = make(*value))
            return data;
    if (const std::string* text = boost::any_cast<std::string>(value))
        return Module::makeDataT<std::string>(*text);
    return nullptr;
}

} // namespace Zelk::QLMDataControl
