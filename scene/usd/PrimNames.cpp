/*
 * Takes names from paths, and splits and joins names with trailing numbers.
 */
#include "scene/usd/PrimNames.h"

#include <charconv>

namespace Zelk::SceneGraph {

SdfPath appendPathName(const SdfPath& parent, const SdfPath& path)
{
    return parent.AppendChild(path.GetNameToken());
}

QString getNameAsQString(const SdfPath& path)
{
    return QString::fromStdString(path.GetName());
}

std::pair<std::string, int> splitTrailingNumber(std::string_view name)
{
    const std::size_t last = name.find_last_not_of("0123456789");
    // A name of digits alone has an empty base: "123" gives ("", 123).
    const std::size_t k = last == std::string_view::npos ? 0 : last + 1;
    if (k == name.size())
        return {std::string(name), -1};
    int value = 0;
    const auto [end, error] = std::from_chars(name.data() + k, name.data() + name.size(), value);
    if (error != std::errc() || end != name.data() + name.size())
        return {std::string(name), -1};
    // Leading zeros are not kept, so splitting "mesh007" and joining the parts with appendNumber
    // gives "mesh7".
    return {std::string(name.substr(0, k)), value};
}

std::string appendNumber(std::string base, int number)
{
    return base + std::to_string(number);
}

} // namespace Zelk::SceneGraph
