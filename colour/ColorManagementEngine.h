#pragma once
// The colour management engine interface: its transforms, colour spaces and message logger.

#include "colour/ColorSpaceTransform.h"
#include "colour/DisplayTransform.h"
#include "colour/ThumbnailTransform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace Zelk::ColorManagement {

// Where an engine sends its messages.
class ColorManagementLogger
{
public:
    virtual ~ColorManagementLogger() = default;
    virtual void logInfo(const std::string& message) = 0;
    virtual void logError(const std::string& message) = 0;
    virtual void logWarning(const std::string& message) = 0;
};

// The single point of contact with a colour-management engine: it names the colour spaces,
// displays and views of a configuration and makes transforms between them. The system holds
// no concrete engine; a host offers one through IColorManagementEngineProvider. The virtual
// table keeps its order, entries no caller of this system uses included (reserved*).
class ColorManagementEngine
{
public:
    explicit ColorManagementEngine(std::shared_ptr<ColorManagementLogger> logger);
    virtual ~ColorManagementEngine();

    virtual const std::string& getConfigurationName() const = 0;
    virtual const std::vector<std::string>& getColorSpaces() const = 0;
    virtual int getWorkingColorSpaceIndex() const = 0;
    virtual int reservedQuery1() const = 0;
    virtual int reservedQuery2() const = 0;
    virtual const std::string& getICCProfileTargetColorSpace() const = 0;
    virtual int getPassThroughColorSpaceIndex() const = 0;
    virtual bool reservedFlag() const;
    virtual std::string reservedText() const;
    virtual const std::vector<std::string>& getDisplays() const = 0;
    virtual int getDefaultDisplayIndex() const = 0;
    virtual const std::vector<std::string>& getViews(const std::string& display) const = 0;
    virtual int getDefaultViewIndex(const std::string& display) const = 0;
    virtual int reservedQuery3() const = 0;
    virtual bool supportsICCProfiles() const = 0;
    virtual bool supportsICCProfileExport() const = 0;
    virtual bool supportsReservedObject() const = 0;
    virtual void loadConfiguration(const std::string& configuration) = 0;
    virtual std::shared_ptr<const ColorSpaceTransform> createTransformImpl(const std::string& source,
                                                                           const std::string& destination) const = 0;
    // Called with a non-null profile and a non-zero count only.
    virtual std::shared_ptr<const ColorSpaceTransform>
    createTransformFromICCProfileImpl(const uint8_t* profile, uint32_t count, const std::string& destination) const = 0;
    virtual std::shared_ptr<const ColorSpaceTransform> createDisplayViewTransform(const std::string& display,
                                                                                  const std::string& view) const = 0;
    // Four conversions an engine answers from two names (the fourth with a flag) to a text. No
    // part of this system calls them: they are entries of the virtual table alone, held in
    // their places (three here, one after getICCProfileImpl) so that an engine a host builds
    // against this table finds every later entry where it put it. An engine answers them as it
    // likes (the test engines: empty texts); removing or moving one moves the entries after it.
    virtual std::string reservedConversion1Impl(const std::string& first, const std::string& second) const = 0;
    virtual std::string reservedConversion2Impl(const std::string& first, const std::string& second) const = 0;
    virtual std::string reservedConversion3Impl(const std::string& first, const std::string& second) const = 0;
    virtual bool isValidICCProfileImpl(const uint8_t* profile, uint32_t count) const = 0;
    virtual std::string getICCProfileDescriptionImpl(const uint8_t* profile, uint32_t count) const = 0;
    // Writes the profile into the (cleared) vector.
    virtual bool getICCProfileImpl(const std::string& identifier, std::vector<uint8_t>& profile) const = 0;
    // The fourth of the reserved conversions above.
    virtual std::string reservedConversion4Impl(const std::string& first, const std::string& second,
                                                bool flag) const = 0;
    virtual std::shared_ptr<void> reservedObjectImpl() const = 0;

    // The pseudo colour space "[use_embedded_profile]": take the image's own ICC profile.
    static const std::string& useEmbeddedProfileName();

    bool isColorSpaceSupported(const std::string& name) const;
    const std::string& getWorkingColorSpace() const;
    const std::string& getPassThroughColorSpace() const;
    const std::string& getDefaultDisplay() const;
    const std::string& getDefaultView(const std::string& display) const;
    // The shared no-op transform for equal names or the pass-through space on either side.
    std::shared_ptr<const ColorSpaceTransform> createTransform(const std::string& source,
                                                               const std::string& destination) const;
    // To the working space; the no-op transform without a profile or without ICC support.
    std::shared_ptr<const ColorSpaceTransform> createTransformFromICCProfile(const uint8_t* profile,
                                                                             uint32_t count) const;
    std::shared_ptr<const ColorSpaceTransform> createTransformFromICCProfileToTarget(const uint8_t* profile,
                                                                                     uint32_t count) const;
    std::shared_ptr<DisplayTransform> createDisplayTransform(const std::string& display,
                                                             const std::string& view) const;
    bool isValidICCProfile(const uint8_t* profile, uint32_t count) const;
    std::string getICCProfileDescription(const uint8_t* profile, uint32_t count) const;
    // False with a warning to the logger when the engine has neither ICC capability.
    bool getICCProfile(const std::string& identifier, std::vector<uint8_t>& profile) const;
    std::shared_ptr<const ThumbnailTransform> getThumbnailTransform() const;
    std::shared_ptr<void> reservedObject() const;

    // Loads the configuration, adds its colour-space names to those known (names accumulate
    // over calls) and replaces the preview table with that of the default display and view.
    void initialize(const std::string& configuration);

private:
    std::shared_ptr<ColorManagementLogger> m_logger;
    std::shared_ptr<const ThumbnailTransform> m_thumbnailTransform;
    std::unordered_set<std::string> m_colorSpaceNames;
};

} // namespace Zelk::ColorManagement
