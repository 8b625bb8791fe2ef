#pragma once

// The runtime version the program is built against.
namespace Zelk::IRay::SdkVersion {

inline constexpr const char* product = "2021.1.2";
inline constexpr const char* api = "4.1";
inline constexpr unsigned interfaceVersion = 47;

} // namespace Zelk::IRay::SdkVersion
