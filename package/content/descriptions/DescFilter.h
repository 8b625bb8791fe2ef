#pragma once
// The kinds of atomic filter nodes and the records of their descriptions.

#include "package/content/descriptions/DescParameter.h"

#include <QString>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {

// The kinds of atomic filter nodes. COMPINSTANCE has no built-in description: instance
// controllers make one per graph instance node.
enum FiltersEnum : int {
    GRADIENT = 0,
    BLEND = 1,
    TRANSFORMATION = 2,
    GRAYSCALECONVERSION = 3,
    SHUFFLE = 4,
    FXMAPS = 5,
    SVG = 6,
    UNIFORM = 7,
    WARP = 8,
    EMBOSS = 9,
    MOTIONBLUR = 10,
    BLUR = 11,
    DIRMOTIONBLUR = 12,
    DIRECTIONALWARP = 13,
    SHARPEN = 14,
    HSL = 15,
    LEVELS = 16,
    BITMAP = 17,
    TEXT = 18,
    NORMAL = 19,
    COMPINSTANCE = 20,
    DYNGRADIENT = 21,
    PIXELPROCESSOR = 22,
    DISTANCE = 23,
    CURVE = 24,
    VALUEPROCESSOR = 25,
    PASSTHROUGH = 26,
};

// One output of a node kind: the seven texts of an attributes block, the type, the uid of
// the node's output and its identifier. Instance nodes fill one per exposed graph output.
struct FilterOutput
{
    std::string category;
    std::string label;
    std::string author;
    std::string authorUrl;
    std::string tags;
    std::string description;
    std::string userTags;
    unsigned int type = 0;
    unsigned int uid = 0;
    std::string identifier;
};

// The description of an atomic filter node.
class Filter
{
public:
    // Bits of flags.
    enum Flags : unsigned int {
        NotInsertable = 0x80000, // left out of the atomic nodes offered for insertion
        Hidden = 0x200000,       // left out of the library's listed view
    };

    Filter() = default;
    Filter(std::string identifier, int id, unsigned int outputTypes, unsigned int flags, std::string label,
           std::string shortLabel, std::string description);

    std::string identifier;
    int typeId = 0; // the FiltersEnum value of the kind
    unsigned int outputTypes = 0; // bits of Desc::Type codes
    std::string label;
    std::string helpText; // the kind's description
    unsigned int flags = 0;
    std::string shortLabel; // a three-letter abbreviation of the label
    std::map<std::string, QString> guiProperties;
    // Empty for the built-in kinds (their single output is implicit).
    std::list<FilterOutput> outputs;

    // Shares ownership of the set.
    void addParametersSet(std::shared_ptr<ParametersSet> set);
    // The first set with exactly this name; empty when none.
    std::shared_ptr<ParametersSet> getParametersSet(const std::string& name) const;
    // The set named "__main__"; empty when none.
    std::shared_ptr<ParametersSet> getMainParametersSet() const;
    // Whether any set has a distinguished parameter.
    bool anyParametersSetLinked() const;
    const std::vector<std::shared_ptr<ParametersSet>>& parametersSets() const { return m_parametersSets; }

private:
    std::vector<std::shared_ptr<ParametersSet>> m_parametersSets;
};

} // namespace Zelk::QLMData::Desc
