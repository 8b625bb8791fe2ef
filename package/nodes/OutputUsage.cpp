/*
 * Holds two vocabularies, component sets and usage names, and maps a usage's index to its image
 * type and colour-space code. One constant table gives all three facts of a usage, and its row
 * number is the index shared by the name list, getType() and getUsageCode(). The name list can
 * grow past the table through addEntry(); the indices beyond it get COLOR and the code 55.
 */
#include "package/nodes/OutputUsage.h"

#include "package/content/descriptions/DescType.h"

#include <algorithm>
#include <array>

namespace Zelk::QLMData::Desc {

namespace {

constexpr std::array<const char*, 7> components = {"RGBA", "RGB", "RG", "R", "G", "B", "A"};

struct Usage
{
    const char* name;
    unsigned int type; // the image type of its channel
    int code;          // its code in the colour-space rule's enumeration
};

using namespace Type;
// The code has its own column because it does not follow the row: "ambient" is row 4 with code 5.
// Moving or inserting a row shifts the index of those after it, so new usages belong at the end.
constexpr Usage usages[] = {
    {"diffuse", COLOR, 0},
    {"baseColor", COLOR, 1},
    {"opacity", GRAYSCALE, 2},
    {"emissive", COLOR, 3},
    {"ambient", GRAYSCALE, 5},
    {"ambientOcclusion", GRAYSCALE, 6},
    {"mask", GRAYSCALE, 7},
    {"normal", COLOR, 8},
    {"bump", GRAYSCALE, 9},
    {"height", GRAYSCALE, 10},
    {"displacement", GRAYSCALE, 13},
    {"specular", COLOR, 14},
    {"specularLevel", GRAYSCALE, 15},
    {"specularColor", COLOR, 17},
    {"glossiness", GRAYSCALE, 18},
    {"roughness", GRAYSCALE, 19},
    {"anisotropyLevel", GRAYSCALE, 20},
    {"anisotropyAngle", GRAYSCALE, 21},
    {"transmissive", COLOR, 22},
    {"reflection", COLOR, 23},
    {"refraction", COLOR, 24},
    {"coatWeight", GRAYSCALE, 25},
    {"coatSpecularLevel", GRAYSCALE, 30},
    {"coatColor", COLOR, 27},
    {"coatRoughness", GRAYSCALE, 28},
    {"coatNormal", COLOR, 31},
    {"environment", COLOR, 32},
    {"IOR", GRAYSCALE, 33},
    {"scattering", GRAYSCALE, 38},
    {"scattering0", COLOR, 44},
    {"scattering1", COLOR, 45},
    {"scattering2", COLOR, 46},
    {"scattering3", COLOR, 47},
    {"any", 0, 48},
    {"metallic", GRAYSCALE, 49},
    {"panorama", COLOR, 32}, // shares the rule of "environment"
    {"physicalSize", COLOR, 54},
    {"emissiveIntensity", GRAYSCALE, 4},
    {"heightScale", GRAYSCALE, 11},
    {"heightLevel", GRAYSCALE, 12},
    {"specularEdgeColor", COLOR, 16},
    {"coatOpacity", GRAYSCALE, 26},
    {"coatIOR", GRAYSCALE, 29},
    {"dispersion", GRAYSCALE, 34},
    {"translucency", GRAYSCALE, 35},
    {"absorptionColor", COLOR, 36},
    {"absorptionDistance", GRAYSCALE, 37},
    {"scatteringColor", COLOR, 39},
    {"scatteringDistance", GRAYSCALE, 40},
    {"scatteringDistanceScale", COLOR, 41},
    {"scatteringRedShift", GRAYSCALE, 42},
    {"scatteringRayleigh", GRAYSCALE, 43},
    {"sheenOpacity", GRAYSCALE, 2}, // shares the rule of "opacity"
    {"sheenColor", COLOR, 51},
    {"sheenRoughness", GRAYSCALE, 52},
};
// Kept as an int so that the range tests compare it with a signed index.
constexpr int usageCount = static_cast<int>(std::size(usages));
constexpr int unknownUsageCode = 55;

} // namespace

const OutputComponents& OutputComponents::instance()
{
    // Made on the first call, and only once even when several threads arrive together.
    static const OutputComponents list;
    return list;
}

OutputComponents::OutputComponents()
    : m_entries(components.begin(), components.end())
{
}

OutputUsage& OutputUsage::instance()
{
    // Kept until the process ends: a QObject destroyed after the application would outlive Qt.
    static OutputUsage* list = new OutputUsage;
    return *list;
}

OutputUsage::OutputUsage()
{
    // Copied in table order, which makes entry k of the list the name of row k.
    for (const Usage& usage : usages)
        m_entries.emplace_back(usage.name);
}

bool OutputUsage::contains(const std::string& name) const
{
    return std::find(m_entries.begin(), m_entries.end(), name) != m_entries.end();
}

// Compares exactly, case included, and takes the first of repeated names.
bool OutputUsage::indexOf(const std::string& name, int& index) const
{
    const auto found = std::find(m_entries.begin(), m_entries.end(), name);
    if (found == m_entries.end())
        return false;
    index = static_cast<int>(found - m_entries.begin());
    return true;
}

void OutputUsage::addEntry(const std::string& name)
{
    // Appended before the signal, so a directly connected slot already finds the new entry in the
    // list. Growth can move the strings, so references from getEntry() or getDefault() must not be
    // kept across this call.
    m_entries.push_back(name);
    emit entryAdded(name);
}

unsigned int OutputUsage::getType(int index)
{
    // Negative indices are caught too, before the table is read. A 0 comes only from the row
    // "any", never from an index out of range.
    return index >= 0 && index < usageCount ? usages[index].type : static_cast<unsigned int>(COLOR);
}

int getUsageCode(int index)
{
    // For example, index 4 gives 5, while -1 or an index added at run time gives 55.
    return index >= 0 && index < usageCount ? usages[index].code : unknownUsageCode;
}

} // namespace Zelk::QLMData::Desc
