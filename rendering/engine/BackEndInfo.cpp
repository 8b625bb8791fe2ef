#include "rendering/engine/BackEndInfo.h"

#include "rendering/engine/EnginePlatforms.h"

#include <QFileInfo>
#include <QObject>

#include <tuple>

namespace Dyx::Engine::DynLoad {

namespace {

// An identifier never resolves to a back end older than this.
constexpr uint32_t minimumMajor = 8;
constexpr uint32_t minimumMinor = 4;
constexpr uint32_t minimumPatch = 3;

} // namespace

bool BackEndInfo::isCompatible() const
{
    return version.apiVersion >= QUELM_MIN_API_VERSION && isKnownEnginePlatform(version.engineId, version.platformLevel);
}

bool BackEndInfo::isOlderThan(const BackEndInfo& other) const
{
    return std::tie(version.major, version.minor, version.patch) <
           std::tie(other.version.major, other.version.minor, other.version.patch);
}

bool BackEndInfo::isRecentEnough() const
{
    BackEndInfo minimum;
    minimum.version.major = minimumMajor;
    minimum.version.minor = minimumMinor;
    minimum.version.patch = minimumPatch;
    return !isOlderThan(minimum);
}

QString BackEndInfo::versionText() const
{
    QString text = QStringLiteral("%2.%3.%4")
                       .arg(QString::number(version.major), QString::number(version.minor),
                            QString::number(version.patch));
    const QString suffix = QString::fromUtf8(version.suffix);
    if (!suffix.isEmpty())
        text += QStringLiteral("-%1").arg(suffix);
    return text;
}

QString BackEndInfo::kindDescription() const
{
    switch (version.engineId) {
    case QuelmEngineID_VulkanInternalArm64:
    case QuelmEngineID_VulkanX64:
    case QuelmEngineID_VulkanArm64:
    case QuelmEngineID_VulkanInternalX64:
        return QObject::tr("Engine based on Vulkan");
    case QuelmEngineID_MetalX64:
    case QuelmEngineID_MetalArm64:
    case QuelmEngineID_MetalInternalX64:
    case QuelmEngineID_MetalInternalArm64:
        return QObject::tr("Engine based on Metal");
    case QuelmEngineID_D3D11Arm64:
    case QuelmEngineID_D3D11X64:
        return QObject::tr("Engine based on Direct3D 11");
    case QuelmEngineID_OpenGL3X64:
    case QuelmEngineID_OpenGL3Arm64:
        return QObject::tr("Engine based on OpenGL 3");
    case QuelmEngineID_Sse2Cpu:
        return QObject::tr("Software Engine with SSE2 optimizations");
    case QuelmEngineID_NeonDesktop:
    case QuelmEngineID_NeonMobile:
        return QObject::tr("Software Engine with NEON optimizations for Apple's ARM based processor (M1, M2, M3, ...)");
    default:
        return QString();
    }
}

QString BackEndInfo::hexCodeText() const
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(version.hexCode, 8, 16, QLatin1Char('0')).toUpper();
}

QString BackEndInfo::engineName() const
{
    return QString::fromUtf8(version.name);
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace Dyx::Engine::DynLoad
