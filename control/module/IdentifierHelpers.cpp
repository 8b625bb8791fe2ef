#include "control/module/IdentifierHelpers.h"

#include "package/mdl/MDLGraph.h"
#include "control/module/ModuleGraphController.h"
#include "control/module/ModuleGraphIOListener.h"
#include "package/content/identifiers/Identifier.h"

#include <cstdint>

namespace Dyx::ModuleDataControl {

namespace {

// The node that holds the implementation: its union's parent.
const MDLData::Content::MDLGraphNode* nodeOf(const MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance& implementation)
{
    const Zelk::Data::BaseObject* union_ = implementation.parent();
    return union_ ? dynamic_cast<const MDLData::Content::MDLGraphNode*>(union_->parent()) : nullptr;
}

} // namespace

bool isIdentifierUsed(const ModuleGraphIOListener& listener, const QString& identifier)
{
    return listener.findGraphIO(identifier.toStdString()) != nullptr;
}

QString makeUniqueIdentifier(const QString& text, const QString& fallback, const ModuleGraphIOListener& listener)
{
    const QString candidate = Zelk::QLMData::sanitizeIdentifierOr(text, fallback);
    if (!isIdentifierUsed(listener, candidate))
        return candidate;
    QString stem = candidate;
    // A 32-bit counter: after 4294967295 the tries go on at 0.
    std::uint32_t number = 1;
    if (const qsizetype underscore = candidate.lastIndexOf(QLatin1Char('_')); underscore >= 0) {
        bool ok = false;
        const uint suffix = candidate.mid(underscore + 1).toUInt(&ok, 10);
        if (ok) {
            stem = candidate.left(underscore);
            number = suffix;
        }
    }
    stem += QLatin1Char('_');
    for (;; ++number)
        if (const QString attempt = stem + QString::number(number); !isIdentifierUsed(listener, attempt))
            return attempt;
}

QString makeUniqueInputIdentifier(const ModuleGraphController* controller, const QString& text)
{
    const QString base = text.isEmpty() ? QStringLiteral("constant") : text;
    return controller ? makeUniqueIdentifier(base, QString(), controller->getInputsListener()) : base;
}

bool isInstanceInputConnected(const std::string& name, const MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance& implementation)
{
    const MDLData::Content::MDLGraphNode* node = nodeOf(implementation);
    if (!node)
        return false;
    for (const Zelk::Data::BaseObject* child : node->connections)
        if (static_cast<const Zelk::QLMData::Content::Connection*>(child)->identifier.value() == name)
            return true;
    return false;
}

bool isInstanceOutputConnected(const std::string& name, const MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance& implementation)
{
    const Zelk::QLMData::Content::OutputBridging* bridging = nullptr;
    for (const Zelk::Data::BaseObject* child : implementation.outputBridgings)
        if (const auto* candidate = static_cast<const Zelk::QLMData::Content::OutputBridging*>(child);
            candidate->identifier.value() == name) {
            bridging = candidate;
            break;
        }
    const MDLData::Content::MDLGraphNode* node = nodeOf(implementation);
    const Zelk::Data::BaseObject* nodes = node ? node->parent() : nullptr;
    if (!bridging || !nodes)
        return false;
    bool connected = false;
    nodes->forEachChild([&](Zelk::Data::BaseObject* child) {
        const auto* other = dynamic_cast<const Zelk::QLMData::Content::Node*>(child);
        if (!other)
            return false;
        for (const Zelk::Data::BaseObject* item : other->connections) {
            const auto* connection = static_cast<const Zelk::QLMData::Content::Connection*>(item);
            if (connection->connRef.value() == node->uid.value() && connection->connRefOutput.value() == bridging->uid.value()) {
                connected = true;
                return true;
            }
        }
        return false;
    });
    return connected;
}

} // namespace Dyx::ModuleDataControl
