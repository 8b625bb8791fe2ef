#include "scene/usdvalues/VtValue.h"

#include "core/log/Log.h"

namespace Zelk::UsdValues {

namespace {
const Zelk::Core::Log::ChannelLogger usdValueLog("USD");
}

TfType VtValue::GetType() const
{
    return TfType::FindByTypeid(GetTypeid());
}

std::string VtValue::GetTypeName() const
{
    return TfType::GetCanonicalTypeName(GetTypeid());
}

void VtValue::reportMismatch(const std::type_info& asked) const
{
    usdValueLog.error(QString::fromStdString("Coding error: VtValue holds " + GetTypeName() + ", not " +
                                             TfType::GetCanonicalTypeName(asked)));
}

} // namespace Zelk::UsdValues
