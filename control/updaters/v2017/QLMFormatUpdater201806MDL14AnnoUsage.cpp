#include "control/updaters/v2017/QLMFormatUpdater201806MDL14AnnoUsage.h"

#include "core/log/Log.h"
#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

const Core::Log::ChannelLogger s_annotationLog("qlmupdater/MDL");

const QString OldUsageSignature = QStringLiteral("mdl::zelk::base::annotations::sampler_usage(string,string)");

// Renames the operand "name" to "hint" and removes the operands "label"; problems are
// logged, and what was rewritten before them stays.
void migrateAnnotation(QDomElement annotation)
{
    annotation.firstChildElement(QStringLiteral("mdl_path"))
        .setAttribute(QStringLiteral("v"), QStringLiteral("mdl::anno::usage(string)"));
    QDomElement operands = annotation.firstChildElement(QStringLiteral("mdl_operands"));
    bool sawName = false;
    bool sawLabel = false;
    QDomNode operand = operands.firstChild();
    while (!operand.isNull()) {
        const QDomNode next = operand.nextSibling();
        QDomElement name = operand.firstChildElement(QStringLiteral("name"));
        const QString text = name.attribute(QStringLiteral("v"));
        if (text == QLatin1String("name")) {
            name.setAttribute(QStringLiteral("v"), QStringLiteral("hint"));
            sawName = true;
        } else if (text == QLatin1String("label")) {
            if (operands.removeChild(operand).isNull()) {
                s_annotationLog.error(
                    QStringLiteral("Failed to remove operands 'label' from %1").arg(OldUsageSignature));
                return;
            }
            sawLabel = true;
        }
        operand = next;
    }
    if (!sawName)
        s_annotationLog.error(
            QStringLiteral("%1 annotation does not have a operand named 'name'").arg(OldUsageSignature));
    else if (!sawLabel)
        s_annotationLog.error(
            QStringLiteral("%1 annotation does not have a operand named 'label'").arg(OldUsageSignature));
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater201806MDL14AnnoUsage::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater201806MDL14AnnoUsage",
    "Dyx::Core::QLMFormatUpdater201806MDL14AnnoUsage",
    "Migrate `mdl::zelk::base::annotations::sampler_usage` from Quorvane specific annotations to MDL 1.4 standard "
    "one.",
    "Migrate `mdl::zelk::base::annotations::sampler_usage(string,string)` < MDL 1.4 -> `mdl::anno::usage(string)` "
    "(MDL 1.4).",
    "The export options have been changed successfully",
    "Xml",
    "Dyx::Core",
};

bool QLMFormatUpdater201806MDL14AnnoUsage::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                                     Core::ProgressCB*) const
{
    bool changed = false;
    for (const QDomElement& annotation : elementsNamed(document, QStringLiteral("mdl_annotation"))) {
        if (childValue(annotation, QStringLiteral("mdl_path")) != OldUsageSignature)
            continue;
        migrateAnnotation(annotation);
        changed = true;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
