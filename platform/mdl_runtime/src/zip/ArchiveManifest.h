#pragma once
// The MANIFEST of an MDL archive (".mdr"): its text form, the rules of its fields and its reading
// from an archive, one reading for the archives written and those read. Qt-free and without the
// rest of the runtime, so that the program lists a manifest without starting the runtime, by the
// runtime's own reading.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdlrt {

class ZipReader;

using ManifestFields = std::vector<std::pair<std::string, std::string>>;

// The parts of text between the separators, a separator at the end closing the last part (as
// std::getline reads them).
std::vector<std::string> splitParts(const std::string& text, char separator);
// A letter or '_' followed by letters, digits and '_'.
bool isIdentifier(const std::string& text);

namespace manifest {

constexpr const char* memberName = "MANIFEST";
constexpr uint64_t maxBytes = uint64_t(1) << 20;
// Archives of other tools keep a block of 16 bytes (zero, or room for a hash) between the marker
// and their first member; the ZIP's offsets still count from the marker's end.
constexpr uint64_t headerBlockBytes = 16;

// Identifiers joined by dots ("exports.function").
bool isKey(const std::string& key);
// A version of Semantic Versioning 2.0.0 with an optional pre-release label and no build
// metadata ("1.0.0", "2.1.3-alpha.1"), as an archive's version and dependencies give it.
bool isVersion(std::string_view text);
// A date field's value: "YYYY-MM-DD" of a day the calendar has, optionally followed by ", " and
// a note.
bool isDate(std::string_view text);
// An MDL version "major.minor" as its numbers; nothing when it is not two numbers of decimal
// digits alone.
std::optional<std::pair<int, int>> mdlVersion(std::string_view text);

// The text form: `key = "value"` lines, '"' and '\' escaped, a value of several lines as
// continuation lines (indented, each quoted).
std::string format(const ManifestFields& fields);
// The fields of the text form (keys from the first column, values quoted, continuation lines
// indented; empty lines and '#' comments between them). Nothing on a line that breaks it, and
// then `problem` says which line (counted from 1) and what is wrong with it. Of the escapes only
// \" and \\ are read, the others stay in the value as they are written.
std::optional<ManifestFields> parse(const std::string& text, std::string& problem);
// The first rule of the mandatory and optional fields that `fields` break, as the sentence
// naming the field and the rule; nothing when they keep them all.
std::optional<std::string> fieldsProblem(const ManifestFields& fields);
// The value of the first field `key`, nothing when there is none.
std::optional<std::string> value(const ManifestFields& fields, const std::string& key);

// Why a file that should be an archive is none by its start: "it does not start with the archive
// marker", and what it starts with (the MDLE marker, or its first bytes).
std::string markerProblem(const std::string& file);

// The fields of the MANIFEST of an archive's ZIP: the first member (its local header within the
// ZIP's first 16 bytes, the header block), stored without compression, of the text form and
// keeping the field rules. Nothing otherwise, and then `problem` says what is wrong (without the
// archive's name).
std::optional<ManifestFields> read(const ZipReader& zip, std::string& problem);
// The same of an archive file, which starts with the archive marker; `problem` then names the
// archive.
std::optional<ManifestFields> read(const std::string& archive, std::string& problem);

} // namespace manifest

} // namespace mdlrt
