/*
 * Decides whether an output may feed an input, and grows a description's inputs and outputs while
 * telling listeners. A PluginDesc creates its PluginLinkRules with a pointer back to itself, and
 * canLink reads the owner's inputs through it.
 */
#include "module/PluginDesc.h"

namespace Zelk::Module {

PluginLinkRule::~PluginLinkRule() = default;

bool PluginLinkRules::canLink(const std::string& inputName, const PluginDesc& source,
                              const std::string& outputName) const
{
    // An input without an entry goes straight to the type test. With an entry, the first 1 allows
    // the link at once, a 2 is remembered, and without either the link is refused, so an empty
    // list refuses too. A null rule counts as 0.
    const auto it = rules.find(inputName);
    if (it != rules.end()) {
        bool typeTest = false;
        for (const auto& rule : it->second) {
            const int answer = rule ? rule->check(*owner, inputName, source, outputName) : 0;
            if (answer == 1)
                return true;
            typeTest = typeTest || answer == 2;
        }
        if (!typeTest)
            return false;
    }
    // Type equality includes the modifier, so a varying float does not match a plain one here.
    const auto input = owner->inputs.get(inputName);
    const auto output = source.outputs.get(outputName);
    return input && output && input->type == output->type;
}

void PluginLinkRules::addRule(const std::string& inputName, const std::shared_ptr<PluginLinkRule>& rule)
{
    rules[inputName].push_back(rule);
}

void PluginLinkRules::setRules(const std::string& inputName, const std::vector<std::shared_ptr<PluginLinkRule>>& list)
{
    auto& target = rules[inputName];
    // The list may be the very vector getRules handed out; then there is nothing to copy.
    if (&target != &list)
        target = list;
}

std::vector<std::shared_ptr<PluginLinkRule>>& PluginLinkRules::getRules(const std::string& inputName)
{
    // An unknown name gets an empty list inserted, and the caller edits the stored list directly.
    return rules[inputName];
}

PluginDesc::PluginDesc(const std::string& identifier_, const std::string& typeName_)
    : identifier(identifier_), typeName(typeName_), linkRules(std::make_unique<PluginLinkRules>(this))
{
}

PluginDesc::~PluginDesc() = default;

bool PluginDesc::addInput(std::shared_ptr<PropertyDesc> desc, std::optional<std::size_t> position)
{
    if (!inputs.add(std::move(desc), position))
        return false;
    inputsChanged.emitSignal();
    return true;
}

bool PluginDesc::addOutput(std::shared_ptr<PropertyDesc> desc, std::optional<std::size_t> position)
{
    if (!outputs.add(std::move(desc), position))
        return false;
    outputsChanged.emitSignal();
    return true;
}

Plugin::~Plugin() = default;

std::string Plugin::toString() const { return desc ? desc->getIdentifier() : std::string(); }

} // namespace Zelk::Module
