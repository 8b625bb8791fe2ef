#pragma once

#include <vector>

namespace Zelk::Core {
class IXmlValueConverter;
}

namespace Zelk::Data {
class BaseObject;
template <class T>
class Attribute;
} // namespace Zelk::Data

#include <string>

namespace Zelk::QLMDataControl {

// Every text attribute below root whose name record marks a file path or URL, in tree order.
void collectUrlAttributes(Data::BaseObject* root, std::vector<Data::Attribute<std::string>*>& attributes);
// Passes each attribute through the converter and stores what it converts, without history.
void convertUrlAttributes(const std::vector<Data::Attribute<std::string>*>& attributes,
                          const Core::IXmlValueConverter* converter);

} // namespace Zelk::QLMDataControl
