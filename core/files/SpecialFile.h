#pragma once
// Files that are read as a whole must be regular files: a named pipe or a device gives its
// bytes to one open or to none, and the open of a pipe without a writer waits for ever.

#include <optional>
#include <string>

namespace Zelk::Core {

// What the path (a link followed) names when it is neither a regular file nor a folder: "a
// named pipe", "a device", "a socket"; none otherwise, and for a path whose status cannot be
// read, which the open that follows reports.
[[nodiscard]] std::optional<std::string> specialFileKind(const std::string& path);

} // namespace Zelk::Core
