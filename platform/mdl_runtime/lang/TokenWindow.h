#pragma once
// The tokens a parser has read and not yet dropped, in chunks that never move.

#include "platform/mdl_runtime/lang/Token.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace mdlrt::lang {

// The tokens a parser has read and not yet dropped, by index. They lie in fixed chunks that
// never move, so references stay valid while the window grows; dropping releases whole chunks
// before a position, which are reused for later tokens (their strings keep their buffers).
class TokenWindow {
public:
    std::size_t size() const { return m_size; }
    const Token& operator[](std::size_t index) const { return m_chunks[index >> ChunkBits][index & ChunkMask]; }

    void push(Token&& token)
    {
        if ((m_size >> ChunkBits) == m_chunks.size()) {
            if (m_spare.empty()) {
                m_chunks.push_back(std::make_unique<Token[]>(ChunkSize));
            } else {
                m_chunks.push_back(std::move(m_spare.back()));
                m_spare.pop_back();
            }
        }
        m_chunks[m_size >> ChunkBits][m_size & ChunkMask] = std::move(token);
        ++m_size;
    }

    // How many tokens dropBefore(index) removes.
    static std::size_t droppedBefore(std::size_t index) { return index & ~ChunkMask; }

    // Drops the chunks wholly before `index`; returns how many tokens that removed (indexes
    // after them shift down by as many).
    std::size_t dropBefore(std::size_t index)
    {
        const std::size_t chunks = index >> ChunkBits;
        for (std::size_t i = 0; i < chunks; ++i)
            m_spare.push_back(std::move(m_chunks[i]));
        m_chunks.erase(m_chunks.begin(), m_chunks.begin() + static_cast<std::ptrdiff_t>(chunks));
        m_size -= chunks << ChunkBits;
        return chunks << ChunkBits;
    }

private:
    static constexpr std::size_t ChunkBits = 9;
    static constexpr std::size_t ChunkSize = std::size_t{1} << ChunkBits;
    static constexpr std::size_t ChunkMask = ChunkSize - 1;

    std::vector<std::unique_ptr<Token[]>> m_chunks;
    std::vector<std::unique_ptr<Token[]>> m_spare;
    std::size_t m_size = 0;
};

} // namespace mdlrt::lang
