#pragma once
// What the function program writer asks of the link while it writes one node's function.

#include <cstdint>

namespace Dyx::Linker::Detail {

// What the function program writer asks of the link while it writes one node's function:
// the node's function context and the uses of the function being written.
class ProgramLinkView
{
public:
    virtual ~ProgramLinkView() = default;

    // The uid an input got when the intake renamed it, else uid.
    virtual uint32_t remapUid(uint32_t uid) = 0;
    // The four value words of an input bound at link time (recording the node as its user),
    // or null for an input the engine provides.
    virtual const uint32_t* findBoundInputAndRecordUse(uint32_t uid) = 0;
    // Adds uid to the function's input list unless it is its last element.
    virtual void appendUsedInput(uint32_t uid) = 0;
    // Records a variable access (value 0 read, 1 write) of a class-1 slot of the graph and
    // returns the binding slot it maps to.
    virtual uint16_t addBinding(uint32_t value, uint16_t slot) = 0;
    // Raises slot counter `counter` (class 2 or 3 here) to at least slot + 1.
    virtual void raiseCounter(uint32_t counter, uint32_t slot) = 0;

    virtual uint32_t samplerCount() const = 0;
    // False for a sampler whose input is not connected (it reads zero).
    virtual bool samplerBound(uint32_t index) const = 0;
    // Bit 0: the sampler's texture is colour.
    virtual uint8_t samplerFlags(uint32_t index) const = 0;
    // The sampler slot of sampler `index`, handed out in order of first use.
    virtual uint32_t samplerSlot(uint32_t index) = 0;
};

} // namespace Dyx::Linker::Detail
