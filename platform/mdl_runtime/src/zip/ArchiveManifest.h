#pragma once
// The MANIFEST of an MDL archive (".mdr"): its text form, `key = "value"` lines with MDL string
// escapes, and its reading from an archive file. Qt-free and without the rest of the runtime, so
// that the program lists a manifest without starting the runtime, by the runtime's own reading.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mdlrt {

using ManifestFields = std::vector<std::pair<std::string, std::string>>;

// The parts of text between the separators, a separator at the end closing the last part (as
// std::getline reads them).
std::vector<std::string> splitParts(const std::string& text, char separator);
// A letter or '_' followed by letters, digits and '_'.
bool isIdentifier(const std::string& text);

namespace manifest {

constexpr const char* memberName = "MANIFEST";
constexpr uint64_t maxBytes = uint64_t(1) << 20;

// Identifiers joined by dots ("exports.function").
bool isKey(const std::string& key);
std::string format(const ManifestFields& fields);
// False on a line that is not `key = "value"`; then `problem`, when given, says which line
// (counted from 1) and what is wrong with it.
bool parse(const std::string& text, ManifestFields& fields, std::string* problem = nullptr);
// The fields of an archive's MANIFEST in their order; nothing when the file is no readable MDL
// archive or its MANIFEST is missing, larger than maxBytes, damaged or not of the text form, and
// then `problem` is the sentence naming the archive and what is wrong.
std::optional<ManifestFields> read(const std::string& archive, std::string& problem);

} // namespace manifest

} // namespace mdlrt
