#pragma once
// The path of an asset as authored, and the path it resolved to.

#include <string>

namespace Zelk::UsdValues {

// The path of an asset as authored, and the path it resolved to (empty until resolved).
class SdfAssetPath
{
public:
    SdfAssetPath() = default;
    explicit SdfAssetPath(std::string path) : m_assetPath(std::move(path)) {}
    SdfAssetPath(std::string path, std::string resolvedPath)
        : m_assetPath(std::move(path)), m_resolvedPath(std::move(resolvedPath))
    {
    }

    const std::string& GetAssetPath() const { return m_assetPath; }
    const std::string& GetResolvedPath() const { return m_resolvedPath; }

    bool operator==(const SdfAssetPath& other) const
    {
        return m_assetPath == other.m_assetPath && m_resolvedPath == other.m_resolvedPath;
    }
    bool operator!=(const SdfAssetPath& other) const { return !(*this == other); }

private:
    std::string m_assetPath;
    std::string m_resolvedPath;
};

} // namespace Zelk::UsdValues
