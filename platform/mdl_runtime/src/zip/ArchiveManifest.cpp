#include "platform/mdl_runtime/src/zip/ArchiveManifest.h"

#include "platform/mdl_runtime/src/zip/MdleFormat.h"
#include "platform/mdl_runtime/src/zip/ZipReader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace mdlrt {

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
    for (std::size_t start = 0; start < text.size();) {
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
    return !parts.empty() && std::all_of(parts.begin(), parts.end(), isIdentifier) && key.back() != '.';
}

std::string format(const ManifestFields& fields)
{
    std::string text;
    for (const auto& [key, value] : fields) {
        text += key + " = \"";
        for (unsigned char c : value) {
            switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\t': text += "\\t"; break;
            case '\r': text += "\\r"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    text += escape;
                } else {
                    text += static_cast<char>(c);
                }
            }
        }
        text += "\"\n";
    }
    return text;
}

bool parse(const std::string& text, ManifestFields& fields, std::string* problem)
{
    std::size_t number = 0;
    const auto refuse = [&](const std::string& what) {
        if (problem)
            *problem = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    for (std::string& line : splitParts(text, '\n')) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return refuse("no '=' between key and value");
        std::string key = line.substr(0, equals);
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        if (!isKey(key))
            return refuse("'" + key + "' is not a key");
        std::size_t i = line.find_first_not_of(" \t", equals + 1);
        if (i == std::string::npos || line[i] != '"')
            return refuse("the value of '" + key + "' is not quoted");
        std::string value;
        bool closed = false;
        for (++i; i < line.size() && !closed; ++i) {
            const char c = line[i];
            if (c == '"') {
                closed = true;
            } else if (c != '\\') {
                value += c;
            } else if (++i < line.size()) {
                switch (line[i]) {
                case 'n': value += '\n'; break;
                case 't': value += '\t'; break;
                case 'r': value += '\r'; break;
                case 'u': {
                    const std::string digits = line.substr(i + 1, 4);
                    const bool hex = digits.size() == 4 && i + 4 < line.size()
                                     && std::all_of(digits.begin(), digits.end(), [](char d) {
                                            return std::isxdigit(static_cast<unsigned char>(d));
                                        });
                    // We only write control characters this way.
                    if (!hex || std::stoul(digits, nullptr, 16) >= 0x80)
                        return refuse("bad escape '\\u" + digits + "' in the value of '" + key
                                      + "' (four hexadecimal digits of a code below 0080 expected)");
                    value += static_cast<char>(std::stoul(digits, nullptr, 16));
                    i += 4;
                    break;
                }
                default: value += line[i];
                }
            } else {
                return refuse("the value of '" + key + "' ends in a lone '\\'");
            }
        }
        if (!closed)
            return refuse("the value of '" + key + "' has no closing quote");
        if (line.find_first_not_of(" \t", i) != std::string::npos)
            return refuse("text after the value of '" + key + "'");
        fields.emplace_back(key, value);
    }
    return true;
}

std::optional<ManifestFields> read(const std::string& archive, std::string& problem)
{
    ZipReader reader;
    // The ZIP of a file with the archive marker starts after it.
    if (std::string error; !reader.open(archive, error, mdle::zipStart(archive))) {
        problem = "'" + archive + "' is not a readable MDL archive: " + error + ".";
        return std::nullopt;
    }
    const std::optional<std::size_t> index = reader.find(memberName);
    if (!index) {
        problem = "'" + archive + "' is not an MDL archive (no MANIFEST).";
        return std::nullopt;
    }
    if (reader.members()[*index].size > maxBytes) {
        problem = "'" + archive + "': its MANIFEST is larger than 1 MiB.";
        return std::nullopt;
    }
    std::string text;
    if (!reader.read(*index, text)) {
        problem = "'" + archive + "': its MANIFEST is damaged.";
        return std::nullopt;
    }
    ManifestFields fields;
    if (std::string line; !parse(text, fields, &line)) {
        problem = "'" + archive + "': MANIFEST " + line + ".";
        return std::nullopt;
    }
    return fields;
}

} // namespace manifest

} // namespace mdlrt
