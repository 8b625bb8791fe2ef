#pragma once
// Rewrites one value of a data tree, or declines it.

#include <QString>

namespace Zelk::Core {

// Rewrites one value of a data tree, or declines it.
class IXmlValueConverter
{
public:
    virtual ~IXmlValueConverter() = default;
    // True when the value was converted into out; false leaves out alone.
    [[nodiscard]] virtual bool convert(const QString& in, QString& out) const = 0;
};

} // namespace Zelk::Core
