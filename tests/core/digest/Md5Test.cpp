#include "core/digest/Md5.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string hex(const Zelk::Core::Md5Digest& digest)
{
    std::string text;
    char pair[3];
    for (const std::uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// Bytes 1, 8, 15, ... (7i + 1 mod 256): no run of equal bytes to hide a misplaced word.
std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i * 7 + 1);
    return bytes;
}

TEST(Md5, KnownTexts)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(hex(Zelk::Core::md5(text.data(), text.size())), expected) << '"' << text << '"';
}

// The padding's edges: a tail that leaves room for the bit count in its block (55), one that
// does not (56, 63), whole blocks (64, 128) and a tail after them.
TEST(Md5, LengthsAroundTheBlockEnd)
{
    const std::pair<std::size_t, const char*> cases[] = {
        {55, "8c3eb046bcdb1f0ffe75fdbaf890cf13"},  {56, "d5e0fa3122448ddd3d843a9c5ed9e839"},
        {57, "839d97df06aa4f2d02f931151a66111d"},  {63, "1dd0d6ddeb881b118518c2881555f34b"},
        {64, "7b412e00d38c31b0845a4f502d39d5e3"},  {65, "ba03b626aceb7b09c86c2d544afe1dce"},
        {119, "dac58560b386c3d5b29ebbdec5197e10"}, {120, "6818845a0494b5fade3155f6a8e47b15"},
        {128, "912f49566518d1b4c883f811d86ddecc"},
    };
    for (const auto& [size, expected] : cases) {
        const std::vector<std::uint8_t> bytes = pattern(size);
        EXPECT_EQ(hex(Zelk::Core::md5(bytes.data(), bytes.size())), expected) << size << " bytes";
    }
}

// A stream given the bytes in pieces of every size around a block's digests as md5 does the
// whole.
TEST(Md5, PiecesDigestAsTheWhole)
{
    const std::vector<std::uint8_t> bytes = pattern(300);
    for (const std::size_t piece : {1, 7, 55, 63, 64, 65, 129}) {
        Zelk::Core::Md5Stream stream;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            stream.add(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(hex(stream.finish()), hex(Zelk::Core::md5(bytes.data(), bytes.size()))) << piece << "-byte pieces";
    }
}

} // namespace
