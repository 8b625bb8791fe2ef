#pragma once
// scene-info's misuse error and the forms it prints numbers and hashes in.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace SceneInfo {

// A misuse of the tool: the one line printed before exit code 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// printf "%.9g".
std::string number(double value);
// 16 lowercase hex digits (8 for content hashes).
std::string hex64(std::uint64_t value);
std::string hex32(std::uint32_t value);
// The values joined with the separator.
std::string joined(const std::vector<std::string>& parts, const char* separator);

// Whole-word readers; they throw UsageError naming what was wrong.
double parseNumber(const std::string& text);
long long parseInteger(const std::string& text);
bool parseBool(const std::string& text);
std::vector<std::string> splitWords(const std::string& line);

} // namespace SceneInfo
