#pragma once
// The description of one MDL module's types and definitions, as text lines or as JSON.

#include <QByteArray>

#include <functional>
#include <list>
#include <string>

namespace Zelk::IRay {

class Context;
class MDLModule;

// Describes one MDL module: its types, function and material definitions with their
// parameters, defaults and annotations, as text lines or as an indented JSON document. Built
// on the stack for one module; the caller keeps the module alive.
class ModuleDescription
{
public:
    ModuleDescription(Context* context, MDLModule* module);

    // Hands on one piece of the description's text; false when it could not be written.
    using Write = std::function<bool(const QByteArray& piece)>;

    // Appends the listing, one line per element, without line ends.
    void toText(std::list<std::string>& lines) const;
    // The JSON document through `write`, piece by piece in order; false once a piece could not
    // be written (no piece is handed on after it).
    [[nodiscard]] bool writeJson(const Write& write) const;

private:
    Context* context;
    MDLModule* module;
};

// "uniform", "varying", both joined by ";", "auto" for none, empty for other bits only.
std::string typeModifierText(int flags);

} // namespace Zelk::IRay
