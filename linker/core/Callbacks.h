#pragma once
// The host side of a linker core: told of every uid collision resolved at intake.

namespace Dyx::Linker {

// The host side of a linker core: told about every uid collision resolved at intake.
class Callbacks
{
public:
    virtual ~Callbacks() = default;
    // kind 0: output uid, 1: input uid. True when the host took the report.
    virtual bool report(unsigned kind, unsigned oldUid, unsigned newUid) = 0;
};

} // namespace Dyx::Linker
