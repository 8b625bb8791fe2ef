// Executing a render graph: pass order, device resources for every declaration, per-subresource
// state tracking with merged barriers, render passes, the passes' callbacks, final states of
// imported resources, write-back of histories and the pool's ageing.
#include <algorithm>
#include <cstring>

#include "krx/renderer/CommandList.h"
#include "krx/frames/PushContext.h"
#include "krx/frames/RenderGraphRecords.h"

namespace Zelk::KRX {

// Sizes the map to rows (mips) × columns (layers) and sets each cell to `state`. The arrays are
// kept when they are large enough; otherwise they grow at least twofold, so a capacity of 6 asked
// for 8 cells becomes 12. The old contents are not carried over. When an allocation fails the map
// ends up with 0 rows and 0 columns, which makes every clamped range empty and leads to no
// barriers.
void resetStateMap(KRXSubresourceStateMap& map, uint32_t rows, uint32_t columns, uint64_t state)
{
    const uint64_t cells = uint64_t(rows) * columns;
    if (cells > map.capacity) {
        const KRXAllocator* heap = renderGraphServices().memory->heap;
        const uint64_t capacity = std::max<uint64_t>(cells, 2ull * map.capacity);
        // Resets the capacity to 0 as well, which is why the new capacity is computed before this
        // call.
        freeStateMap(map);
        map.states = static_cast<uint64_t*>(heap->allocate(heap->userData, capacity * sizeof(uint64_t), 8));
        map.stamps = static_cast<uint32_t*>(heap->allocate(heap->userData, capacity * sizeof(uint32_t), 4));
        if (!map.states || !map.stamps) {
            freeStateMap(map);
            rows = columns = 0;
        } else {
            map.capacity = uint32_t(capacity);
        }
    }
    map.rows = rows;
    map.columns = columns;
    // Stamp 0 on the map and in all cells is a neutral start: `transition` raises the map's stamp
    // before it compares, so no cell counts as already moved.
    map.stamp = 0;
    for (uint64_t i = 0; i < uint64_t(rows) * columns; ++i) {
        map.states[i] = state;
        map.stamps[i] = 0;
    }
}

void freeStateMap(KRXSubresourceStateMap& map)
{
    const KRXAllocator* heap = renderGraphServices().memory->heap;
    if (map.states)
        heap->release(heap->userData, map.states);
    if (map.stamps)
        heap->release(heap->userData, map.stamps);
    // Clearing the pointers and the capacity makes a second call harmless and lets `resetStateMap`
    // allocate again.
    map = {};
}

namespace {

// Ten bits at 54 to 63 give positions 0 to 1023. Position 1024 shifted by 54 would leave the
// 64-bit key altogether and collide with position 0.
constexpr size_t maxPasses = 1024;

// Places a phase in bits 51 to 53, between the pass position above and the low bits below, so it
// must stay within 0 to 7. Within one pass the graph uses 0 for the marker start and barriers, 1
// for the render pass begin, 3 for the callback's commands, 5 for the render pass end and 6 for
// the marker end.
constexpr uint64_t phaseKey(uint64_t key, uint64_t phase) { return key | phase << 51; }

constexpr const char* graphMarkerFile = "code\\Graphics\\src\\RenderEngine\\krxRenderGraph";

// The command-list slots the graph records through.
enum GraphCommandSlot : uint32_t {
    bufferBarrierSlot = 21,
    textureBarrierSlot = 22,
    renderPassBeginSlot = 23,
    renderPassEndSlot = 24,
    scopeBeginSlot = 28,
    scopeEndSlot = 29,
};

// Records into the push context's command list and creates through its resource context.
struct Recorder {
    KRXResourceContext* resources;
    KRXCommandList* list;

    KRXCommandListContext* context() const
    {
        return static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
    }
    // Appends a command through the given slot and returns the storage for its payload. Callers
    // check for null before they fill it in. The key sets the command's place, so the graph may
    // record an end before the commands it encloses.
    void* record(uint32_t slot, uint64_t key) const
    {
        return reinterpret_cast<KRXCommandRecordFn>(list->operations[slot])(context(), key);
    }
    KRXResourceContextState* state() const
    {
        return static_cast<KRXResourceContextState*>(resources->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    }
    void textureBarrier(const KRXTextureBarrier& barrier, uint64_t key) const
    {
        if (void* payload = record(textureBarrierSlot, key))
            std::memcpy(payload, &barrier, sizeof barrier);
    }
    // Buffers carry one state for their whole extent, so the barrier starts at offset 0 and has
    // the largest possible size instead of a range.
    void bufferBarrier(uint32_t buffer, uint64_t oldState, uint64_t newState, uint64_t key) const
    {
        const KRXBufferBarrier barrier{buffer, 0, ~0ull, oldState, newState};
        if (void* payload = record(bufferBarrierSlot, key))
            std::memcpy(payload, &barrier, sizeof barrier);
    }
    void beginScope(uint64_t key, const char* name, const char* file, const char* function, uint32_t line) const
    {
        auto* marker = static_cast<KRXDebugMarker*>(
            reinterpret_cast<KRXCommandLabelFn>(list->operations[scopeBeginSlot])(context(), key, name, 0, 0, 0, 0));
        if (!marker)
            return;
        marker->file = file;
        marker->function = function;
        marker->line = line;
    }
    void endScope(uint64_t key) const { record(scopeEndSlot, key); }
    uint32_t createTexture(const KRXTextureDesc& desc) const
    {
        // The handle starts at 0, which the graph reads as no device object, so a creation that
        // writes nothing yields 0.
        uint32_t handle = 0;
        reinterpret_cast<KRXResourceContextOps::CreateTexture>(resources->operations[8])(state(), &desc, &handle);
        return handle;
    }
    uint32_t createBuffer(const KRXBufferDesc& desc) const
    {
        uint32_t handle = 0;
        reinterpret_cast<KRXResourceContextOps::CreateBuffer>(resources->operations[5])(state(), &desc, &handle);
        return handle;
    }
    const char* transientText(const std::string& text) const
    {
        // One extra byte takes the terminator. The copy lives in the resource context's memory, so
        // the recorded marker does not point into the graph's own string.
        auto* copy = static_cast<char*>(
            reinterpret_cast<KRXResourceContextOps::Allocate>(resources->operations[2])(state(), text.size() + 1, 1));
        if (copy)
            std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }
};

// Half-open bounds: mips m0 up to but excluding m1, layers l0 up to but excluding l1.
struct Range {
    uint32_t m0, m1, l0, l1;
};

// Cuts a base and count to the map. Each count is limited by what remains after the base, so `~0u`
// means "the rest" and the sum cannot overflow. With 5 mips, base 3 and count `~0u` give 3 to 5,
// while base 7 gives the empty range 5 to 5.
Range clampRange(const KRXSubresourceStateMap& map, uint32_t baseMip, uint32_t mipCount, uint32_t baseLayer,
                 uint32_t layerCount)
{
    Range r{};
    r.m0 = std::min(baseMip, map.rows);
    r.m1 = r.m0 + std::min(mipCount, map.rows - r.m0);
    r.l0 = std::min(baseLayer, map.columns);
    r.l1 = r.l0 + std::min(layerCount, map.columns - r.l0);
    return r;
}

// Moves a range to `state`, merging cells that share their old state into rectangles of
// mips × layers. With `flags` (the default final states of imported ranges), the whole map is
// scanned and only unflagged cells move.
void transition(const Recorder& recorder, KRXSubresourceStateMap& map, uint32_t texture, Range range, uint64_t state,
                uint64_t key, uint8_t* flags = nullptr)
{
    // A state of 0 asks for no change, which is how a final state of 0 leaves a resource as it was
    // last used.
    if (state == 0)
        return;
    // Raising the stamp makes the marks of earlier calls stale without clearing the array. The
    // marks are needed because a moved cell holds the new state, which can equal the old state
    // being matched, and it would then be picked up twice.
    if (!flags)
        ++map.stamp;
    const uint32_t columns = map.columns;
    auto handled = [&](uint32_t cell) { return flags ? flags[cell] != 0 : map.stamps[cell] == map.stamp; };
    auto take = [&](uint32_t cell) {
        map.states[cell] = state;
        map.stamps[cell] = map.stamp;
        if (flags)
            flags[cell] = 1;
    };
    for (uint32_t m = range.m0; m < range.m1; ++m) {
        for (uint32_t l = range.l0; l < range.l1; ++l) {
            const uint32_t cell = m * columns + l;
            if (handled(cell))
                continue;
            // Reads the old state before `take` overwrites it. The old and new states are not
            // compared, so a cell that is already in `state` still gets a barrier.
            KRXTextureBarrier barrier{texture, m, 1, l, 1, map.states[cell], state};
            take(cell);
            // Widens the barrier along the layers of this mip. Advancing `l` here also makes the
            // outer loop skip the cells just taken.
            while (l + 1 < range.l1 && !handled(m * columns + l + 1) && map.states[m * columns + l + 1] == barrier.oldState) {
                take(m * columns + l + 1);
                ++barrier.layerCount;
                ++l;
            }
            // Extends the rectangle downwards while a following mip matches over the full width.
            // With 2 mips × 3 layers in one state, this gives a single barrier. If mip 1, layer 2
            // differs, it gives three: mip 0 with layers 0 to 2, mip 1 with layers 0 to 1, and mip
            // 1 with layer 2.
            for (uint32_t m2 = m + 1; m2 < range.m1; ++m2) {
                // In the flagged scan the run may go past the barrier's width, and a wider row
                // then ends the rectangle just as a narrower one does. Without flags the run stops
                // at the width, and surplus cells of that row are left for a later barrier.
                const uint32_t limit = flags ? range.l1 - barrier.baseLayer : barrier.layerCount;
                uint32_t run = 0;
                while (run < limit) {
                    const uint32_t next = m2 * columns + barrier.baseLayer + run;
                    if (barrier.baseLayer + run >= range.l1 || handled(next) || map.states[next] != barrier.oldState)
                        break;
                    ++run;
                }
                if (run != barrier.layerCount)
                    break;
                // Cells are taken only once the whole row is known to match; a partial row stays
                // untouched for a later barrier.
                for (uint32_t i = 0; i < run; ++i)
                    take(m2 * columns + barrier.baseLayer + i);
                ++barrier.mipCount;
            }
            recorder.textureBarrier(barrier, key);
        }
    }
}

// Words 3 to 6 of a view are read as base mip, mip count, base layer and layer count.
void transitionView(const Recorder& recorder, KRXSubresourceStateMap& map, uint32_t texture, const KRXTextureView& view,
                    uint64_t state, uint64_t key)
{
    transition(recorder, map, texture, clampRange(map, view.words[3], view.words[4], view.words[5], view.words[6]),
               state, key);
}

// Execution-local state of one texture declaration: the map is either its own or a version's.
struct TextureState {
    uint32_t device = 0;
    KRXSubresourceStateMap local;
    // Points into the object itself, so a copied or moved TextureState would still refer to the
    // source's `local`. The execution keeps these in a vector that is sized once and never grows.
    KRXSubresourceStateMap* map = &local;
};

struct BufferState {
    uint32_t device = 0;
    uint64_t state = 0;
};

// Merges the pass groups into the main order and returns 1-based pass indices. A group at position
// p runs after the first p main passes: main order 1, 2, 4 with a group at position 1 holding pass
// 3 gives 1, 3, 2, 4. Positions past the end place the group last.
std::vector<uint32_t> executionOrder(const KRXRenderGraph& graph)
{
    std::vector<const KRXPassGroup*> groups;
    for (const KRXPassGroup& group : graph.groups)
        groups.push_back(&group);
    // Groups of equal position keep the order in which they were created.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const KRXPassGroup* a, const KRXPassGroup* b) { return a->position < b->position; });
    std::vector<uint32_t> order;
    size_t next = 0;
    for (const KRXPassGroup* group : groups) {
        const size_t until = std::min<size_t>(group->position, graph.mainOrder.size());
        for (; next < until; ++next)
            order.push_back(graph.mainOrder[next]);
        order.insert(order.end(), group->passes.begin(), group->passes.end());
    }
    for (; next < graph.mainOrder.size(); ++next)
        order.push_back(graph.mainOrder[next]);
    return order;
}

// A pooled device object of the description's hash, created and added to the pool when none
// is free; either way it counts as handed out in this execution.
template <typename Desc, typename Create>
uint32_t pooled(std::unordered_map<uint64_t, KRXFreeList>& lists, int32_t lifetime, uint64_t hash, const Desc& desc,
                Create create)
{
    uint32_t device = poolTake(lists, hash, lifetime);
    if (!device) {
        // The new object goes into the pool first and is then taken like any other, so both paths
        // do the same bookkeeping.
        poolAdd(lists, hash, create(desc), lifetime);
        device = poolTake(lists, hash, lifetime);
    }
    return device;
}

uint32_t pooledTexture(const Recorder& recorder, KRXResourcePool& pool, const KRXTextureDesc& desc)
{
    return pooled(pool.textures, pool.lifetime, hashTextureDesc(desc), desc,
                  [&](const KRXTextureDesc& d) { return recorder.createTexture(d); });
}

uint32_t pooledBuffer(const Recorder& recorder, KRXResourcePool& pool, const KRXBufferDesc& desc)
{
    return pooled(pool.buffers, pool.lifetime, hashBufferDesc(desc), desc,
                  [&](const KRXBufferDesc& d) { return recorder.createBuffer(d); });
}

// Finds the device texture for a declaration and the state map that the passes will track it in.
// Persistent and version kinds share the map stored in the version, so their states carry on from
// there; all others use the local map.
void prepareTexture(const KRXRenderGraph& graph, const Recorder& recorder, const KRXGraphTexture& texture,
                    TextureState& out)
{
    KRXResourcePool& pool = *graph.pool;
    switch (texture.kind) {
    case KRX_GRAPH_TEXTURE_SIZED:
    case KRX_GRAPH_TEXTURE_DESCRIBED: {
        const KRXTextureDesc desc =
            texture.kind == KRX_GRAPH_TEXTURE_SIZED ? graphTextureDesc(graph, texture.sized) : texture.described;
        // A declaration tied to a version bypasses the pool and creates the version's texture on
        // first need. Its states are tracked in the local map, which `executeRenderGraph` hands to
        // the version at the end.
        if (texture.version) {
            if (!texture.version->texture)
                texture.version->texture = recorder.createTexture(desc);
            out.device = texture.version->texture;
        } else {
            out.device = pooledTexture(recorder, pool, desc);
        }
        resetStateMap(out.local, desc.mipCount, textureLayerColumns(desc), KRX_GRAPH_STATE_UNDEFINED);
        return;
    }
    case KRX_GRAPH_TEXTURE_IMPORTED:
        out.device = texture.imported.texture;
        // A plain import comes without a description, so one cell stands for it and its barriers
        // name mip 0 and layer 0 only. The import with ranges tracks more subresources.
        resetStateMap(out.local, 1, 1, texture.imported.initialState);
        return;
    case KRX_GRAPH_TEXTURE_IMPORTED_STATES: {
        const KRXImportedTextureStates& states = texture.states;
        out.device = states.texture;
        resetStateMap(out.local, states.desc.mipCount, textureLayerColumns(states.desc), states.defaultInitialState);
        // The default state is already in every cell, so ranges only overwrite their own part, and
        // where two overlap the later one wins. A null range pointer is treated as no ranges.
        for (uint32_t i = 0; i < states.rangeCount && states.ranges; ++i) {
            const KRXSubresourceRangeStates& r = states.ranges[i];
            const Range range = clampRange(out.local, r.baseMip, r.mipCount, r.baseLayer, r.layerCount);
            for (uint32_t m = range.m0; m < range.m1; ++m)
                for (uint32_t l = range.l0; l < range.l1; ++l)
                    out.local.states[m * out.local.columns + l] = r.initialState;
        }
        return;
    }
    case KRX_GRAPH_TEXTURE_PERSISTENT_SIZED:
    case KRX_GRAPH_TEXTURE_PERSISTENT_DESCRIBED: {
        const KRXTextureDesc desc = texture.kind == KRX_GRAPH_TEXTURE_PERSISTENT_SIZED
                                        ? graphTextureDesc(graph, texture.sized)
                                        : texture.described;
        auto history = pool.textureHistories.find(texture.key);
        if (history != pool.textureHistories.end()) {
            // A version's texture is made for this description: its hash is known, so the next
            // acquisition keeps the texture instead of recycling it as of an unknown one.
            const uint64_t hash = hashTextureDesc(desc);
            for (KRXTextureVersion& version : history->second.versions) {
                if (!version.texture) {
                    version.texture = recorder.createTexture(desc);
                    version.hash = hash;
                }
                // Declaring the persistent texture restarts the states of all its versions, not
                // just the one used here. The version kind below continues from the saved map
                // instead.
                resetStateMap(version.map, desc.mipCount, textureLayerColumns(desc), KRX_GRAPH_STATE_UNDEFINED);
            }
        }
        out.device = texture.version->texture;
        out.map = &texture.version->map;
        return;
    }
    case KRX_GRAPH_TEXTURE_VERSION:
        // Without a version the device stays 0 and the map stays empty, so uses of this texture
        // record no barriers.
        if (!texture.version)
            return;
        out.device = texture.version->texture;
        out.map = &texture.version->map;
        // The version has no state array yet, so one is built from its recorded size.
        if (!out.map->states)
            resetStateMap(*out.map, texture.version->recordedRows, texture.version->recordedColumns,
                          KRX_GRAPH_STATE_UNDEFINED);
        return;
    default: return;
    }
}

// The counterpart of `prepareTexture`, with a single state per buffer. The state is copied out of
// a version here and written back after the passes have run.
void prepareBuffer(const Recorder& recorder, KRXResourcePool& pool, const KRXGraphBuffer& buffer, BufferState& out)
{
    switch (buffer.kind) {
    case KRX_GRAPH_BUFFER_TRANSIENT: {
        const KRXBufferDesc desc = graphBufferDesc(buffer.desc);
        if (buffer.version) {
            if (!buffer.version->buffer)
                buffer.version->buffer = recorder.createBuffer(desc);
            out = {buffer.version->buffer, buffer.version->state};
        } else {
            out = {pooledBuffer(recorder, pool, desc), 0};
        }
        return;
    }
    case KRX_GRAPH_BUFFER_IMPORTED: out = {buffer.imported.buffer, buffer.imported.initialState}; return;
    case KRX_GRAPH_BUFFER_PERSISTENT: {
        const KRXBufferDesc desc = graphBufferDesc(buffer.desc);
        auto history = pool.bufferHistories.find(buffer.key);
        if (history != pool.bufferHistories.end()) {
            const uint64_t hash = hashBufferDesc(desc);
            for (KRXBufferVersion& version : history->second.versions) {
                if (!version.buffer) {
                    version.buffer = recorder.createBuffer(desc);
                    version.hash = hash;
                }
                version.state = KRX_GRAPH_STATE_UNDEFINED;
            }
        }
        out = {buffer.version->buffer, KRX_GRAPH_STATE_UNDEFINED};
        return;
    }
    case KRX_GRAPH_BUFFER_VERSION:
        if (buffer.version)
            out = {buffer.version->buffer, buffer.version->state};
        return;
    default: return;
    }
}

// Handles are 1-based and 0 means unset, so a valid handle's entry is at `handle - 1`.
bool validHandle(uint32_t handle, size_t count)
{
    return handle != 0 && handle <= count;
}

// Records one pass under its position key: marker, barriers, render pass begin and end, then the
// callback's commands. Each transition updates the tracked state at once, so passes must be
// recorded in execution order for the next one to see the right old states.
void recordPass(KRXRenderGraph& graph, const Recorder& recorder, KRXGraphPass& pass, uint64_t key,
                std::vector<TextureState>& textures, std::vector<BufferState>& buffers, KRXPassContext& context)
{
    if (pass.markerName) {
        recorder.beginScope(key, pass.markerName, pass.markerFile, pass.markerFunction, pass.markerLine);
        // The low bit puts the marker end behind other phase 6 commands of the same position, such
        // as the final transitions at the last position.
        recorder.endScope(phaseKey(key, 6) | 1);
    }
    for (const KRXTextureUse& use : pass.textureUses) {
        if (!validHandle(use.texture, textures.size()))
            continue;
        TextureState& texture = textures[use.texture - 1];
        transitionView(recorder, *texture.map, texture.device, use.view, use.state, key);
        // Lets the pass translate its graph handle into the device texture. Only declared uses are
        // entered here, not attachments.
        pass.textureMap[use.texture] = texture.device;
    }
    for (const KRXBufferUse& use : pass.bufferUses) {
        if (!validHandle(use.buffer, buffers.size()))
            continue;
        BufferState& buffer = buffers[use.buffer - 1];
        recorder.bufferBarrier(buffer.device, buffer.state, use.state, key);
        buffer.state = use.state;
        pass.bufferMap[use.buffer] = buffer.device;
    }
    bool anyAttachment = false;
    for (const KRXGraphAttachment& attachment : pass.colour) {
        if (!validHandle(attachment.texture, textures.size()))
            continue;
        TextureState& texture = textures[attachment.texture - 1];
        transitionView(recorder, *texture.map, texture.device, attachment.view, KRX_GRAPH_STATE_COLOR_ATTACHMENT, key);
        anyAttachment = true;
    }
    const KRXGraphAttachment& depth = pass.depthStencil;
    const bool hasDepth = validHandle(depth.texture, textures.size());
    if (hasDepth) {
        TextureState& texture = textures[depth.texture - 1];
        // Flags 0x81 (clear and read-only) mask to 0x80 and choose the read state; flags 0x1 mask
        // to 0 and choose the write state.
        const uint64_t state = depth.flags & KRX_ATTACHMENT_READ_ONLY_DEPTH ? KRX_GRAPH_STATE_DEPTH_READ : KRX_GRAPH_STATE_DEPTH_WRITE;
        transitionView(recorder, *texture.map, texture.device, depth.view, state, key);
        anyAttachment = true;
    }
    if (anyAttachment) {
        if (auto* begin = static_cast<KRXRenderPassBegin*>(recorder.record(renderPassBeginSlot, phaseKey(key, 1)))) {
            // Zeroing leaves unused colour slots, all resolve entries and a missing depth
            // attachment with texture 0.
            std::memset(begin, 0, sizeof *begin);
            auto fill = [&](KRXRenderPassAttachment& entry, const KRXGraphAttachment& attachment) {
                entry.texture = textures[attachment.texture - 1].device;
                entry.view = attachment.view;
                entry.flags = attachment.flags;
                std::memcpy(entry.clear, attachment.clear, sizeof entry.clear);
            };
            for (uint32_t slot = 0; slot < 8; ++slot) {
                if (!validHandle(pass.colour[slot].texture, textures.size()))
                    continue;
                fill(begin->colour[slot], pass.colour[slot]);
                // The count reaches up to the highest slot in use, gaps included: slots 0 and 2
                // give a count of 3, with slot 1 left at texture 0.
                begin->colourCount = slot + 1;
            }
            if (hasDepth)
                fill(begin->depthStencil, depth);
        }
        // Recorded before the callback runs, yet phase 5 sorts it after the callback's commands at
        // phase 3.
        recorder.record(renderPassEndSlot, phaseKey(key, 5));
    }
    // The context object is shared by all passes, so these three fields are set anew for each one
    // while `user` keeps what earlier callbacks stored.
    context.sortKey = phaseKey(key, 3);
    context.graphData = &graph.data;
    context.pass = &pass;
    if (pass.execute)
        pass.execute(pass.executeData, &context);
}

// Brings imported textures to the states their owner asked for. Other kinds are left in their last
// used state.
void finalTransitions(const KRXRenderGraph& graph, const Recorder& recorder, std::vector<TextureState>& textures,
                      uint64_t key)
{
    std::vector<uint8_t> flags;
    for (size_t i = 0; i < graph.textures.size(); ++i) {
        const KRXGraphTexture& texture = graph.textures[i];
        TextureState& state = textures[i];
        KRXSubresourceStateMap& map = *state.map;
        if (texture.kind == KRX_GRAPH_TEXTURE_IMPORTED) {
            transition(recorder, map, state.device, clampRange(map, 0, ~0u, 0, ~0u), texture.imported.finalState, key);
        } else if (texture.kind == KRX_GRAPH_TEXTURE_IMPORTED_STATES) {
            const KRXImportedTextureStates& states = texture.states;
            flags.assign(uint64_t(map.rows) * map.columns, 0);
            for (uint32_t r = 0; r < states.rangeCount && states.ranges; ++r) {
                const KRXSubresourceRangeStates& item = states.ranges[r];
                const Range range = clampRange(map, item.baseMip, item.mipCount, item.baseLayer, item.layerCount);
                transition(recorder, map, state.device, range, item.finalState, key);
                // Cells of an explicit range are flagged even if its final state is 0, so the
                // default final state below never touches them.
                for (uint32_t m = range.m0; m < range.m1; ++m)
                    for (uint32_t l = range.l0; l < range.l1; ++l)
                        flags[m * map.columns + l] = 1;
            }
            // An empty vector may return a null pointer, which `transition` would take as the mode
            // without flags.
            if (!flags.empty())
                transition(recorder, map, state.device, clampRange(map, 0, ~0u, 0, ~0u), states.defaultFinalState, key,
                           flags.data());
        }
    }
}

} // namespace

// Runs the graph in fixed steps: order, setup callbacks, device resources, passes, final
// transitions, write-back and ageing. With too many passes it returns before any of them, so the
// pool does not age either.
void executeRenderGraph(KRXRenderGraph* graph, KRXPushContext* push)
{
    // Sort keys hold a pass's position in ten bits.
    if (graph->passes.size() > maxPasses) {
        renderGraphError("RenderGraph", "execute: a graph has at most 1024 passes; nothing was recorded");
        return;
    }
    const std::vector<uint32_t> order = executionOrder(*graph);
    // Setups run in the order the passes were added, not in execution order. They come before the
    // state vectors are sized, so resources declared in a setup still get a device object.
    for (size_t i = 0; i < graph->passes.size(); ++i) {
        KRXGraphPass& pass = graph->passes[i];
        if (!pass.setup)
            continue;
        // The handle comes from the graph's arena and is not released here. If the allocation
        // fails, the pass's setup is skipped but the pass itself is still recorded.
        auto* handle = static_cast<KRXPassHandle*>(graph->arena.allocate(graph->arena.userData, sizeof(KRXPassHandle), 8));
        if (!handle)
            continue;
        *handle = {uint32_t(i + 1), 0, graph};
        pass.setup(pass.setupData, handle);
    }

    const Recorder recorder{push->getResourceContext(push->instance), push->getCommandList(push->instance)};
    KRXResourcePool& pool = *graph->pool;
    pool.resourceContext = recorder.resources;

    std::vector<TextureState> textures(graph->textures.size());
    for (size_t i = 0; i < textures.size(); ++i)
        prepareTexture(*graph, recorder, graph->textures[i], textures[i]);
    std::vector<BufferState> buffers(graph->buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i)
        prepareBuffer(recorder, pool, graph->buffers[i], buffers[i]);

    const char* name = graph->name.empty() ? "RenderGraph" : recorder.transientText(graph->name);
    // Keys 0 and `~0ull` are the lowest and highest possible, so this scope encloses everything
    // the passes record.
    recorder.beginScope(0, name, graphMarkerFile, "RenderGraph_Execute", 1760);
    recorder.endScope(~0ull);

    KRXPassContext context{push, 0, {0, 0}, &graph->data, nullptr};
    // The key is built from the place in the execution order, while `order` holds 1-based indices
    // into the passes.
    for (size_t position = 0; position < order.size(); ++position)
        recordPass(*graph, recorder, graph->passes[order[position] - 1], uint64_t(position) << 54, textures, buffers,
                   context);

    // Phase 6 of the last position, behind that pass's render pass end. With no passes the
    // subtraction wraps and the shift keeps its low ten bits, which gives position 1023.
    const uint64_t lastKey = phaseKey(uint64_t(uint32_t(graph->passes.size() - 1)) << 54, 6);
    finalTransitions(*graph, recorder, textures, lastKey);

    for (size_t i = 0; i < textures.size(); ++i) {
        KRXTextureVersion* version = graph->textures[i].version;
        TextureState& state = textures[i];
        // The version takes over the local arrays, so they must not be freed here, and its
        // previous map is released first. In the other branch the local map is either no longer
        // needed or was never filled because the version's own map was in use.
        if (version && state.map == &state.local) {
            freeStateMap(version->map);
            version->map = state.local;
        } else {
            freeStateMap(state.local);
        }
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
        const KRXGraphBuffer& buffer = graph->buffers[i];
        // A version stores the last state for its next use; only imported buffers with a nonzero
        // final state get a closing barrier.
        if (buffer.version)
            buffer.version->state = buffers[i].state;
        else if (buffer.kind == KRX_GRAPH_BUFFER_IMPORTED && buffer.imported.finalState)
            recorder.bufferBarrier(buffers[i].device, buffers[i].state, buffer.imported.finalState, lastKey);
    }
    // Ageing comes last, once everything this execution needs has been taken from the pool.
    ageResourcePool(pool);
}

} // namespace Zelk::KRX
