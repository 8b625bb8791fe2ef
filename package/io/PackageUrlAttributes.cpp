#include "package/io/PackageUrlAttributes.h"

#include "core/IXmlValueConverter.h"
#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"

#include <QString>

#include <algorithm>

namespace Zelk::QLMDataControl {

void collectUrlAttributes(Data::BaseObject* root, std::vector<Data::Attribute<std::string>*>& attributes)
{
    // An explicit stack: the depth of a read package is the file's to choose. Most objects are
    // attributes without a file path: they hold nothing to collect and no children, so they
    // never go on the stack. The converter mask, a static record, is read before the type
    // test, which only the few file-path members need.
    std::vector<Data::BaseObject*> pending{root};
    const auto mayHoldPath = [](const Data::BaseObject* object) {
        return object->shape() != Data::ObjectShape::Attribute ||
               (object->meta().converterMask & Data::FilePathConversion);
    };
    const Data::ChildVisitor push = [&](Data::BaseObject* child) {
        if (mayHoldPath(child))
            pending.push_back(child);
        return false;
    };
    while (!pending.empty()) {
        Data::BaseObject* object = pending.back();
        pending.pop_back();
        const Data::ObjectShape shape = object->shape();
        if (shape == Data::ObjectShape::Attribute || shape == Data::ObjectShape::Other)
            if (object->meta().converterMask & Data::FilePathConversion)
                if (auto* text = dynamic_cast<Data::Attribute<std::string>*>(object))
                    attributes.push_back(text);
        if (shape == Data::ObjectShape::Attribute)
            continue;
        // The children go on the stack in reverse, so that they are visited in order.
        const std::size_t first = pending.size();
        if (shape == Data::ObjectShape::List) {
            for (Data::BaseObject* item : *static_cast<Data::ContainerListBase*>(object))
                if (mayHoldPath(item))
                    pending.push_back(item);
        } else {
            object->forEachChild(push);
        }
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
