#pragma once

// AArch64 words decoded by capstone (libcapstone-dev), for the NEON backend's tests.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace LinkerTest {

// "mnemonic operands" of each word as capstone prints it; empty for a word that does not decode.
std::vector<std::string> decodeArm64(std::span<const uint32_t> words);

// Words that do not decode, or decode to an instruction the NEON backend never writes.
std::vector<std::string> arm64CodeProblems(std::span<const uint32_t> words);

} // namespace LinkerTest
