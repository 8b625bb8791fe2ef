/*
 * Moves MDL nodes that call the old Fresnel layer function to the variant whose weight is a color.
 * For each matching instance the signature is replaced, the constant weight is turned from one
 * float into three equal components, and a connected weight gets a float-to-color node put in
 * between. The transform shares one uid source among all nodes and stops at the first weight that
 * is no number, returning the error in its outcome. Other oddities of the weight are only logged.
 */
#include "control/updaters/v2017/QLMFormatUpdater201805MDL14FresnelLayer.h"

#include "core/log/Log.h"
#include "control/updaters/framework/DocumentUids.h"
#include "control/updaters/framework/UpdaterDom.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

#include <locale.h>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

const Core::Log::ChannelLogger s_fresnelLog("qlmupdater/MDL");

const QString OldFresnelSignature = QStringLiteral("mdl::df::fresnel_layer(color,float,bsdf,bsdf,float3)");
const QString NewSignature = QStringLiteral("mdl::df::color_fresnel_layer(color,color,bsdf,bsdf,float3)");
const QString Weight = QStringLiteral("weight");

// The first child node of parent whose "name" (or other first child element) reads text.
QDomElement childNamed(const QDomElement& parent, const QString& child, const QString& text)
{
    // The first match wins; a null element is returned when no child matches, and callers test for
    // it.
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling())
        if (childValue(node.toElement(), child) == text)
            return node.toElement();
    return {};
}

// The number a weight text begins with, read as the C library reads a float in the "C"
// locale (leading space skipped, trailing text ignored); the error text when there is none
// or it lies outside the float range.
std::optional<float> readFloat(const QString& text, QString& error)
{
    // Created once and kept for later calls. Passing the locale explicitly makes "0.5" read the
    // same even if the process runs with a decimal comma.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const std::string bytes = text.toStdString();
    char* end = nullptr;
    // strtof_l sets errno on a range error but does not clear it on success, so an old ERANGE
    // would otherwise make a good number fail.
    errno = 0;
    const float value = strtof_l(bytes.c_str(), &end, cLocale);
    // No character was consumed, as with an empty text or "abc". This must be told apart from a
    // real 0, since the function returns 0 in both cases.
    if (end == bytes.c_str()) {
        error = QStringLiteral("invalid stof argument");
        return std::nullopt;
    }
    if (errno == ERANGE) {
        error = QStringLiteral("stof argument out of range");
        return std::nullopt;
    }
    return value;
}

// The x and y of a node position text, 0 when not readable.
std::pair<float, float> nodePosition(const QDomElement& node)
{
    // Only the first two numbers are used: "100 50 0" gives 100 and 50. If the first cannot be
    // read, the stream fails and y keeps its initial 0.
    const QString text = childValue(node.firstChildElement(QStringLiteral("GUILayout")), QStringLiteral("gpos"));
    std::istringstream stream(text.toStdString());
    stream.imbue(std::locale::classic());
    float x = 0.0f;
    float y = 0.0f;
    stream >> x >> y;
    return {x, y};
}

QString positionText(float x, float y)
{
    std::ostringstream stream;
    // The classic locale keeps the decimal point and leaves out digit grouping, so the text can be
    // read back by nodePosition. The third coordinate is written as 0.
    stream.imbue(std::locale::classic());
    stream << x << ' ' << y << ' ' << 0.0f;
    return QString::fromStdString(stream.str());
}

// The "mdl::color(float)" node that feeds the weight from the source uid.
QDomElement conversionNode(QDomDocument& document, std::uint32_t uid, const QString& source, const QDomElement& layer)
{
    // Builds the node without inserting it; the caller places it. Its "value" input is connected
    // to the old source, and the operand of the same name has the constant 0 and accepts a
    // connection.
    QDomElement node = document.createElement(QStringLiteral("mdl_node"));
    appendLeaf(node, QStringLiteral("uid"), QString::number(uid));
    QDomElement connection =
        appendElement(appendElement(node, QStringLiteral("connections")), QStringLiteral("connection"));
    appendLeaf(connection, QStringLiteral("identifier"), QStringLiteral("value"));
    appendLeaf(connection, QStringLiteral("connRef"), source);
    QDomElement instance = appendElement(appendElement(node, QStringLiteral("mdl_node_implementation")),
                                         QStringLiteral("mdl_node_implementation_mdl_instance"));
    appendLeaf(instance, QStringLiteral("mdl_path"), QStringLiteral("mdl::color(float)"));
    QDomElement operand = appendElement(appendElement(instance, QStringLiteral("mdl_operands")),
                                        QStringLiteral("mdloperandvalue"));
    appendLeaf(operand, QStringLiteral("name"), QStringLiteral("value"));
    appendLeaf(operand, QStringLiteral("type"), QStringLiteral("mdl::float"));
    appendLeaf(operand, QStringLiteral("value"), QStringLiteral("0"));
    appendLeaf(appendElement(operand, QStringLiteral("mdl_operand_meta_data")), QStringLiteral("accept_connection"),
               QStringLiteral("1"));
    const auto [x, y] = nodePosition(layer);
    // The node goes 60 units to the left of the layer at the same height: a layer at "100 50 0"
    // gives "40 50 0".
    appendLeaf(appendElement(node, QStringLiteral("GUILayout")), QStringLiteral("gpos"), positionText(x - 60.0f, y));
    return node;
}

// Migrates the node of one instance; false with the error when its constant weight is no
// float number. Other problems of the weight are logged and leave it as it is.
bool migrateNode(QDomDocument& document, QDomElement instance, DocumentUids& uids, QString& error)
{
    // Replaced before the weight is examined, so the node calls the new function even when one of
    // the logged cases below returns early.
    instance.firstChildElement(QStringLiteral("mdl_path")).setAttribute(QStringLiteral("v"), NewSignature);
    QDomElement operand =
        childNamed(instance.firstChildElement(QStringLiteral("mdl_operands")), QStringLiteral("name"), Weight);
    // The logged cases return true, which lets the transform go on with the next instance; false
    // is kept for a weight that cannot be read.
    if (operand.isNull()) {
        s_fresnelLog.error(
            QStringLiteral("%1 function does not have a operand named 'weight'").arg(OldFresnelSignature));
        return true;
    }
    QDomElement type = operand.firstChildElement(QStringLiteral("type"));
    const QString typeText = type.attribute(QStringLiteral("v"));
    if (typeText == QLatin1String("mdl::call")) {
        s_fresnelLog.error(QStringLiteral("%1 function has an unexcpected function call attached to operand 'weight'")
                               .arg(OldFresnelSignature));
        return true;
    }
    if (typeText != QLatin1String("mdl::float")) {
        s_fresnelLog.error(QStringLiteral("%1 function has an unexcpected attachment to operand 'weight': %2")
                               .arg(OldFresnelSignature, typeText));
        return true;
    }
    QDomElement value = operand.firstChildElement(QStringLiteral("value"));
    const std::optional<float> weight = readFloat(value.attribute(QStringLiteral("v")), error);
    // At this point error holds the reason from readFloat, which goes into the longer message as
    // its last part before being overwritten.
    if (!weight) {
        // Named by its node, as the line of the failed update is read where the file is edited.
        error = QStringLiteral("MDL node %1: the weight \"%2\" of its %3 call is no float (%4)")
                    .arg(childValue(instance.parentNode().parentNode().toElement(), QStringLiteral("uid")),
                         value.attribute(QStringLiteral("v")), OldFresnelSignature, error);
        return false;
    }
    type.setAttribute(QStringLiteral("v"), QStringLiteral("mdl::color"));
    // One argument fills all three places, so the weight "0.5" becomes "0.5;0.5;0.5". Type and
    // value have to change together, as a color needs three components.
    value.setAttribute(QStringLiteral("v"), QStringLiteral("%1;%1;%1").arg(double(*weight), 0, 'g', -1));

    // Two levels up from the instance, past "mdl_node_implementation", is the node that holds the
    // connections; conversionNode builds the same nesting.
    const QDomElement node = instance.parentNode().parentNode().toElement();
    QDomElement connection =
        childNamed(node.firstChildElement(QStringLiteral("connections")), QStringLiteral("identifier"), Weight);
    // Without a connection the constant is the whole weight, and no extra node is needed.
    if (connection.isNull())
        return true;
    QDomElement connRef = connection.firstChildElement(QStringLiteral("connRef"));
    // Read before the reference is overwritten, or the new node would be connected to itself. If
    // the weight came from uid 12 and 40 is drawn, the layer now refers to 40 and node 40 refers
    // to 12.
    const QString source = connRef.attribute(QStringLiteral("v"));
    const std::uint32_t uid = uids.draw();
    connRef.setAttribute(QStringLiteral("v"), QString::number(uid));
    // Inserted next to the layer under the same parent, just before it.
    node.parentNode().insertBefore(conversionNode(document, uid, source, node), node);
    return true;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater201805MDL14FresnelLayer::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater201805MDL14FresnelLayer",
    "Dyx::Core::QLMFormatUpdater201805MDL14FresnelLayer",
    "Migrate `df::fresnel_layer` from MDL 1.3 to MDL 1.4 equivalent.",
    "Migrate `mdl::df::fresnel_layer(color,float,bsdf,bsdf,float3)` (MDL 1.3) -> "
    "`mdl::df::color_fresnel_layer(color,color,bsdf,bsdf,float3)` (MDL 1.4).",
    "fresnel_layer$1.3 successfully migrated",
    "Xml",
    "Dyx::Core",
};

FormatUpdater::Outcome QLMFormatUpdater201805MDL14FresnelLayer::transformOrFail(QDomDocument& document,
                                                                               const QSharedPointer<Core::Msg>&,
                                                                               Core::ProgressCB*) const
{
    // Created once, ahead of the loop, so the uids for all new nodes come from the same object.
    DocumentUids uids(document);
    Outcome outcome;
    // New conversion nodes never carry the old signature, so the list taken first is the
    // list of nodes to migrate.
    const QString instanceTag = QStringLiteral("mdl_node_implementation_mdl_instance");
    for (const QDomElement& instance : elementsNamed(document, instanceTag)) {
        if (childValue(instance, QStringLiteral("mdl_path")) != OldFresnelSignature)
            continue;
        // Set before the migration, because migrateNode rewrites the signature first in any case.
        // After a failure the outcome therefore holds both the flag and the error, and nodes
        // handled earlier are already rewritten in the document.
        outcome.changed = true;
        if (!migrateNode(document, instance, uids, outcome.error))
            return outcome;
    }
    return outcome;
}

} // namespace Zelk::QLMDataControl
