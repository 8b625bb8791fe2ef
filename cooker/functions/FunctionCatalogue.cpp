/*
 * Translates between function codes and descriptions in the shared library. The range check
 * precedes the enum cast, so a negative or too large code never reaches the library.
 */
#include "cooker/functions/FunctionCatalogue.h"

#include "package/nodes/DataDescAccessor.h"

namespace Zelk::Cooker::Detail {

const QLMData::Desc::Function* functionByCode(int code)
{
    if (code < 0 || code > QLMData::Desc::FUNCTION_PASSTHROUGH)
        return nullptr;
    const auto& functions = QLMDataControl::DataDescAccessor::instance()->getFunctions();
    return functions.getFunction(static_cast<QLMData::Desc::FunctionsEnum>(code)).get();
}

int functionCodeOf(const QLMData::Desc::Function* function)
{
    return function ? function->typeId : -1;
}

} // namespace Zelk::Cooker::Detail
