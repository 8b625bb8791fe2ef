#pragma once
// The description of one MDL module's types and definitions, as text lines or as JSON.

#include <QByteArray>

#include <functional>

namespace Zelk::IRay {

class Context;
class MDLModule;

// Describes one MDL module: its types, function and material definitions with their
// parameters, defaults and annotations, as text lines or as an indented JSON document. Built
// on the stack for one module; the caller keeps the module alive. Both forms are handed on
// through `write`, piece by piece in order; false once a piece could not be written (no piece
// is handed on after it).
class ModuleDescription
{
public:
    ModuleDescription(Context* context, MDLModule* module);

    // Hands on one piece of the description's text; false when it could not be written.
    using Write = std::function<bool(const QByteArray& piece)>;

    // The listing, one line per element, joined by line feeds with none after the last.
    [[nodiscard]] bool writeText(const Write& write) const;
    [[nodiscard]] bool writeJson(const Write& write) const;

private:
    Context* context;
    MDLModule* module;
};

} // namespace Zelk::IRay
