#pragma once
// The settings, services and diagnostics of one cook, which the caller keeps for the cooker's life.

#include "cooker/Errors.h"
#include "package/nodes/BaseParameters.h"

#include <QSharedPointer>

#include <boost/signals2/trackable.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Zelk::QLMDataControl {
class DataDescAccessor;
}
namespace Zelk::Font {
class FontDatabase;
}
namespace Zelk::ColorManagement {
class ColorManagementEngine;
}

namespace Zelk::Cooker {

// The settings and services of one cook, and the diagnostics it collects. The caller
// creates it on the stack before the cooker and keeps it for the cooker's whole life.
class CookContext : public boost::signals2::trackable
{
public:
    // Bits of the options word that the cooker tests.
    enum Option : int {
        OptionCacheNodeValues = 0x1,
        OptionExposeInputNodes = 0x2,
        OptionEmbedIcons = 0x20,
        OptionDeterministic = 0x40,
        // Bitmaps whose PNG file decodes to the node's pixels as they stand carry the file
        // (assembly version 10), which the engine decodes where it reads the pixels.
        OptionCarryPngFiles = 0x80,
    };

    CookContext(int mode, QLMDataControl::DataDescAccessor* dataDescriptions,
                const QSharedPointer<Font::FontDatabase>& fontDatabase);
    CookContext(const CookContext&) = delete;
    CookContext& operator=(const CookContext&) = delete;
    virtual ~CookContext();

    bool hasOption(Option option) const { return (mode & option) != 0; }

    // log2 of width and height; a negative value makes both 8.
    void setOutputSize(int widthLog2, int heightLog2);
    int outputWidthLog2() const { return outputSize[0]; }
    int outputHeightLog2() const { return outputSize[1]; }

    // Fired by the cooker's callers when the settings change; cut when the context dies.
    boost::signals2::connection connectChanged(std::function<void()> listener);
    void notifyChanged();

    QLMDataControl::DataDescAccessor* dataDescriptions;
    int mode;
    Errors errors;
    // The largest allowed log2 of an output side.
    int sizeLimit = QLMData::Desc::LargestOutputSizeLog2;
    // Graph parameters bound to the built-in inputs "$<identifier>" instead of baked in.
    std::set<std::string> exposedParameters;
    // The cooked graph's inputs whose defaults became constants of the graph when it was cooked
    // (a choice such as a blending mode), by uid: the identifier and the parameters they fixed.
    // A value an instance gives such an input at render time reaches none of them.
    std::map<std::uint32_t, std::pair<std::string, std::set<std::string>>> cookTimeInputs;
    QSharedPointer<Font::FontDatabase> fontDatabase;
    // Null: no colour engine is registered in this program.
    std::shared_ptr<ColorManagement::ColorManagementEngine> colorEngine;
    int uvTile[2] = {0, 0};

private:
    struct Signal;

    std::unique_ptr<Signal> m_changed;
    int outputSize[2] = {8, 8};
};

} // namespace Zelk::Cooker
