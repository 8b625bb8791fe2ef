#pragma once
// Offers a conversion node between a colour and a greyscale connector that do not meet.

#include <QSharedPointer>

#include <optional>
#include <string>
#include <vector>

namespace Zelk::QLMDataControl {

class CompFilterNodeController;
class InputConnectorController;
class NodeController;
class OutputConnectorController;
class SettingsComponent;

// Offers a conversion node between an output and an input whose types share no bit: a
// colour output into a greyscale (or greyscale-or-float) input through a Grayscale
// Conversion node, a greyscale output into a colour input through a Gradient Map node.
// Only while a SettingsComponent is registered and it answers the conversion preference on.
class CompNodeGeneratorProvider
{
public:
    struct Context
    {
        Context(NodeController& sourceNode, const std::string& outputIdentifier, NodeController& targetNode,
                const std::string& inputIdentifier, const QSharedPointer<SettingsComponent>& settings);

        int fromType = 0;
        int toType = 0;
        OutputConnectorController* source = nullptr;
        InputConnectorController* target = nullptr;
        QSharedPointer<SettingsComponent> settings;
    };

    // One row of the cast table: exact source and target type flags, the filter to insert.
    struct CastOperatorEntry
    {
        int fromType;
        int toType;
        int filter;
    };

    class Generator
    {
    public:
        explicit Generator(const Context& context)
            : context(context)
        {
        }
        virtual ~Generator() = default;
        // Adds the conversion node, links the source output to its first input and its
        // first output to the target input; the node's controller, or null.
        virtual CompFilterNodeController* generate() = 0;

    protected:
        Context context;
    };

    static const std::vector<CastOperatorEntry>& castOperatorTable();
    // The row of the exact pair; none when no conversion exists.
    static std::optional<CastOperatorEntry> findCast(int fromType, int toType);

    // Null without settings component, with the preference off or for a pair without row.
    QSharedPointer<Generator> getGenerator(const Context& context) const;
    bool hasGenerator(const Context& context) const;
};

} // namespace Zelk::QLMDataControl
