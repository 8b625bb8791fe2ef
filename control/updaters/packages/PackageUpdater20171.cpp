/*
 * Walks a package's object tree and puts plain angle brackets back into descriptions of attribute
 * sets, user tags of graphs and names of GUI objects. updatePackage drives the walk and picks the
 * fields by the dynamic type of each object; unescapeAngleBrackets then rewrites one field in
 * place. The edits go through setValueWithoutHistory, and a package without matches is a success
 * like any other.
 */
#include "control/updaters/packages/PackageUpdater20171.h"

#include "package/content/Attributes.h"
#include "package/content/graphs/Graph.h"
#include "package/content/GuiObject.h"
#include "package/content/Package.h"
#include "control/updaters/framework/DataTreeWalk.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

const char* const package20171Context = "Zelk::QLMDataControl::PackageUpdater20171";

} // namespace

QString PackageUpdater20171::name() const
{
    return QCoreApplication::translate(package20171Context, "Fix angle-brackets double-escaping in QLM files");
}

QString PackageUpdater20171::description() const
{
    return QCoreApplication::translate(package20171Context,
                                       "Remove the extra \"&amp;\" from some string field in the QLM");
}

void PackageUpdater20171::unescapeAngleBrackets(Data::Attribute<std::string>& text)
{
    const std::string& source = text.value();
    std::string result;
    result.reserve(source.size());
    bool replaced = false;
    for (std::size_t i = 0; i < source.size();) {
        // The scan moves forward over the source and does not look at its own output, so
        // "&lt;b&gt;" becomes "<b>" while "&amp;lt;" stays as it is. Near the end compare() takes
        // just the characters that are left, so a cut-off "&lt" is unequal and gets copied.
        if (source.compare(i, 4, "&lt;") == 0 || source.compare(i, 4, "&gt;") == 0) {
            // After a match the second character is either 'l' or 'g', which is enough to tell the
            // two apart.
            result += source[i + 1] == 'l' ? '<' : '>';
            i += 4;
            replaced = true;
        } else {
            result += source[i++];
        }
    }
    if (replaced)
        text.setValueWithoutHistory(result);
}

bool PackageUpdater20171::updatePackage(Package* package, const QString&, const QSharedPointer<Core::Msg>&,
                                        Core::ProgressCB*) const
{
    if (!package)
        return true; // nothing to unescape
    UpdaterTools::Data::recForAllChildren(
        package,
        [](Data::BaseObject* object) {
            if (auto* attributes = dynamic_cast<Attributes*>(object)) {
                unescapeAngleBrackets(attributes->description);
                // Only a graph's user tags were escaped twice.
                if (dynamic_cast<Graph*>(attributes->parent()))
                    unescapeAngleBrackets(attributes->usertags);
            } else if (auto* guiObject = dynamic_cast<GUIObject*>(object)) {
                unescapeAngleBrackets(guiObject->GUIName);
            }
            return true;
        },
        UpdaterTools::Data::AfterChildren);
    return true;
}

} // namespace Zelk::QLMDataControl
