#pragma once
// The PNG row writer's memory: buffers that grow and are kept, never cleared nor given back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Zelk::Image::Codec::RowWriting {

// Named, not file-local: the row writer's files share these parts; nothing else uses them.

// A buffer that grows, keeping only the bytes asked for, and is never given back nor cleared:
// each band of a save filters and deflates into the same memory on its thread, where fresh
// blocks for every band were zeroed by the system page by page on first touch. Nor does it clear
// or copy what it need not: a buffer of a deflate bound is mostly never written, and its pages
// never touched (a copy of the whole buffer when a band a few rows longer came was most of a
// one-CPU save's page faults). Buffers of megabytes (a band's rows) sit on huge pages, one fault
// for 2 MiB instead of 512, but for sparse ones (a deflate bound), whose first write would make
// 2 MiB resident for the few kilobytes a band of well-compressed rows deflates to, and those
// asked for on small pages: a huge page's first touch may wait while the system finds 2 MiB in
// one piece (core/memory/HugePages.h). The one region buffer of a one-thread save is: with it
// on huge pages a one-CPU 8192 x 8192 render's system time went from 0.01 to 0.15 s from one
// run to the next, on small pages 0.02 to 0.07 s. With three buffers on three threads small
// pages made the 8192 x 8192 blur a tenth slower.
struct GrowingBuffer
{
    struct Free
    {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    GrowingBuffer() = default;
    explicit GrowingBuffer(bool smallPagesOnly) : smallPages(smallPagesOnly) {}

    std::unique_ptr<uint8_t, Free> bytes;
    std::size_t size = 0;
    bool smallPages = false; // sparse, or asked for on small pages
};

// The buffer's bytes, at least `bytes` of them, the first `kept` as they were (none: its bytes
// need not stay); std::bad_alloc when the memory cannot be had.
uint8_t* grownBuffer(GrowingBuffer& buffer, std::size_t bytes, std::size_t kept = 0);

// The memory a band is filtered and deflated in: its filtered rows with the window before them
// (up to a region, about 16 MiB), its deflated bytes, and those bytes with the window's dropped.
struct BandRooms
{
    GrowingBuffer filtered;
    GrowingBuffer deflated{true};
    GrowingBuffer dropped{true};
    std::unique_ptr<BandRooms> next; // while kept: the rooms given back before
};

// A band's rooms for as long as it is held, taken from the program's kept rooms (the last given
// back first: the largest grown and the latest in the caches) or made, and given back at its
// end. The kept rooms are never freed: as many exist as bands ever ran at once, not one for
// every thread that ever ran a band (the pool's and the saving thread, which runs the bands
// nobody started).
class HeldBandRooms
{
public:
    HeldBandRooms();
    ~HeldBandRooms();
    HeldBandRooms(const HeldBandRooms&) = delete;
    HeldBandRooms& operator=(const HeldBandRooms&) = delete;
    BandRooms* operator->() const { return rooms_.get(); }

private:
    std::unique_ptr<BandRooms> rooms_;
};

} // namespace Zelk::Image::Codec::RowWriting
