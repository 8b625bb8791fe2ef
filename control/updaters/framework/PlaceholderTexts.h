#pragma once
// The name and description three of the oldest updaters share, each in its own context.

namespace Zelk::QLMDataControl {

// The name and description that three of the oldest updaters (1.1.0.11000, 11231 and 11829)
// share word for word, each translated in its own context; they describe no one migration.
inline constexpr const char* PlaceholderName = "Package format update";
inline constexpr const char* PlaceholderDescription = "Brings the package to a newer format version";

} // namespace Zelk::QLMDataControl
