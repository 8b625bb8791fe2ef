#pragma once

// The assembly description: the XML text that states what a compiled assembly exposes (graphs,
// inputs and outputs with uids, types, defaults and GUI hints, presets, metadata packets), and
// the files that travel beside it.

#include "cooker/writers/ExternalFile.h"
#include "data/object/SecuredObject.h"

#include <cstdint>
#include <ostream>

namespace Zelk::QLMData::Content {
struct Package;
}

namespace Zelk::Cooker {
class CookContext;
}

namespace Zelk::Cooker::Detail {

struct GraphStruct;

// Writes the description of the cooked graph `root` for the assembly with content id
// `asmuid` and returns its external files in order: graph icons (as graphs are written),
// metadata resources (as packets are written), "metadata.json" of `package` last. Adds the
// bound output uids to the nodes' `boundOutputs`; writing again gives the same text.
ExternalFiles writeDescription(std::ostream& out, const GraphStruct& root, CookContext& context,
                               const Data::DataPointerBox<QLMData::Content::Package>& package, std::uint32_t asmuid,
                               std::uint32_t cookerBuild);

} // namespace Zelk::Cooker::Detail
