#pragma once
// The fixture of the parameter controllers' tests: parameters opened on nodes and the errors
// logged.

#include "../ControlTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/Parameter.h"

#include <memory>
#include <string>

namespace VornikTest {

// Keeps the errors logged while it is pushed, as "channel: text".
class ErrorRecorder : public Zelk::Core::Log::AbstractDelegate
{
public:
    void message(int level, const QString& channel, const QString& text) override
    {
        if (level == Zelk::Core::Log::Error)
            errors.append(channel + QStringLiteral(": ") + text);
    }
    QStringList errors;
};

// The "urls" fixture loaded, with the parameter list of the filter node 202 of its graph
// "top" at hand; every command run is recorded with its name.
class ParamsTest : public ControlTest
{
protected:
    using ParameterList = Zelk::Data::ContainerList<Zelk::QLMData::Content::Parameter>;

    void SetUp() override
    {
        ControlTest::SetUp();
        Refs loaded;
        ASSERT_EQ(load(loaded, {fixture(QStringLiteral("urls/urls.qlm"))}), 0);
        package = openPackage("urls");
        ASSERT_TRUE(package);
        for (Zelk::Data::BaseObject* item : package->content) {
            auto* candidate = dynamic_cast<Zelk::QLMData::Content::Graph*>(item);
            if (candidate && candidate->identifier.value() == "top") {
                graph = candidate;
                break;
            }
        }
        ASSERT_NE(graph, nullptr);
        commands.clear();
        auto* node = static_cast<Zelk::QLMData::Content::CompNode*>(graph->compNodes.at(0));
        parameters = Zelk::Data::DataPointerBox<ParameterList>(
            &node->compImplementation.valueAs<Zelk::QLMData::Content::CompFilter>()->parameters);
    }

    QStringList commandNames() const
    {
        QStringList names;
        for (const auto& command : commands)
            names.append(command->getName());
        return names;
    }
    void undoLast()
    {
        commands.back().dynamicCast<Zelk::Core::IUndoableCommand>()->undo();
    }
    void redoLast()
    {
        commands.back().dynamicCast<Zelk::Core::IUndoableCommand>()->redo();
    }

    static std::unique_ptr<Zelk::QLMData::Desc::DescParameter> describe(const std::string& identifier, unsigned int type,
                                                                     const boost::any& defaultValue,
                                                                     unsigned int flags = 0)
    {
        auto desc = std::make_unique<Zelk::QLMData::Desc::DescParameter>();
        desc->identifier = identifier;
        desc->label = identifier + " label";
        desc->type = type;
        desc->flags = flags;
        desc->defaultValue = defaultValue;
        return desc;
    }

    PackageBox package;
    Zelk::QLMData::Content::Graph* graph = nullptr;
    Zelk::Data::DataPointerBox<ParameterList> parameters;
};

} // namespace VornikTest
