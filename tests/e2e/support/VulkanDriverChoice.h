#pragma once
// Points the Vulkan loader of the programs a test starts at one driver file for a while.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "tests/support/Lavapipe.h"

namespace VornikTest {

// Points the Vulkan loader of the programs started meanwhile at one driver file (the test
// entry points it at none); restores the previous choice.
class VulkanDriverChoice
{
public:
    explicit VulkanDriverChoice(const QString& driverFile)
    {
        for (const char* variable : VornikTest::vulkanDriverVariables) {
            const char* value = std::getenv(variable);
            previous.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
            ::setenv(variable, driverFile.toLocal8Bit().constData(), 1);
        }
    }
    ~VulkanDriverChoice()
    {
        for (const auto& [variable, value] : previous) {
            if (value)
                ::setenv(variable, value->c_str(), 1);
            else
                ::unsetenv(variable);
        }
    }
    VulkanDriverChoice(const VulkanDriverChoice&) = delete;
    VulkanDriverChoice& operator=(const VulkanDriverChoice&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> previous;
};

} // namespace VornikTest
