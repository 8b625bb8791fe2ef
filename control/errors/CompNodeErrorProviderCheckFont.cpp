/*
 * Warns when a text node's font is unset or cannot be found, naming the default font it draws in
 * instead. isApplicable selects filter nodes whose resource parameter is the font, getMember
 * supplies the parameter list the finding belongs to, and check works back from that list to the
 * node and examines the font name.
 */
#include "control/errors/CompNodeErrorProviderCheckFont.h"

#include "package/content/values/ConstantValues.h"
#include "package/content/values/Parameter.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/errors/FontUtils.h"

#include <QObject>

#include <cstring>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using namespace QLMData::Content;

CompNodeErrorProviderCheckFont::CompNodeErrorProviderCheckFont()
    : SingleDataErrorProvider("CompNodeErrorProviderCheckFont")
{
}

bool CompNodeErrorProviderCheckFont::isApplicable(const Data::BaseObject& object)
{
    const auto* node = dynamic_cast<const CompNode*>(&object);
    // The cast also yields null for a node without an implementation, so such a node is not
    // applicable.
    if (!node || !dynamic_cast<const CompFilter*>(node->compImplementation.value()))
        return false;
    const char* name = ResourceListener::sGetResourceParameterName(*node);
    return name && std::strcmp(name, "fontdata") == 0;
}

FilterParamsList* CompNodeErrorProviderCheckFont::getMember(CompNode& node) const
{
    auto* filter = dynamic_cast<CompFilter*>(node.compImplementation.value());
    return filter ? &filter->parameters : nullptr;
}

QSharedPointer<Msg> CompNodeErrorProviderCheckFont::check(FilterParamsList& parameters) const
{
    // Only the list is passed in, so the owning node is looked up through its ancestors; a list
    // outside a node gives no finding.
    const CompNode* node = Data::findAncestor<CompNode>(&parameters);
    const Parameter* parameter = node ? ResourceListener::sGetResourceParameter(*node) : nullptr;
    if (!parameter || parameter->name.value() != "fontdata")
        return nullptr;
    // A value that is not a constant string leaves url empty and is reported as naming no font.
    const auto* constant = dynamic_cast<const ConstantValueString*>(parameter->paramValue.value());
    const std::string url = constant ? constant->value() : std::string();
    if (url.empty())
        return QSharedPointer<Msg>::create(
            QObject::tr("Text node names no font: it draws in %1").arg(FontUtils::defaultFontName()), Msg::Warning);
    const QString name = QString::fromStdString(url);
    // The prefix test runs first, so package fonts never reach the font lookup.
    if (name.startsWith(QLatin1String("pkg://")) || FontUtils::findFont(name))
        return nullptr;
    QString family;
    QString style;
    FontUtils::splitFontName(name, family, style);
    QString text = QObject::tr("Text node uses invalid font: '<b>%1</b>'")
                       .arg(family.isEmpty() ? QObject::tr("<No font name specified>") : family, 0, QLatin1Char(' '));
    // The hint about a missing font makes sense only when a family name was found.
    if (!family.isEmpty())
        text += QObject::tr(" (It might be missing on your system)");
    text += QObject::tr(": it draws in %1").arg(FontUtils::defaultFontName());
    return QSharedPointer<Msg>::create(text, Msg::Warning);
}

} // namespace Zelk::QLMDataControl::Errors
