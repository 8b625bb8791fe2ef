#pragma once
// A text buffer grown by appends alone, for the module description's JSON form.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace Zelk::IRay {

// A text written by appends alone: each copies its bytes, the room growing seldom. A standard
// string's appends each pass through its general paths and a QByteArray's through its general
// insert, several million of them for a large module.
class JsonText
{
public:
    explicit JsonText(std::size_t capacity = 256)
        : buffer(new char[capacity]),
          room(capacity)
    {
    }

    // Inlined at each of its millions of calls, the growth kept apart.
    [[gnu::always_inline]] void append(const char* bytes, std::size_t count)
    {
        if (count > room - used) [[unlikely]]
            grow(count);
        std::memcpy(buffer.get() + used, bytes, count);
        used += count;
    }
    JsonText& operator+=(std::string_view bytes)
    {
        append(bytes.data(), bytes.size());
        return *this;
    }
    JsonText& operator+=(char c)
    {
        if (used == room) [[unlikely]]
            grow(1);
        buffer[used++] = c;
        return *this;
    }
    const char* data() const { return buffer.get(); }
    std::size_t size() const { return used; }
    void clear() { used = 0; }

private:
    [[gnu::noinline]] void grow(std::size_t count)
    {
        room = std::max(2 * room, used + count);
        std::unique_ptr<char[]> larger(new char[room]);
        std::memcpy(larger.get(), buffer.get(), used);
        buffer = std::move(larger);
    }

    std::unique_ptr<char[]> buffer;
    std::size_t room;
    std::size_t used = 0;
};

} // namespace Zelk::IRay
