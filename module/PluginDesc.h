#pragma once
// Plug-in descriptions (inputs, outputs, annotations, link rules) and the plug-in instances of them.

#include "module/Annotations.h"
#include "module/PropertyDesc.h"
#include "module/PropertyDescMap.h"
#include "module/Signal.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::Module {

class PluginDesc;

// A rule on links into one input: 0 refuses, 1 allows, 2 lets the type test decide.
class PluginLinkRule {
public:
    virtual ~PluginLinkRule();
    virtual int check(const PluginDesc& owner, const std::string& inputName, const PluginDesc& source,
                      const std::string& outputName) const = 0;
};

// The per-input link rules a plug-in description owns.
class PluginLinkRules {
public:
    explicit PluginLinkRules(const PluginDesc* owner_) : owner(owner_) {}

    bool canLink(const std::string& inputName, const PluginDesc& source, const std::string& outputName) const;
    void addRule(const std::string& inputName, const std::shared_ptr<PluginLinkRule>& rule);
    void setRules(const std::string& inputName, const std::vector<std::shared_ptr<PluginLinkRule>>& rules);
    std::vector<std::shared_ptr<PluginLinkRule>>& getRules(const std::string& inputName);

private:
    const PluginDesc* owner;
    std::unordered_map<std::string, std::vector<std::shared_ptr<PluginLinkRule>>> rules;
};

// Describes one kind of node: identifier, kind name, inputs, outputs and annotations.
class PluginDesc {
public:
    PluginDesc(const std::string& identifier_, const std::string& typeName_);
    virtual ~PluginDesc();
    PluginDesc(const PluginDesc&) = delete;
    PluginDesc& operator=(const PluginDesc&) = delete;

    const std::string& getIdentifier() const { return identifier; }
    const std::string& getTypeName() const { return typeName; }

    // Adding raises inputsChanged / outputsChanged only when the name was free.
    bool addInput(std::shared_ptr<PropertyDesc> desc, std::optional<std::size_t> position = std::nullopt);
    bool addOutput(std::shared_ptr<PropertyDesc> desc, std::optional<std::size_t> position = std::nullopt);
    bool canLink(const std::string& inputName, const PluginDesc& source, const std::string& outputName) const
    {
        return linkRules->canLink(inputName, source, outputName);
    }

    Signal<> inputsChanged;
    Signal<const std::string&, const std::string&> inputUpdated;
    Signal<> outputsChanged;
    Signal<const std::string&, const std::string&> outputUpdated;
    std::string identifier;
    std::string typeName;
    PropertyDescMapT<PropertyDesc> inputs;
    PropertyDescMapT<PropertyDesc> outputs;
    Annotations annotations;
    std::unique_ptr<PluginLinkRules> linkRules;
};

// A plug-in instance; values of kind Plugin refer to it and never copy it.
class Plugin {
public:
    explicit Plugin(std::shared_ptr<PluginDesc> desc_) : desc(std::move(desc_)) {}
    virtual ~Plugin();
    const std::shared_ptr<PluginDesc>& getDesc() const { return desc; }
    // The identifier of the plug-in's description.
    virtual std::string toString() const;

private:
    std::shared_ptr<PluginDesc> desc;
};

} // namespace Zelk::Module
