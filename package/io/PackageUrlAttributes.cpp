#include "package/io/PackageUrlAttributes.h"

#include "core/IXmlValueConverter.h"
#include "data/attribute/Attribute.h"

#include <QString>

#include <algorithm>

namespace Zelk::QLMDataControl {

void collectUrlAttributes(Data::BaseObject* root, std::vector<Data::Attribute<std::string>*>& attributes)
{
    // An explicit stack: the depth of a read package is the file's to choose. The converter
    // mask, a static record, is read before the type test, which only the few file-path
    // members need.
    std::vector<Data::BaseObject*> pending{root};
    const Data::ChildVisitor push = [&pending](Data::BaseObject* child) {
        pending.push_back(child);
        return false;
    };
    while (!pending.empty()) {
        Data::BaseObject* object = pending.back();
        pending.pop_back();
        if (object->meta().converterMask & Data::FilePathConversion)
            if (auto* text = dynamic_cast<Data::Attribute<std::string>*>(object))
                attributes.push_back(text);
        // The children go on the stack in reverse, so that they are visited in order.
        const std::size_t first = pending.size();
        object->forEachChild(push);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
}

void convertUrlAttributes(const std::vector<Data::Attribute<std::string>*>& attributes,
                          const Core::IXmlValueConverter* converter)
{
    for (Data::Attribute<std::string>* attribute : attributes) {
        QString out;
        if (converter->convert(QString::fromStdString(attribute->value()), out))
            attribute->setValueWithoutHistory(out.toStdString());
    }
}

} // namespace Zelk::QLMDataControl
