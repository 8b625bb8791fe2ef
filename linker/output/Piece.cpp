#include "linker/output/Piece.h"

#include "linker/output/OutputBuffer.h"
#include "linker/output/PieceWriter.h"

#include <cstring>

namespace Dyx::Linker::Detail {

uint64_t fnv1a(const void* bytes, uint64_t n)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (uint64_t i = 0; i < n; ++i) {
        hash ^= p[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

uint64_t hashCombine(uint64_t seed, uint64_t value)
{
    return seed ^ (value + 0x9E3779B9ull + (seed << 6) + (seed >> 2));
}

namespace {

uint64_t pieceFnvOfWord(uint64_t word)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(word >> (8 * i));
    return fnv1a(bytes, 8);
}

} // namespace

const uint8_t* Piece::data() const
{
    if (store)
        return store->bytes() + start;
    return reinterpret_cast<const uint8_t*>(start);
}

void Piece::setExternal(const void* address, uint64_t n)
{
    start = reinterpret_cast<uint64_t>(address);
    length = n;
}

void Piece::setFiller(PieceFillBase* fill)
{
    delete filler;
    filler = fill;
    length = filler ? filler->size() : 0;
}

uint64_t Piece::hash() const
{
    if (filler)
        return filler->hash();
    uint64_t s = 0;
    if (store) {
        const uint8_t* bytes = data();
        for (uint64_t i = 0; i < length; ++i)
            s = hashCombine(s, fnv1a(bytes + i, 1));
    } else {
        s = hashCombine(0, pieceFnvOfWord(start));
    }
    for (const PieceRef& ref : refs) {
        const uint64_t refHash = hashCombine(
            hashCombine(hashCombine(0, pieceFnvOfWord(ref.offset)), pieceFnvOfWord(ref.value)),
            pieceFnvOfWord(uint64_t(int64_t(ref.kind))));
        s = hashCombine(s, refHash);
    }
    return s;
}

bool Piece::equals(const Piece& other) const
{
    if (refs.size() != other.refs.size())
        return false;
    for (size_t i = 0; i < refs.size(); ++i) {
        if (!(refs[i] == other.refs[i]))
            return false;
    }
    if (length != other.length)
        return false;
    if ((filler != nullptr) != (other.filler != nullptr) || (store != nullptr) != (other.store != nullptr))
        return false;
    if (filler)
        return filler->equals(*other.filler);
    if (store)
        return length == 0 || std::memcmp(data(), other.data(), length) == 0;
    return start == other.start;
}

namespace {

// Pads with zero bytes to the piece's alignment, then writes its bytes and carries its
// references into the writer's piece.
void placePieceBytes(Piece& piece, PieceWriter& writer)
{
    const uint64_t misalign = writer.position() % piece.alignment;
    if (misalign != 0)
        std::memset(writer.skip(piece.alignment - misalign), 0, piece.alignment - misalign);
    piece.placed = writer.position();
    if (piece.filler) {
        const uint64_t before = writer.position();
        piece.filler->fill(writer);
        if (writer.position() - before != piece.length)
            throw PieceOverrun("piece filler wrote another size than it announced");
        return;
    }
    for (const PieceRef& ref : piece.refs)
        writer.piece()->refs.push_back(PieceRef{ref.offset + piece.placed, ref.kind, ref.value});
    writer.putBytes(piece.data(), piece.length);
}

} // namespace

void Piece::placeInto(PieceWriter& writer)
{
    placePieceBytes(*this, writer);
}

void Piece::placeChildren(PieceWriter& writer)
{
    const size_t count = refs.size();
    for (size_t i = 0; i < count; ++i) {
        if (refs[i].kind != PieceRef::PieceKind)
            continue;
        Piece& target = *reinterpret_cast<Piece*>(refs[i].value);
        if (target.placed != NotPlaced)
            continue;
        placePieceBytes(target, writer);
        target.placeChildren(writer);
    }
}

void Piece::release()
{
    delete filler;
    filler = nullptr;
    refs.clear();
    refs.shrink_to_fit();
}

} // namespace Dyx::Linker::Detail
