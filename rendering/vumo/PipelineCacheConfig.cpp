/*
 * Builds the record that names the engine's disk caches, together with the strings its pointers
 * refer to. The factory creates the directory, then constructs the configuration from absolute
 * paths. Storing the result in the returned optional runs the copy constructor, which points the
 * new record at the new strings.
 */
#include "rendering/vumo/PipelineCacheConfig.h"

#include "core/log/Log.h"

namespace Zelk::VumoUtils {

namespace {
const Core::Log::ChannelLogger cacheLogger("Internal");
}

PipelineCacheConfig::PipelineCacheConfig(std::string directory, std::string applicationName,
                                         std::string shaderCachePath)
    : m_directory(std::move(directory))
    , m_applicationName(std::move(applicationName))
    , m_shaderCachePath(std::move(shaderCachePath))
{
    m_record.reserved = 0;
    // Taken from the members, because the parameters have already been moved from at this point.
    m_record.name = m_applicationName.c_str();
    m_record.directory = m_directory.c_str();
    m_record.writeBack = 1;
}

PipelineCacheConfig::PipelineCacheConfig(const PipelineCacheConfig& other)
    : PipelineCacheConfig(other.m_directory, other.m_applicationName, other.m_shaderCachePath)
{
}

std::optional<PipelineCacheConfig> makePipelineCacheConfig(const std::optional<QDir>& directory)
{
    if (!directory) {
        cacheLogger.info(QStringLiteral("Pipeline and shader cache disabled."));
        return std::nullopt;
    }
    // mkpath(".") creates the directory itself with any missing parents, and also succeeds when it
    // already exists.
    if (!directory->mkpath(QStringLiteral("."))) {
        cacheLogger.warning(QStringLiteral("Failed to create cache directory: \"%1\".").arg(directory->absolutePath()));
        return std::nullopt;
    }
    return PipelineCacheConfig(directory->absolutePath().toStdString(), "atelion",
                               directory->absoluteFilePath(QStringLiteral("shader_cache")).toStdString());
}

} // namespace Zelk::VumoUtils
