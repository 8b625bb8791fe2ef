#pragma once
// Conversion of content values and resources into the cooker's constant parameter values.

#include "cooker/structures/ParamValue.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Zelk::Data {
class BaseObject;
class ContainerUnionBase;
}
namespace Zelk::QLMData::Content {
struct Resource;
}
namespace Zelk::QLMData::Desc {
struct DescParameter;
}
namespace Zelk::Cooker {
class Errors;
}

namespace Zelk::Cooker::Detail {

struct ParamStruct;

// Stores the constant held by a content value union (a parameter value or a default value)
// into value and returns its type code: 0x4000 string, 4 boolean (0 or 1), 16 integer (also
// a one-component integer vector), 32/64/128 the integer vectors, 256 float (also a
// one-component float vector), 512/1024/2048 the float vectors. Anything else stores
// nothing, logs "Parameter: Unknown parameter type" and gives 0.
std::uint32_t convertConstantValue(const Data::ContainerUnionBase& source, ParamValue& value);

// The one ResourceStruct of a resource for the whole cook.
using ResourceLoader = std::function<std::shared_ptr<ResourceStruct>(const Data::BaseObject* root,
                                                                     QLMData::Content::Resource& resource)>;

// Fills target from a constant of the package. A text of a Path parameter, or of a
// parameter flagged as a possible resource URL that starts with "pkg://", is resolved
// against root: a resource becomes type 2 with its shared ResourceStruct; anything else
// adds "Invalid Url" (level 1 when the description allows it, else 2) and leaves target
// as it was. Other texts are strings (0x4000), other constants go through
// convertConstantValue. True when a value was stored.
bool loadConstantValue(const Data::BaseObject* root, const Data::ContainerUnionBase& source, ParamStruct& target,
                       const QLMData::Desc::DescParameter* desc, Errors& errors, const ResourceLoader& loadResource);

} // namespace Zelk::Cooker::Detail
