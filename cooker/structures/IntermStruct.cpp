#include "cooker/structures/IntermStruct.h"

namespace Zelk::Cooker::Detail {

IntermStruct::~IntermStruct() = default;

} // namespace Zelk::Cooker::Detail
