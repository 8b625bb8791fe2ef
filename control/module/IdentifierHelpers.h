#pragma once
// Unique identifiers for module graph inputs and outputs: sanitised, then numbered "_<n>".

#include <QString>

#include <string>

namespace Dyx::MDLData::Content {
struct MDLGraphNodeImplementationMDLGraphInstance;
}

namespace Dyx::ModuleDataControl {

class ModuleGraphController;
class ModuleGraphIOListener;

// The sanitized text (or fallback) when no live entry of the listener bears it, else made
// unique by "_<n>", counting on from a number it already ends with ("gain_3" -> "gain_4").
QString makeUniqueIdentifier(const QString& text, const QString& fallback, const ModuleGraphIOListener& listener);
bool isIdentifierUsed(const ModuleGraphIOListener& listener, const QString& identifier);
// Unique among the graph's inputs only, "constant" standing for an empty text; never empty.
QString makeUniqueInputIdentifier(const ModuleGraphController* controller, const QString& text);
// Whether a connection of the instance's node feeds the input of that name.
bool isInstanceInputConnected(const std::string& name, const MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance& implementation);
// Whether a node of the graph reads the output bridging of that name (the first of it).
bool isInstanceOutputConnected(const std::string& name, const MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance& implementation);

} // namespace Dyx::ModuleDataControl
