#pragma once
// Module types and type descriptions made from MDL types.

#include "module/Type.h"

#include <memory>

namespace Zelk::IRay {
class MDLTypeBase;
class MDLTypeEnum;
class MDLTypeStruct;
} // namespace Zelk::IRay

// Module types of MDL types. They live beside the MDL wrapper because the module system
// sits above it and must not know MDL types.
namespace Zelk::Module {

// The empty type for an empty pointer and for every MDL type without a module counterpart
// (aliases, arrays, calls, references, unusual vector or colour sizes). Enum, struct and
// matrix types get new descriptions on every call.
Type typeFromMDL(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type);

// New descriptions of the MDL type; empty for an empty pointer.
std::shared_ptr<EnumDesc> enumDescFromMDL(const std::shared_ptr<Zelk::IRay::MDLTypeEnum>& type);
std::shared_ptr<StructDesc> structDescFromMDL(const std::shared_ptr<Zelk::IRay::MDLTypeStruct>& type);

} // namespace Zelk::Module
