#pragma once
// The program writer's view of a node being linked, through its function context.

#include "linker/programs/ProgramLinkView.h"

namespace Dyx::Linker::Detail::DynCl {
class FunctionContext;
struct FunctionUses;
} // namespace Dyx::Linker::Detail::DynCl

namespace Dyx::Linker::Detail {

// The program writer's view of a node being linked: its function context and the uses of
// the function being written. Samplers are the node's inputs; an input node whose header
// has bit 0 set is a colour image.
class FunctionContextLinkView final : public ProgramLinkView
{
public:
    FunctionContextLinkView(DynCl::FunctionContext& context, DynCl::FunctionUses& uses);

    uint32_t remapUid(uint32_t uid) override;
    const uint32_t* findBoundInputAndRecordUse(uint32_t uid) override;
    void appendUsedInput(uint32_t uid) override;
    uint16_t addBinding(uint32_t value, uint16_t slot) override;
    void raiseCounter(uint32_t counter, uint32_t slot) override;
    uint32_t samplerCount() const override;
    bool samplerBound(uint32_t index) const override;
    uint8_t samplerFlags(uint32_t index) const override;
    uint32_t samplerSlot(uint32_t index) override;

private:
    DynCl::FunctionContext& m_context;
    DynCl::FunctionUses& m_uses;
};

} // namespace Dyx::Linker::Detail
