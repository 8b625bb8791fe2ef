/*
 * Checks what an instance sets in three passes and returns the first fault found: the common
 * parameters, then the images bridged into inputs, then the values given to inputs. The first pass
 * needs only the instance, the other two look up each name among the graph's inputs. Types are
 * compared by element name: the name in the value's meta data against the one the table gives for
 * the input's type code. A bridging or value whose name matches no input of the graph is passed
 * over without a fault.
 */
#include "control/mdl/checks/QLMInstanceValueCheck.h"

#include "core/text/NearNames.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/ParamInput.h"
#include "package/mdl/MDLGraph.h"
#include "package/mdl/MDLParameter.h"
#include "package/nodes/BaseParameters.h"

#include <QObject>
#include <QStringList>

#include <set>
#include <string>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

namespace Type = Zelk::QLMData::Desc::Type;

// The value element of an input's type code (the last column of NODES.md's table of values);
// null for a type no value is given (an image).
const char* valueElementOf(unsigned int type)
{
    // Codes are compared whole, so a code with further bits set finds no row and gives null.
    // STRING and PATH share one element, so a string value suits both.
    static const struct
    {
        unsigned int code;
        const char* element;
    } elements[] = {
        {Type::BOOLEAN, "bool"},  {Type::INTEGER1, "int1"}, {Type::INTEGER2, "int2"}, {Type::INTEGER3, "int3"},
        {Type::INTEGER4, "int4"}, {Type::FLOAT1, "float1"}, {Type::FLOAT2, "float2"}, {Type::FLOAT3, "float3"},
        {Type::FLOAT4, "float4"}, {Type::STRING, "string"}, {Type::PATH, "string"},
    };
    for (const auto& element : elements)
        if (element.code == type)
            return element.element;
    return nullptr;
}

// The common parameters of every instance and the type of each.
struct CommonParameter
{
    const char* name;
    unsigned int type;
};
// Each type listed here needs a row in valueElementOf, because commonFault uses the element
// without a null check.
constexpr CommonParameter commonParameters[] = {
    {"$outputsize", Type::INTEGER2},
    {"$pixelsize", Type::FLOAT2},
    {"$randomseed", Type::INTEGER1},
};

QString quotedName(const std::string& name)
{
    return QLatin1Char('\'') + QString::fromStdString(name) + QLatin1Char('\'');
}

// A parameter without a value gives an empty string, which equals no element of the table, so it
// is reported as a value of the wrong type.
QString elementOf(const MDLParameter& parameter)
{
    const Zelk::Data::BaseObject* value = parameter.value.value();
    return value ? value->meta().name : QString();
}

// Looks the name up in commonParameters and judges the value at the match. The names are gathered
// on the way, so the list is complete exactly when no entry matched and the message needs it.
std::optional<QString> commonFault(const MDLParameter& parameter)
{
    const std::string& name = parameter.name.value();
    QStringList names;
    for (const CommonParameter& common : commonParameters) {
        names << QString::fromLatin1(common.name);
        if (name != common.name)
            continue;
        const QString element = elementOf(parameter);
        // The type is tested before the range, so that the size test below meets a value of the
        // right kind.
        if (element != QLatin1String(valueElementOf(common.type)))
            return QObject::tr("gives the common parameter %1 a '%2', where it takes %3 ('%4')")
                .arg(quotedName(name), element, Type::typeName(common.type),
                     QLatin1String(valueElementOf(common.type)));
        // Of the common parameters only '$outputsize' takes an int2, so for the others the cast
        // gives null and the range test is skipped.
        const auto* size = dynamic_cast<const ValueInt2*>(parameter.value.value());
        // Both ends of the range are allowed: 0 0 passes and means a single pixel (2^0 = 1 per
        // side), while -1 9 is refused because of its first number.
        const int largest = Zelk::QLMData::Desc::LargestOutputSizeLog2;
        if (size &&
            (size->value()[0] < 0 || size->value()[0] > largest || size->value()[1] < 0 || size->value()[1] > largest))
            return QObject::tr("sets the common parameter '$outputsize' to %1 %2, outside 0 to %3: it is the log2 of "
                               "each side (9 9 is 512 x 512 pixels)")
                .arg(size->value()[0])
                .arg(size->value()[1])
                .arg(largest);
        return std::nullopt;
    }
    // The separators passed to join carry only the inner quotes; the outer ones stand in the
    // message patterns, so two near names read 'a' or 'b'.
    const QStringList nearest = Zelk::Core::nearNames(QString::fromStdString(name), names);
    return QObject::tr("gives the common parameter %1, which is none: %2")
        .arg(quotedName(name),
             nearest.isEmpty() ? QObject::tr("the common parameters are '%1'").arg(names.join(QStringLiteral("', '")))
                               : QObject::tr("did you mean '%1'?").arg(nearest.join(QStringLiteral("' or '"))));
}

} // namespace

// The order of the passes decides which fault is reported when there are several. The casts of the
// list entries are unchecked, so each list must hold just the type it is cast to.
std::optional<QString> qlmInstanceValueFault(const MDLGraphNodeImplementationQLMInstance& instance,
                                             const Zelk::QLMData::Content::Graph* graph)
{
    std::set<std::string> given;
    for (const Zelk::Data::BaseObject* child : instance.qlmCommonParameters) {
        const auto* parameter = static_cast<const MDLParameter*>(child);
        // Tested before the value itself: with '$randomseed' given twice, the first is checked in
        // full and the second is reported as a duplicate whatever its value.
        if (!given.insert(parameter->name.value()).second)
            return QObject::tr("gives the common parameter %1 two values: it takes one")
                .arg(quotedName(parameter->name.value()));
        if (std::optional<QString> why = commonFault(*parameter))
            return why;
    }
    // Without the graph its input types are unknown, so the instance passes once its common
    // parameters do.
    if (!graph)
        return std::nullopt;
    for (const Zelk::Data::BaseObject* child : instance.inputBridgings) {
        const std::string& name = static_cast<const InputBridging*>(child)->identifier.value();
        for (const Zelk::Data::BaseObject* object : graph->paraminputs) {
            const auto* input = static_cast<const Zelk::QLMData::Content::ParamInput*>(object);
            const unsigned int type = input->type.value();
            // Either of the two image flags is enough to accept the bridging. A FLOAT1 input has
            // neither and is refused, while an input with type 0 is not judged.
            if (input->identifier.value() == name && type != 0 && !(type & (Type::COLOR | Type::GRAYSCALE)))
                return QObject::tr("bridges an image into the input %1 of the compositing graph '%2', an input of "
                                   "%3 values: an input bridging feeds a COLOR or GRAYSCALE input")
                    .arg(quotedName(name), QString::fromStdString(instance.path.value()), Type::typeName(type));
        }
    }
    for (const Zelk::Data::BaseObject* child : instance.qlmParameters) {
        const auto* parameter = static_cast<const MDLParameter*>(child);
        for (const Zelk::Data::BaseObject* object : graph->paraminputs) {
            const auto* input = static_cast<const Zelk::QLMData::Content::ParamInput*>(object);
            // Null for image inputs, which is why they need the flag test below: the element
            // comparison after it skips inputs without an element.
            const char* element = valueElementOf(input->type.value());
            // An image input takes the image bridged into it, never a value set (one marked as the
            // default stands for none).
            if (input->identifier.value() == parameter->name.value() && !parameter->isDefaultValue.value() &&
                (input->type.value() & (Type::COLOR | Type::GRAYSCALE)))
                return QObject::tr("gives the image input %1 of the compositing graph '%2' a value ('%3'): bridge an "
                                   "image into it with input_bridgings")
                    .arg(quotedName(parameter->name.value()), QString::fromStdString(instance.path.value()),
                         elementOf(*parameter));
            // For a FLOAT1 input, a 'float1' value goes on to the next input and an 'int1' value
            // reaches the return below. The default mark counts only in the image test above, so a
            // default of the wrong type is still reported.
            if (input->identifier.value() != parameter->name.value() || !element ||
                elementOf(*parameter) == QLatin1String(element))
                continue;
            return QObject::tr("gives the input %1 of the compositing graph '%2' a '%3', where it takes %4 ('%5')")
                .arg(quotedName(parameter->name.value()), QString::fromStdString(instance.path.value()),
                     elementOf(*parameter), Type::typeName(input->type.value()), QLatin1String(element));
        }
    }
    return std::nullopt;
}

} // namespace Dyx::MDLDataControl
