#pragma once
// The default of a cooked input as a value of the engine input's type.

#include "cooker/structures/ParamValue.h"
#include "rendering/EngineInputValue.h"

#include <QSharedPointer>

struct QuelmInputDesc_;

namespace Dyx::DataRendering {

// The default of a cooked input as a value of the engine input's type: numbers are cast and
// padded with 0 (an integer default of a float input and the reverse included), texts pass as
// they are. Null for the types without a literal default (images, paths) and for a default
// that does not fit the type (a text for a number, a number for a text).
QSharedPointer<EngineInputValue> defaultInputValue(const QuelmInputDesc_& input,
                                                   const Zelk::Cooker::Detail::ParamValue& value);

} // namespace Dyx::DataRendering
