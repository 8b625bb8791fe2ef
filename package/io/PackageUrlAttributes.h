#pragma once
// File URL attributes of read content passed through a converter.

#include "data/container/FilePathAttributes.h"

namespace Zelk::Core {
class IXmlValueConverter;
}

namespace Zelk::QLMDataControl {

// Passes each attribute through the converter and stores what it converts, without history.
void convertUrlAttributes(const Data::FilePathAttributes& attributes, const Core::IXmlValueConverter* converter);

} // namespace Zelk::QLMDataControl
