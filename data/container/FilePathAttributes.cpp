#include "data/container/FilePathAttributes.h"

#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"

#include <algorithm>

namespace Zelk::Data {

void FilePathCollector::collect(BaseObject* root)
{
    // An explicit stack: the depth of a read package is the file's to choose. Most objects are
    // attributes without a file path: they hold nothing to collect and no children, so they
    // never go on the stack. The converter mask, a static record, is read before the type
    // test, which only the few file-path members need.
    std::vector<BaseObject*>& pending = m_pending;
    pending.push_back(root);
    const auto mayHoldPath = [](const BaseObject* object) {
        return object->shape() != ObjectShape::Attribute || (object->meta().converterMask & FilePathConversion);
    };
    const ChildVisitor push = [&pending, &mayHoldPath](BaseObject* child) {
        if (mayHoldPath(child))
            pending.push_back(child);
        return false;
    };
    while (!pending.empty()) {
        BaseObject* object = pending.back();
        pending.pop_back();
        const ObjectShape shape = object->shape();
        if (shape == ObjectShape::Attribute || shape == ObjectShape::Other)
            if (object->meta().converterMask & FilePathConversion)
                if (auto* text = dynamic_cast<Attribute<std::string>*>(object))
                    m_attributes.push_back(text);
        if (shape == ObjectShape::Attribute)
            continue;
        // The children go on the stack in reverse, so that they are visited in order.
        const std::size_t first = pending.size();
        if (shape == ObjectShape::List) {
            for (BaseObject* item : *static_cast<ContainerListBase*>(object))
                if (mayHoldPath(item))
                    pending.push_back(item);
        } else {
            object->forEachChild(push);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
}

void collectFilePathAttributes(BaseObject* root, FilePathAttributes& attributes)
{
    FilePathCollector(attributes).collect(root);
}

} // namespace Zelk::Data
