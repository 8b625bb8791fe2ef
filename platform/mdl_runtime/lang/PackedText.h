#pragma once
// A text kept deflated until it is needed: a generated module's printed text awaiting its check.

#include <cstddef>
#include <optional>
#include <string>

namespace mdlrt::lang {

// A text kept deflated: a generated module's printed text (some 4 KB per material, much of it
// repeated) held for a check that may never come.
class PackedText {
public:
    // Empty when zlib fails or the text is beyond what one zlib call takes (4 GiB).
    static std::optional<PackedText> pack(const std::string& text);
    // The text as packed; empty when the bytes do not inflate to it.
    std::string unpack() const;
    std::size_t packedSize() const { return m_bytes.size(); }

private:
    PackedText(std::string bytes, std::size_t size) : m_bytes(std::move(bytes)), m_size(size) {}

    std::string m_bytes;
    std::size_t m_size = 0;
};

} // namespace mdlrt::lang
