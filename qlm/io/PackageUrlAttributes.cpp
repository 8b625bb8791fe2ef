/*
 * Finds the string attributes marked for file path conversion below an object and rewrites their
 * values through a converter. The collected list holds plain pointers into the object tree, so the
 * tree must stay alive and keep its attributes until the conversion is done.
 */
#include "qlm/io/PackageUrlAttributes.h"

#include "core/IXmlValueConverter.h"
#include "data/attribute/Attribute.h"

#include <QString>

namespace Zelk::QLMDataControl {

void collectUrlAttributes(Data::BaseObject* root, std::vector<Data::Attribute<std::string>*>& attributes)
{
    // An explicit stack: the depth of a read package is the file's to choose.
    std::vector<Data::BaseObject*> pending{root};
    while (!pending.empty()) {
        Data::BaseObject* object = pending.back();
        pending.pop_back();
        auto* text = dynamic_cast<Data::Attribute<std::string>*>(object);
        if (text && (text->meta().converterMask & Data::FilePathConversion))
            attributes.push_back(text);
        std::vector<Data::BaseObject*> children;
        object->forEachChild([&](Data::BaseObject* child) {
            children.push_back(child);
            return false;
        });
        // Pushed in reverse so that the first child is popped first: children A, B go on as B, A,
        // and A's whole subtree is visited before B.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

void convertUrlAttributes(const std::vector<Data::Attribute<std::string>*>& attributes,
                          const Core::IXmlValueConverter* converter)
{
    for (Data::Attribute<std::string>* attribute : attributes) {
        QString out;
        // A value the converter turns down stays as it was.
        if (converter->convert(QString::fromStdString(attribute->value()), out))
            attribute->setValueWithoutHistory(out.toStdString());
    }
}

} // namespace Zelk::QLMDataControl
