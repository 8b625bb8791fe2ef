/*
 * Puts checks and fallbacks in front of the virtual entries that a concrete engine fills in.
 * Requests by name or ICC profile are tested first, and only those that pass reach the matching
 * Impl entry; the rest get the shared no-op transform, false or an empty text. Working,
 * pass-through and default names come from an index that the engine reports into its own list.
 * initialize fills the set of known names and the preview transform, so isColorSpaceSupported and
 * getThumbnailTransform depend on it having run.
 */
#include "colour/ColorManagementEngine.h"

namespace Zelk::ColorManagement {

ColorManagementEngine::ColorManagementEngine(std::shared_ptr<ColorManagementLogger> logger)
    : m_logger(std::move(logger))
{
}

ColorManagementEngine::~ColorManagementEngine() = default;

bool ColorManagementEngine::reservedFlag() const
{
    return false;
}

std::string ColorManagementEngine::reservedText() const
{
    return {};
}

const std::string& ColorManagementEngine::useEmbeddedProfileName()
{
    static const std::string name("[use_embedded_profile]");
    return name;
}

// Before initialize the set is empty, so only the embedded-profile name can pass, and only with
// ICC support.
bool ColorManagementEngine::isColorSpaceSupported(const std::string& name) const
{
    if (supportsICCProfiles() && name == useEmbeddedProfileName())
        return true;
    return m_colorSpaceNames.count(name) != 0;
}

// An index outside the engine's own list is the engine's fault: at() reports it.
const std::string& ColorManagementEngine::getWorkingColorSpace() const
{
    // A negative index is caught too: -1 becomes the largest size_t, so at() throws
    // std::out_of_range.
    return getColorSpaces().at(size_t(getWorkingColorSpaceIndex()));
}

const std::string& ColorManagementEngine::getPassThroughColorSpace() const
{
    return getColorSpaces().at(size_t(getPassThroughColorSpaceIndex()));
}

const std::string& ColorManagementEngine::getDefaultDisplay() const
{
    return getDisplays().at(size_t(getDefaultDisplayIndex()));
}

const std::string& ColorManagementEngine::getDefaultView(const std::string& display) const
{
    return getViews(display).at(size_t(getDefaultViewIndex(display)));
}

std::shared_ptr<const ColorSpaceTransform> ColorManagementEngine::createTransform(const std::string& source,
                                                                                  const std::string& destination) const
{
    // Names are not checked against the known set: two equal unknown names give the no-op, two
    // different ones go on to the engine. The pass-through index is looked up only when the names
    // differ.
    if (source == destination || source == getPassThroughColorSpace() || destination == getPassThroughColorSpace())
        return makeNoOpTransform();
    return createTransformImpl(source, destination);
}

std::shared_ptr<const ColorSpaceTransform> ColorManagementEngine::createTransformFromICCProfile(const uint8_t* profile,
                                                                                                uint32_t count) const
{
    if (!profile || count == 0 || !supportsICCProfiles())
        return makeNoOpTransform();
    return createTransformFromICCProfileImpl(profile, count, getWorkingColorSpace());
}

std::shared_ptr<const ColorSpaceTransform>
ColorManagementEngine::createTransformFromICCProfileToTarget(const uint8_t* profile, uint32_t count) const
{
    if (!profile || count == 0 || !supportsICCProfiles())
        return makeNoOpTransform();
    // The destination is the engine's ICC target space, read directly as a name, so no index
    // lookup can throw here.
    return createTransformFromICCProfileImpl(profile, count, getICCProfileTargetColorSpace());
}

std::shared_ptr<DisplayTransform> ColorManagementEngine::createDisplayTransform(const std::string& display,
                                                                               const std::string& view) const
{
    return std::make_shared<DisplayTransform>(createDisplayViewTransform(display, view));
}

bool ColorManagementEngine::isValidICCProfile(const uint8_t* profile, uint32_t count) const
{
    if (!profile || count == 0 || !supportsICCProfiles())
        return false;
    return isValidICCProfileImpl(profile, count);
}

std::string ColorManagementEngine::getICCProfileDescription(const uint8_t* profile, uint32_t count) const
{
    if (!profile || count == 0 || !supportsICCProfiles())
        return {};
    return getICCProfileDescriptionImpl(profile, count);
}

bool ColorManagementEngine::getICCProfile(const std::string& identifier, std::vector<uint8_t>& profile) const
{
    // Either capability is enough. The vector is cleared only on this path; a refused call leaves
    // the caller's bytes as they were.
    if (supportsICCProfiles() || supportsICCProfileExport()) {
        profile.clear();
        return getICCProfileImpl(identifier, profile);
    }
    // The logger may be null; the refusal is then silent and false is the only sign of it.
    if (m_logger)
        m_logger->logWarning("Color Management Engine does not support ICC profiles");
    return false;
}

std::shared_ptr<const ThumbnailTransform> ColorManagementEngine::getThumbnailTransform() const
{
    // Null until initialize has succeeded once. A caller's pointer keeps the old preview alive
    // when a later initialize replaces it.
    return m_thumbnailTransform;
}

std::shared_ptr<void> ColorManagementEngine::reservedObject() const
{
    return supportsReservedObject() ? reservedObjectImpl() : nullptr;
}

void ColorManagementEngine::initialize(const std::string& configuration)
{
    // Loading comes first because the lists and default indices read below belong to the
    // configuration. If a default lookup throws, the new names are already in the set while the
    // previous preview stays.
    loadConfiguration(configuration);
    for (const std::string& name : getColorSpaces())
        m_colorSpaceNames.insert(name);
    const std::string& display = getDefaultDisplay();
    const auto transform = createDisplayViewTransform(display, getDefaultView(display));
    // An engine without a transform for its default view gets a table-less preview.
    m_thumbnailTransform = std::make_shared<const ThumbnailTransform>(transform ? *transform : *makeNoOpTransform());
}

} // namespace Zelk::ColorManagement
