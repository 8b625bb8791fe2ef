#pragma once
// Plain-text descriptions of a loaded module and its type conversions, for debugging MDL content.

#include <memory>
#include <ostream>

namespace Zelk::IRay {

class Context;
class MDLModule;

// Plain-text descriptions of one loaded module for people debugging MDL content: its types,
// functions (ordinary ones, then field selectors, then versioned operators), materials, with
// every definition's annotations and parameters; and the table of conversion constructors
// between the module's types. Nothing reads the text back.
class ModuleDumper
{
public:
    ModuleDumper(Context* context, std::shared_ptr<MDLModule> module);

    // Both write whole lines, flushing after each.
    void dump(std::ostream& out) const;
    void dumpConversions(std::ostream& out) const;

private:
    Context* context;
    std::shared_ptr<MDLModule> module;
};

} // namespace Zelk::IRay
