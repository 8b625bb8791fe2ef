#pragma once
// File names the program composes, kept within what the system takes.

#include <cstddef>
#include <functional>
#include <string>

namespace Zelk::Core {

// The longest file name (one path component) the program writes, in bytes: the system takes
// 255, and what is added to a name (an extension, a number that keeps it unique, the end of a
// temporary name) still fits.
inline constexpr std::size_t composedNameLimit = 200;

// The name itself when it has at most `limit` bytes; else its first bytes (never half a UTF-8
// character), "_" and 16 hexadecimal digits of a hash of the whole name, at most `limit` bytes
// in all: names cut from different ones stay different, and a name is cut alike in every run.
std::string fittedFileName(const std::string& name, std::size_t limit = composedNameLimit);

// The name when `taken` says it is free; else the first free one of "<name>_1", "<name>_2",
// ..., each fitted to the limit: two outputs of one run never share a file name.
std::string distinctFileName(const std::string& name, const std::function<bool(const std::string&)>& taken,
                             std::size_t limit = composedNameLimit);

} // namespace Zelk::Core
