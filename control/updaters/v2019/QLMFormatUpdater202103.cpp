/*
 * Completes the parameters of compositing input nodes from one table of defaults. For each
 * "compInputBridge", addMissingParameters first appends the table rows the node lacks, then
 * markRelative adds "relativeTo" to the parameters named in the table. Both edit the same
 * "parameters" element, and the second relies on the work of the first.
 */
#include "control/updaters/v2019/QLMFormatUpdater202103.h"

#include "control/updaters/framework/UpdaterDom.h"

#include <QSet>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

// One row of the table: the parameter's name, the tag of the constant below "paramValue", and the
// text of its value. The tag has to suit the number of components, as in "constantValueInt2" with
// "0 0".
struct DefaultParameter
{
    const char* name;
    const char* constant;
    const char* value;
};

const DefaultParameter Defaults[] = {
    {"outputsize", "constantValueInt2", "0 0"}, {"format", "constantValueInt32", "0"},
    {"pixelsize", "constantValueFloat2", "1 1"}, {"pixelratio", "constantValueInt32", "1"},
    {"tiling", "constantValueInt32", "3"},       {"randomseed", "constantValueInt32", "0"},
};

bool isDefaultName(const QString& name)
{
    for (const DefaultParameter& row : Defaults)
        if (name == QLatin1String(row.name))
            return true;
    return false;
}

// Collects the names already there, then appends a row for each one missing. A present parameter
// keeps its value even when it differs from the default.
bool addMissingParameters(QDomElement parameters)
{
    QSet<QString> present;
    for (const QDomElement& parameter : elementsNamed(parameters, QStringLiteral("parameter"))) {
        const QDomElement name = parameter.firstChildElement(QStringLiteral("name"));
        if (name.hasAttribute(QStringLiteral("v")))
            present.insert(name.attribute(QStringLiteral("v")));
    }
    bool changed = false;
    for (const DefaultParameter& row : Defaults) {
        if (present.contains(QLatin1String(row.name)))
            continue;
        QDomElement parameter = appendElement(parameters, QStringLiteral("parameter"));
        appendLeaf(parameter, QStringLiteral("name"), QLatin1String(row.name));
        appendLeaf(appendElement(parameter, QStringLiteral("paramValue")), QLatin1String(row.constant),
                   QLatin1String(row.value));
        changed = true;
    }
    return changed;
}

bool markRelative(const QDomElement& parameters)
{
    bool changed = false;
    for (QDomElement parameter : elementsNamed(parameters, QStringLiteral("parameter"))) {
        const QDomElement name = parameter.firstChildElement(QStringLiteral("name"));
        // A parameter without a name gives an empty string, which is not in the table, so the name
        // used as insertion point below is never null.
        if (!isDefaultName(name.attribute(QStringLiteral("v"))))
            continue;
        // An existing "relativeTo" is kept whatever its value, so a parameter set to 0 is not
        // turned into 1.
        if (!parameter.firstChildElement(QStringLiteral("relativeTo")).isNull())
            continue;
        QDomDocument document = parameter.ownerDocument();
        // Inserted directly after the name, which puts it ahead of "paramValue" in the parameters
        // appended above.
        parameter.insertAfter(leaf(document, QStringLiteral("relativeTo"), QStringLiteral("1")), name);
        changed = true;
    }
    return changed;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202103::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202103",
    "Dyx::Core::QLMFormatUpdater202103",
    "Set input nodes parameters as relative to parent.",
    "Add the relativeTo attribute to parameters of input nodes that don't have it yet.",
    "Input nodes have been updated successfully",
};

bool QLMFormatUpdater202103::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    bool changed = false;
    for (const QDomElement& bridge : elementsNamed(document, QStringLiteral("compInputBridge"))) {
        // A bridge without parameters gets nothing and counts as no change.
        const QDomElement parameters = bridge.firstChildElement(QStringLiteral("parameters"));
        if (parameters.isNull())
            continue;
        // Adding comes first because the new parameters have no "relativeTo" and rely on
        // markRelative for it. A node with only an unmarked "format" gets five parameters here and
        // six marks next. Both results are stored before being combined, so neither call is
        // skipped by short-circuiting.
        const bool added = addMissingParameters(parameters);
        const bool marked = markRelative(parameters);
        changed = changed || added || marked;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
