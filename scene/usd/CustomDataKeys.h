#pragma once
// Where the system's own values live in an object's custom data: below "ostrell", per scope.

#include "scene/usdvalues/TfToken.h"

#include <string>

namespace Zelk::USDTools {

// The system's own values in an object's custom data live below the maker key "ostrell", in
// one dictionary per scope.
enum CustomDataScope : int { Vq = 0, Runtime = 1 };

// "vq" and "runtime"; empty for any other scope.
std::string getCustomDataScopeKey(CustomDataScope scope);
// "ostrell:vq:" and "ostrell:runtime:"; empty for any other scope.
std::string getCustomDataKeyPrefix(CustomDataScope scope);
// The ':'-separated key path of a value: the scope's prefix and the key; the empty token for
// a scope without a key.
UsdValues::TfToken makeCustomDataKeyPath(CustomDataScope scope, const UsdValues::TfToken& key);

} // namespace Zelk::USDTools
