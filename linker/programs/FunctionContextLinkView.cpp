/*
 * Forwards the program writer's requests to the function context of the node and gathers input
 * uses and bindings in the uses record. Both are held by reference and must outlive the view.
 */
#include "linker/programs/FunctionContextLinkView.h"

#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/passes/PassContext.h"

namespace Dyx::Linker::Detail {

namespace {
// The node index of an input that is not connected.
constexpr uint32_t NotConnected = 0xFFFFFFFFu;
} // namespace

FunctionContextLinkView::FunctionContextLinkView(DynCl::FunctionContext& context, DynCl::FunctionUses& uses)
    : m_context(context)
    , m_uses(uses)
{
}

uint32_t FunctionContextLinkView::remapUid(uint32_t uid)
{
    return m_context.remapUid(uid);
}

const uint32_t* FunctionContextLinkView::findBoundInputAndRecordUse(uint32_t uid)
{
    return m_context.findBoundInputAndRecordUse(uid);
}

void FunctionContextLinkView::appendUsedInput(uint32_t uid)
{
    appendIfNotLast(m_uses, uid);
}

uint16_t FunctionContextLinkView::addBinding(uint32_t value, uint16_t slot)
{
    return m_context.addBinding(m_uses, value, slot);
}

void FunctionContextLinkView::raiseCounter(uint32_t counter, uint32_t slot)
{
    m_context.raiseCounter(counter, slot);
}

uint32_t FunctionContextLinkView::samplerCount() const
{
    // A context without an input array reports zero samplers, which keeps callers that check the
    // count from indexing a null array.
    return m_context.inputs ? m_context.inputCount : 0;
}

bool FunctionContextLinkView::samplerBound(uint32_t index) const
{
    // The index is not checked here: it must be below samplerCount().
    return m_context.inputs[index] != NotConnected;
}

uint8_t FunctionContextLinkView::samplerFlags(uint32_t index) const
{
    // Call this only for a connected input, since it reads that node's header.
    return uint8_t(m_context.inputNode(index).header & 0xFFu);
}

uint32_t FunctionContextLinkView::samplerSlot(uint32_t index)
{
    return m_context.samplerSlot(index);
}

} // namespace Dyx::Linker::Detail
