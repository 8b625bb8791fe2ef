/*
 * Answers the base engine's queries from public fields that a test sets directly, and writes a
 * line to a shared log when a transform or a profile is requested. Transforms come back exactly as
 * the test stored them, so they are null until it assigns one. The working, pass-through and
 * default view indexes are positions in the lists, so a test that replaces a list must keep them
 * in step.
 */
#pragma once

// A small colour-management engine for tests: named colour spaces with a pass-through one,
// one display with views, switchable ICC capabilities, and a log of the implementation
// calls the engine's rules reach.

#include "colour/ColorManagementEngine.h"

#include <map>
#include <string>
#include <vector>

namespace VornikTest {

class TestColourEngine : public Zelk::ColorManagement::ColorManagementEngine
{
public:
    using Transform = std::shared_ptr<const Zelk::ColorManagement::ColorSpaceTransform>;

    // Without an argument the base class receives a null logger.
    explicit TestColourEngine(std::shared_ptr<Zelk::ColorManagement::ColorManagementLogger> logger = {})
        : ColorManagementEngine(std::move(logger))
    {
    }

    const std::string& getConfigurationName() const override { return configurationName; }
    const std::vector<std::string>& getColorSpaces() const override { return spaces; }
    int getWorkingColorSpaceIndex() const override { return working; }
    int reservedQuery1() const override { return 0; }
    int reservedQuery2() const override { return 0; }
    const std::string& getICCProfileTargetColorSpace() const override { return iccTarget; }
    int getPassThroughColorSpaceIndex() const override { return passThrough; }
    const std::vector<std::string>& getDisplays() const override { return displays; }
    int getDefaultDisplayIndex() const override { return 0; }
    // The display name is ignored: each display has the same views and the same default view.
    const std::vector<std::string>& getViews(const std::string&) const override { return views; }
    int getDefaultViewIndex(const std::string&) const override { return defaultView; }
    int reservedQuery3() const override { return 0; }
    bool supportsICCProfiles() const override { return icc; }
    bool supportsICCProfileExport() const override { return iccExport; }
    bool supportsReservedObject() const override { return false; }
    void loadConfiguration(const std::string& configuration) override
    {
        // The name changes even when the configuration is not in the map; the colour spaces then
        // stay as they were. The index fields are not touched, so an entry with fewer than three
        // spaces needs passThrough set as well.
        configurationName = configuration;
        if (const auto found = configurations.find(configuration); found != configurations.end())
            spaces = found->second;
    }
    Transform createTransformImpl(const std::string& source, const std::string& destination) const override
    {
        // A request from linear to sRGB is logged as "transform linear>sRGB".
        calls.push_back("transform " + source + ">" + destination);
        return transform;
    }
    Transform createTransformFromICCProfileImpl(const uint8_t*, uint32_t count,
                                                const std::string& destination) const override
    {
        // Logs the byte count, not the content: 128 bytes for sRGB give "icc 128>sRGB".
        calls.push_back("icc " + std::to_string(count) + ">" + destination);
        return transform;
    }
    Transform createDisplayViewTransform(const std::string& display, const std::string& view) const override
    {
        calls.push_back("display " + display + "/" + view);
        return displayTransform;
    }
    std::string reservedConversion1Impl(const std::string&, const std::string&) const override { return {}; }
    std::string reservedConversion2Impl(const std::string&, const std::string&) const override { return {}; }
    std::string reservedConversion3Impl(const std::string&, const std::string&) const override { return {}; }
    // Looks at the first byte only and ignores the size, so the profile must hold at least one
    // byte.
    bool isValidICCProfileImpl(const uint8_t* profile, uint32_t) const override { return profile[0] == 'G'; }
    std::string getICCProfileDescriptionImpl(const uint8_t*, uint32_t count) const override
    {
        return "profile of " + std::to_string(count) + " bytes";
    }
    bool getICCProfileImpl(const std::string& identifier, std::vector<uint8_t>& profile) const override
    {
        // Logged before the assignment below, so the entry shows the size of the vector as the
        // caller handed it over, such as "get sRGB 0" for an empty one.
        calls.push_back("get " + identifier + " " + std::to_string(profile.size()));
        // The made-up profile is the identifier's own characters, so "sRGB" gives four bytes and a
        // test can tell which one was asked for.
        profile.assign(identifier.begin(), identifier.end());
        return true;
    }
    std::string reservedConversion4Impl(const std::string&, const std::string&, bool) const override { return {}; }
    std::shared_ptr<void> reservedObjectImpl() const override { return {}; }

    std::string configurationName = "test";
    std::vector<std::string> spaces = {"linear", "sRGB", "raw"};
    std::map<std::string, std::vector<std::string>> configurations;
    int working = 0;
    int passThrough = 2;
    std::string iccTarget = "sRGB";
    std::vector<std::string> displays = {"monitor"};
    std::vector<std::string> views = {"standard", "film"};
    int defaultView = 0;
    bool icc = true;
    // Off by default, unlike icc, so a test of exporting must switch it on.
    bool iccExport = false;
    Transform transform;
    Transform displayTransform;
    // Mutable because the overridden methods that log are const. Entries stay in call order and
    // are not cleared here.
    mutable std::vector<std::string> calls;
};

} // namespace VornikTest
