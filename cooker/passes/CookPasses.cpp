/*
 * Drives the whole cook over one shared CookPassContext: runCookPasses calls the passes in a fixed
 * order and turns a wrongly typed value into a diagnostic. Each pass reads and rewrites pass.root,
 * which the merge creates, so no other pass can come before it. The two built-in inputs are added
 * only once all passes have succeeded.
 */
#include "cooker/passes/CookPasses.h"

#include "cooker/CookContext.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/GraphStruct.h"
#include "package/content/descriptions/DescType.h"

#include <boost/any.hpp>
#include <boost/variant/get.hpp>

#include <QCoreApplication>

namespace Zelk::Cooker::Detail {

namespace {

namespace Type = QLMData::Desc::Type;

void addBuiltinInput(GraphStruct& root, std::uint32_t uid, const char* identifier, std::uint32_t engineType,
                     std::uint32_t type, int index, const ParamValue& value)
{
    ParamInputStructPtr input(new ParamInputStruct);
    input->uid = uid;
    input->graph = &root;
    input->identifier = identifier;
    input->engineType = engineType;
    input->type = type;
    input->index = index;
    input->defaultValue = new ParamStruct;
    input->defaultValue->type = type;
    input->defaultValue->value = value;
    // emplace keeps an entry that already has this uid; the input made here is then released
    // unused.
    root.inputs.emplace(uid, input);
}

bool runPasses(CookPassContext& pass)
{
    // The results of the merge and the override pass are not looked at because both are always
    // true; only orderNodes decides the result.
    mergeGraphs(pass);
    if (pass.context.hasOption(CookContext::OptionExposeInputNodes))
        replaceOverriddenOutputs(pass);
    resolveConnections(pass);
    pruneUnreachableNodes(pass);
    assignValueSlots(pass);
    evaluateNodeParameters(pass);
    // A bypass can leave nodes that no output reaches any more, so they are pruned before size
    // conversions and ordering spend work on them.
    if (bypassNeutralNodes(pass))
        pruneUnreachableNodes(pass);
    insertSizeConversions(pass);
    return orderNodes(pass);
}

} // namespace

void addBuiltinInputs(CookPassContext& pass)
{
    GraphStruct& root = *pass.root;
    addBuiltinInput(root, 0x80000000, "$time", 0, Type::FLOAT1, 0, ParamValue(0.0f));
    addBuiltinInput(root, 0x80000001, "$normalformat", 4, Type::INTEGER1, 1, ParamValue(0u));
}

bool runCookPasses(CookPassContext& pass)
{
    // The passes read resolved values as the kinds their parameters have; a value of
    // another kind is a fault of the content that must fail the cook, not escape it.
    try {
        if (!runPasses(pass))
            return false;
    } catch (const boost::bad_get&) {
        pass.context.errors.add(Errors::ErrorLevel, Errors::GraphCode,
                                QCoreApplication::translate("Zelk::Cooker", "A resolved node parameter has the wrong type"));
        return false;
    } catch (const boost::bad_any_cast&) {
        pass.context.errors.add(Errors::ErrorLevel, Errors::GraphCode,
                                QCoreApplication::translate("Zelk::Cooker", "A parameter default has the wrong type"));
        return false;
    }
    addBuiltinInputs(pass);
    return true;
}

} // namespace Zelk::Cooker::Detail
