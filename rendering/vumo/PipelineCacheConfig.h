#pragma once
// The engine's pipeline and shader caches on disk.

#include "krx/vulkan/pipelines/PipelineCache.h"

#include <QDir>

#include <cstdint>
#include <optional>
#include <string>

namespace Zelk::VumoUtils {

// The engine's pipeline and shader caches on disk. The record points into the configuration's
// own strings, so a copy is rebuilt from copied strings and never shares the source's.
class PipelineCacheConfig
{
public:
    PipelineCacheConfig(std::string directory, std::string applicationName, std::string shaderCachePath);
    PipelineCacheConfig(const PipelineCacheConfig& other);
    PipelineCacheConfig& operator=(const PipelineCacheConfig&) = delete;

    const std::string& directory() const { return m_directory; }
    const std::string& applicationName() const { return m_applicationName; }
    const std::string& shaderCachePath() const { return m_shaderCachePath; }
    const KRXPipelineCacheConfig& record() const { return m_record; }

private:
    std::string m_directory;
    std::string m_applicationName;
    std::string m_shaderCachePath;
    KRXPipelineCacheConfig m_record;
};

// No directory: logs "Pipeline and shader cache disabled.". A directory that cannot be created:
// logs one warning naming it. Otherwise the configuration of that directory (made if missing).
[[nodiscard]] std::optional<PipelineCacheConfig> makePipelineCacheConfig(const std::optional<QDir>& directory);

} // namespace Zelk::VumoUtils
