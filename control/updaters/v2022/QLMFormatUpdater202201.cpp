/*
 * Rewrites the bounds of hard_range and soft_range annotations on model graph inputs from a list
 * type to a vector type. The transform picks the model graphs, rewriteRanges walks from inputs
 * through annotations to operands, and vectorValue converts the text. An operand changes as a
 * whole or not at all. Rewritten ones no longer carry the list type, so a second run passes over
 * them.
 */
#include "control/updaters/v2022/QLMFormatUpdater202201.h"

#include "control/updaters/framework/UpdaterDom.h"

#include <QStringList>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

const QString ListType = QStringLiteral("list[2]");

// "list[2](T(a),T(b))" as the vector value "T2(a,b)"; empty when it does not parse. Blanks
// around names and bounds are dropped; the bounds stay text.
QString vectorValue(const QString& list, QString& vectorType)
{
    // In "list[2](float(0.0),float(1.0))" the outermost parentheses enclose
    // "float(0.0),float(1.0)", which splits into two parts with the bounds 0.0 and 1.0; the result
    // is "float2(0.0,1.0)".
    const qsizetype open = list.indexOf(QLatin1Char('('));
    const qsizetype close = list.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0)
        return {};
    const QStringList parts = list.mid(open + 1, close - open - 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The split ignores nesting, so elements with inner commas are refused: two float2(0,1)
    // elements make four parts.
    if (parts.size() != 2)
        return {};
    QString elementType;
    QStringList bounds;
    for (const QString& part : parts) {
        const qsizetype partOpen = part.indexOf(QLatin1Char('('));
        if (partOpen < 0)
            continue;
        const QString type = part.left(partOpen).trimmed();
        // The type of the first part names the vector: "float" leads to "float2".
        if (elementType.isEmpty())
            elementType = type;
        const qsizetype partClose = part.lastIndexOf(QLatin1Char(')'));
        if (partClose < 0)
            continue;
        const QString bound = part.mid(partOpen + 1, partClose - partOpen - 1).trimmed();
        if (!bound.isEmpty())
            bounds << bound;
    }
    if (elementType.isEmpty() || bounds.size() != 2)
        return {};
    vectorType = elementType + QLatin1Char('2');
    return vectorType + QLatin1Char('(') + bounds[0] + QLatin1Char(',') + bounds[1] + QLatin1Char(')');
}

bool rewriteRanges(const QDomElement& graph)
{
    bool changed = false;
    const QDomElement inputs = graph.firstChildElement(QStringLiteral("inputs"));
    for (const QDomElement& input : elementsNamed(inputs, QStringLiteral("mdl_input"))) {
        const QDomElement annotations = input.firstChildElement(QStringLiteral("mdl_annotations"));
        for (const QDomElement& annotation : elementsNamed(annotations, QStringLiteral("mdl_annotation"))) {
            const QString path = childValue(annotation, QStringLiteral("mdl_path"));
            if (path != QLatin1String("hard_range") && path != QLatin1String("soft_range"))
                continue;
            const QDomElement operands = annotation.firstChildElement(QStringLiteral("mdl_operands"));
            for (const QDomElement& argument : elementsNamed(operands, QStringLiteral("mdloperandvalue"))) {
                QDomElement type = argument.firstChildElement(QStringLiteral("type"));
                QDomElement value = argument.firstChildElement(QStringLiteral("value"));
                if (type.isNull() || value.isNull())
                    continue;
                const QString valueText = value.attribute(QStringLiteral("v"));
                // Type and value must both show the list form; otherwise the operand stays as it
                // is.
                if (type.attribute(QStringLiteral("v")) != ListType || !valueText.startsWith(ListType))
                    continue;
                QString vectorType;
                const QString vector = vectorValue(valueText, vectorType);
                if (vector.isEmpty())
                    continue;
                // Written after the parse has succeeded, so type and value change together and
                // cannot contradict each other.
                type.setAttribute(QStringLiteral("v"), vectorType);
                value.setAttribute(QStringLiteral("v"), vector);
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202201::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202201",
    nullptr,
    "Change the type of ranges.",
    "Change the type used to store the ranges of the exposed constant node in the Quelm Model graphs.",
    "The Quelm model graph has been updated successfully",
};

bool QLMFormatUpdater202201::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    bool changed = false;
    // The call stands to the left of ||, so it still runs for later graphs once one has changed.
    for (const QDomElement& graph : elementsNamed(document, QStringLiteral("mdl_graph")))
        if (isModelGraph(graph))
            changed = rewriteRanges(graph) || changed;
    return changed;
}

} // namespace Zelk::QLMDataControl
