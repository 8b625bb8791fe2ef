/*
 * Builds the state that the passes of a link share and looks up its entries by uid, giving null
 * for an unknown one.
 */
#include "linker/passes/PassContext.h"

namespace Dyx::Linker::Detail {

void NodeScratch::reset()
{
    samplerSlots.clear();
    samplerOrder.clear();
    imageInputs.clear();
    dependencies.clear();
}

// pieces is declared before codePiece, so the pool already exists when this initializer allocates
// from it.
PassContext::PassContext(LinkSettings& linkSettings, const InputValueTable& values)
    : settings(&linkSettings)
    , inputValues(&values)
    , codePiece(&pieces.allocate(16))
{
    codeWriter.open(*codePiece, codeStore);
}

OutputEntry* PassContext::findOutput(uint32_t uid)
{
    auto it = outputs.find(uid);
    return it == outputs.end() ? nullptr : &it->second;
}

InputEntry* PassContext::findInput(uint32_t uid)
{
    auto it = inputs.find(uid);
    return it == inputs.end() ? nullptr : &it->second;
}

InputEntry& PassContext::inputForReference(uint32_t uid)
{
    auto [it, created] = inputs.try_emplace(uid);
    if (created)
        it->second.slot = 0, it->second.row = 0;
    return it->second;
}

void PassContext::beginGraph()
{
    ++graphCounter;
    // With 12 class 1 words in use, the next graph's variables start at word 12.
    counters.class1Base = counters.class1Words;
}

} // namespace Dyx::Linker::Detail
