/*
 * Rewrites the values of collected file-path attributes in place; the converter must not be null,
 * and an attribute it declines keeps its old value.
 */
#include "package/io/PackageUrlAttributes.h"

#include "core/xml/IXmlValueConverter.h"
#include "data/attribute/Attribute.h"

#include <QString>

namespace Zelk::QLMDataControl {

void convertUrlAttributes(const Data::FilePathAttributes& attributes, const Core::IXmlValueConverter* converter)
{
    for (Data::Attribute<std::string>* attribute : attributes) {
        QString out;
        if (converter->convert(QString::fromStdString(attribute->value()), out))
            attribute->setValueWithoutHistory(out.toStdString());
    }
}

} // namespace Zelk::QLMDataControl
