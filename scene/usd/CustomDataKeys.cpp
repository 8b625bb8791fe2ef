/*
 * Builds custom data key paths in steps: the scope's name, then the prefix, then the whole path.
 * An empty scope name passes through each step as an empty result.
 */
#include "scene/usd/CustomDataKeys.h"

namespace Zelk::USDTools {

namespace {

constexpr const char* makerKey = "ostrell";
constexpr const char* separator = ":";

} // namespace

std::string getCustomDataScopeKey(CustomDataScope scope)
{
    switch (scope) {
    case Vq:
        return "vq";
    case Runtime:
        return "runtime";
    }
    return {};
}

std::string getCustomDataKeyPrefix(CustomDataScope scope)
{
    const std::string key = getCustomDataScopeKey(scope);
    // Without the empty check an unknown scope would give the prefix "ostrell::".
    return key.empty() ? std::string() : std::string(makerKey) + separator + key + separator;
}

UsdValues::TfToken makeCustomDataKeyPath(CustomDataScope scope, const UsdValues::TfToken& key)
{
    const std::string prefix = getCustomDataKeyPrefix(scope);
    return prefix.empty() ? UsdValues::TfToken() : UsdValues::TfToken(prefix + key.GetString());
}

} // namespace Zelk::USDTools
