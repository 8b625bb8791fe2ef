/*
 * Reads, checks and writes the manifest of an MDL archive. Reading from a path opens the ZIP,
 * checks the archive marker, then checks where and how the MANIFEST member is stored before its
 * text is parsed into key and value pairs and tested against the field rules. The first failure
 * ends the work, with an empty result and the reason in the problem string, which the outer calls
 * extend with context. format goes the other way and writes text that parse reads back to the same
 * values.
 */
#include "platform/mdl_runtime/src/zip/ArchiveManifest.h"

#include "platform/mdl_runtime/src/zip/MdleFormat.h"
#include "platform/mdl_runtime/src/zip/ZipReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>

namespace mdlrt {

// An ASCII letter or underscore first, then letters, digits and underscores, as the default C
// locale classifies them. The casts are needed because the cctype functions are undefined for
// negative char values, which bytes above 127 can be.
bool isIdentifier(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Split by hand: the first C++ stream of a run sets up the standard locale, 70,000
// instructions that an archive action otherwise spends on its one manifest.
std::vector<std::string> splitParts(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    // A separator at the very end adds no empty part, while one in the middle does: "a..b" gives
    // "a", "", "b", but "a." gives just "a". Empty text gives no parts.
    for (std::size_t start = 0; start < text.size();) {
        // find answers npos when no separator is left; min turns that into the text's end, so the
        // last part is taken and the loop stops.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

namespace manifest {

bool isKey(const std::string& key)
{
    const std::vector<std::string> parts = splitParts(key, '.');
    // The test on the last character is needed because splitParts drops the empty part after a
    // final dot, so "a." would pass otherwise. back() is valid here, as a key with parts is not
    // empty.
    return !parts.empty() && std::all_of(parts.begin(), parts.end(), isIdentifier) && key.back() != '.';
}

bool isVersion(std::string_view text)
{
    auto numeric = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos &&
               (part.size() == 1 || part.front() != '0');
    };
    // The first dash ends the core, and later ones belong to the label: "1.2.3-a-b" has the label
    // "a-b". Without a dash, dash is npos and substr takes the whole text.
    const std::size_t dash = text.find('-');
    const std::string_view core = text.substr(0, dash);
    const std::size_t first = core.find('.');
    const std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (second == std::string_view::npos || !numeric(core.substr(0, first)) ||
        !numeric(core.substr(first + 1, second - first - 1)) || !numeric(core.substr(second + 1)))
        return false;
    if (dash == std::string_view::npos)
        return true;
    std::string_view label = text.substr(dash + 1);
    while (true) { // dot-separated identifiers of [0-9A-Za-z-], numbers without leading zeros
        const std::size_t dot = label.find('.');
        const std::string_view part = label.substr(0, dot);
        const bool alphanumeric = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
        });
        // Only parts made of digits alone fall under the leading zero rule: "1.2.3-01" is refused,
        // "1.2.3-0a" passes. An empty part fails too, which covers "1.2.3-" and "1.2.3-a.".
        if (!alphanumeric || (part.find_first_not_of("0123456789") == std::string_view::npos && !numeric(part)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        label = label.substr(dot + 1);
    }
}

bool isDate(std::string_view text)
{
    // Ten characters are the date alone; anything longer must go on with a comma and a space. This
    // also makes the fixed positions read below valid.
    if (text.size() < 10 || (text.size() > 10 && text.substr(10, 2) != ", "))
        return false;
    for (std::size_t i = 0; i < 10; ++i)
        if ((i == 4 || i == 7) ? text[i] != '-' : !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    // A day of the proleptic Gregorian calendar, as ISO 8601 counts them.
    const auto number = [&](std::size_t at, std::size_t length) {
        // The conversion cannot fail: the loop above has proved that these positions hold digits,
        // and four digits fit an int.
        int value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes the table. February gets its extra day from the bool,
    // so 2024-02-29 passes and 2023-02-29 does not; 1900 is no leap year, 2000 is.
    return month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1] + (month == 2 && leap);
}

std::optional<std::pair<int, int>> mdlVersion(std::string_view text)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    // Decimal digits alone: from_chars would take a sign.
    auto read = [](std::string_view part, int& number) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        // A number too large for int comes back as an error, so it gives no version. A second dot
        // is refused by the digit test above: "1.7.1" splits into "1" and "7.1".
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        return error == std::errc() && end == part.data() + part.size();
    };
    std::pair<int, int> numbers;
    if (!read(text.substr(0, dot), numbers.first) || !read(text.substr(dot + 1), numbers.second))
        return std::nullopt;
    return numbers;
}

// Writes one field per entry in the given order, and escapes what readQuoted unescapes. Keys go
// out as they stand, without the isKey test that parse makes.
std::string format(const ManifestFields& fields)
{
    std::string text;
    for (const auto& [key, value] : fields) {
        text += key + " = \"";
        for (const char c : value) {
            switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            // Closes the quote and goes on in an indented line, which parse joins again with a
            // newline. The value a, newline, b is written as "a" with "b" on the next line.
            case '\n': text += "\"\n    \""; break;
            default: text += c;
            }
        }
        text += "\"\n";
    }
    return text;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The quoted value that starts at line[at]: false with the reason when it is not quoted, has
// no closing quote or text after it.
bool readQuoted(const std::string& line, std::size_t at, std::string& value, std::string& reason)
{
    // The position may equal the line's length, which is how a missing value arrives here.
    if (at >= line.size() || line[at] != '"') {
        reason = "is not quoted";
        return false;
    }
    std::size_t i = at + 1;
    for (; i < line.size() && line[i] != '"'; ++i) {
        // Only an escaped quote or backslash loses its backslash; before any other character it
        // stays as text, so \n remains two characters. Skipping the escaped quote also keeps it
        // from ending the loop as the closing one.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
            ++i;
        value += line[i];
    }
    if (i == line.size()) {
        reason = "has no closing quote";
        return false;
    }
    if (std::any_of(line.begin() + std::ptrdiff_t(i) + 1, line.end(), [](char c) { return !isBlank(c); })) {
        reason = "is followed by more text";
        return false;
    }
    return true;
}

} // namespace

// Keeps the fields in file order, repeated keys included, and leaves the rules on counts and
// values to fieldsProblem. It stops at the first bad line and names its number, counted from 1.
std::optional<ManifestFields> parse(const std::string& text, std::string& problem)
{
    ManifestFields fields;
    std::size_t number = 0;
    const auto refuse = [&](const std::string& what) {
        problem = "line " + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    bool continues = false; // the line before was a field's: an indented line may continue its value
    for (std::string& line : splitParts(text, '\n')) {
        ++number;
        // Accepts CRLF line ends; a carriage return left in place would count as text after the
        // closing quote.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        // Blank lines and comments break a continued value. A comment counts only when # is in the
        // first column; an indented one is refused below.
        if (start == std::string::npos || line[0] == '#') {
            continues = false;
            continue;
        }
        std::string reason;
        if (start > 0) {
            if (line[start] != '"')
                return refuse("the key does not start in the first column");
            // This test also guards fields.back(), since continues is true only after a field has
            // been stored. It stays true after a continuation, so a value may span many lines.
            if (!continues)
                return refuse("a continuation line that follows no field");
            std::string part;
            if (!readQuoted(line, start, part, reason))
                return refuse("the continuation of '" + fields.back().first + "' " + reason);
            fields.back().second += "\n" + part;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return refuse(line[0] == '"' ? "a continuation line that is not indented" : "no '=' between key and value");
        std::string key = line.substr(0, equals);
        // When nothing but blanks stands before the equals sign, find_last_not_of gives npos, and
        // adding 1 wraps to 0. The whole key is then erased and isKey refuses the empty text.
        key.erase(key.find_last_not_of(" \t") + 1);
        if (!isKey(key))
            return refuse("'" + key + "' is not a key");
        std::string value;
        // With nothing after the equals sign the search gives npos; min turns it into the line's
        // length, and readQuoted reports a value that is not quoted.
        if (!readQuoted(line, std::min(line.find_first_not_of(" \t", equals + 1), line.size()), value, reason))
            return refuse("the value of '" + key + "' " + reason);
        fields.emplace_back(std::move(key), std::move(value));
        continues = true;
    }
    return fields;
}

// Gives the first field with this key. For a key that may repeat, such as dependency, the fields
// have to be walked instead.
std::optional<std::string> value(const ManifestFields& fields, const std::string& key)
{
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == key; });
    return found == fields.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Answers the first broken rule, or nothing when all hold. Counts are checked before contents, and
// keys without a rule here pass with any text.
std::optional<std::string> fieldsProblem(const ManifestFields& fields)
{
    const auto count = [&](const char* key) {
        return std::count_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == key; });
    };
    for (const char* key : {"mdl", "version"})
        if (count(key) != 1)
            return "the manifest holds " + std::to_string(count(key)) + " '" + key +
                   "' fields, where it holds exactly one";
    for (const char* key : {"copyright_notice", "description", "created", "modified"})
        if (count(key) > 1)
            return "the manifest holds " + std::to_string(count(key)) + " '" + key +
                   "' fields, where it holds at most one";
    for (const auto& [key, text] : fields) {
        const std::string field = "the manifest's '" + key + "' field \"" + text + "\"";
        if (key == "mdl" && !mdlVersion(text))
            return field + " is not an MDL version of the form 1.7";
        if (key == "version" && !isVersion(text))
            return field +
                   " is not a version of the form 1.2.3 or 1.2.3-label (Semantic Versioning without build metadata)";
        if ((key == "created" || key == "modified") && !isDate(text))
            return field + " is not a date of the form YYYY-MM-DD[, note]";
        if (key == "dependency") {
            // Splits at the first space, so a second space ends up in the version part and
            // isVersion refuses it.
            const std::size_t space = text.find(' ');
            if (space == std::string::npos || !isKey(text.substr(0, space)) || !isVersion(text.substr(space + 1)))
                return field + " is not an archive's name and version of the form 'a.b 1.2.3'";
        }
    }
    return std::nullopt;
}

// Words the reason for a file whose marker is not the archive's. An MDLE file is named as such;
// for any other the first bytes are listed in hex.
std::string markerProblem(const std::string& file)
{
    std::string problem = "it does not start with the archive marker";
    if (mdle::markerOf(file) == mdle::Marker::Mdle)
        return problem + ": it starts with the MDLE marker";
    char head[sizeof mdle::archiveMarker] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(head, sizeof head);
    static const char digits[] = "0123456789ABCDEF";
    problem += ": its first bytes are";
    // gcount is the number of bytes really read, so a file shorter than the marker lists only what
    // it has.
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
        const auto byte = static_cast<unsigned char>(head[i]);
        // Each byte becomes a space and two hex digits, high half first: 77 is 4 * 16 + 13 and
        // gives " 4D". The unsigned cast above keeps the shift from yielding a negative index.
        problem += {' ', digits[byte >> 4], digits[byte & 0x0F]};
    }
    return problem;
}

// Checks position, storage and size before it unpacks anything, then the text and its fields. Its
// messages carry neither file name nor full stop; the overload for a path adds both.
std::optional<ManifestFields> read(const ZipReader& zip, std::string& problem)
{
    const std::optional<std::size_t> index = zip.find(memberName);
    if (!index) {
        problem = "it has no MANIFEST, which every MDL archive has";
        return std::nullopt;
    }
    const std::vector<ZipMember>& members = zip.members();
    const ZipMember& member = members[*index];
    // First in the directory and in the file.
    const auto firstInFile =
        std::min_element(members.begin(), members.end(),
                         [](const ZipMember& a, const ZipMember& b) { return a.localHeader < b.localHeader; });
    // The directory order can differ from the order of the data in the file, so both are tested.
    // The message names the directory's first member if that is the wrong one, otherwise the
    // member whose data comes first.
    if (*index != 0 || firstInFile->localHeader < member.localHeader) {
        const ZipMember& first = *index != 0 ? members.front() : *firstInFile;
        problem = "its first member is '" + first.name + "', not its MANIFEST, which an archive's first member must be";
        return std::nullopt;
    }
    if (member.localHeader > headerBlockBytes) {
        problem = "its MANIFEST starts " + std::to_string(member.localHeader) +
                  " bytes into its ZIP, where an archive's first member starts at most " +
                  std::to_string(headerBlockBytes) + " bytes (a header block) after the marker";
        return std::nullopt;
    }
    // Method 0 is the ZIP format's code for stored data.
    if (member.method != 0) {
        problem = "its MANIFEST is compressed, where an archive's manifest is stored without compression";
        return std::nullopt;
    }
    // Checked on the recorded size before the read, so an oversized manifest is refused without
    // loading it.
    if (member.size > maxBytes) {
        problem = "its MANIFEST is larger than 1 MiB";
        return std::nullopt;
    }
    std::string text;
    if (!zip.read(*index, text)) {
        problem = "its MANIFEST is damaged";
        return std::nullopt;
    }
    std::string line;
    std::optional<ManifestFields> fields = parse(text, line);
    if (!fields) {
        problem = "MANIFEST " + line;
        return std::nullopt;
    }
    if (std::optional<std::string> rule = fieldsProblem(*fields)) {
        problem = *rule;
        return std::nullopt;
    }
    return fields;
}

std::optional<ManifestFields> read(const std::string& archive, std::string& problem)
{
    ZipReader reader;
    // Opening comes first, so a missing or broken file is reported as unreadable with the reader's
    // own reason, and only a file that opens as a ZIP is judged by its marker.
    if (std::string error; !reader.open(archive, error, mdle::zipStart(archive))) {
        problem = "'" + archive + "' is not a readable MDL archive: " + error + ".";
        return std::nullopt;
    }
    if (mdle::markerOf(archive) != mdle::Marker::Archive) {
        problem = "'" + archive + "' is not an MDL archive: " + markerProblem(archive) + ".";
        return std::nullopt;
    }
    std::optional<ManifestFields> fields = read(reader, problem);
    if (!fields)
        problem = "'" + archive + "': " + problem + ".";
    return fields;
}

} // namespace manifest

} // namespace mdlrt
