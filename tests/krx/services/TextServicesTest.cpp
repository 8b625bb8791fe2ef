/*
 * Exercises two text services obtained from the module manager: a command line parser and an
 * encoder that turns bytes into C source text. The parser keeps its pairs from one parse call to
 * the next until clear is called, so its fixture clears it before the modules are unloaded. The
 * encoder returns text allocated from the heap table it is given, and the fixture copies that text
 * and releases it through the same table.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"

namespace {

class KrxCommandLine : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxRequest(manager, "IKRXCommandLineParser", sizeof(IKRXCommandLineParser), &parser);
    }
    void TearDown() override
    {
        // The parser has to be cleared while its module is still loaded, so this comes before the
        // base class unloads it.
        parser->clear();
        KrxServicesTest::TearDown();
    }
    void parse(std::vector<const char*> arguments)
    {
        // The parser skips the first argument as the program's name, so one is put in front of the
        // arguments under test.
        arguments.insert(arguments.begin(), "program");
        parser->parse(static_cast<int32_t>(arguments.size()), arguments.data());
    }
    IKRXCommandLineParser* parser = nullptr;
};

TEST_F(KrxCommandLine, KeysAndValuesAcrossArguments)
{
    // A key may touch its equals sign or stand apart from it. Here --b is followed by another word
    // instead of an equals sign, so it becomes a key without a value, and c takes the 2.
    parse({"--a=1", "--b", "c", "=", "2", "--width=5"});
    EXPECT_STREQ(parser->getOptionValue("--a", "d"), "1");
    EXPECT_EQ(parser->hasOption("--b"), 1u);
    // A key that is present without a value answers the caller's default, so only hasOption tells
    // it from an absent key.
    EXPECT_STREQ(parser->getOptionValue("--b", "default"), "default"); // no value
    EXPECT_STREQ(parser->getOptionValue("c", "d"), "2");
    EXPECT_STREQ(parser->getOptionValue("--width", "d"), "5"); // dashes stay in the key
    EXPECT_EQ(parser->hasOption("--B"), 0u);
    EXPECT_EQ(parser->hasOption("--c"), 0u);
}

TEST_F(KrxCommandLine, Quotes)
{
    parse({"x='hello'", "y", "=", "\"two", "parts\""});
    EXPECT_STREQ(parser->getOptionValue("x", "d"), "hello");
    EXPECT_STREQ(parser->getOptionValue("y", "d"), "twoparts"); // a pending quote joins arguments
    parser->clear();

    // A blank inside quotes still ends the value and leaves the quote pending.
    parse({"x='hello world'"});
    EXPECT_STREQ(parser->getOptionValue("x", "d"), "hello");
    // The rest of the argument is read as a key of its own, with the closing quote kept in its
    // name.
    EXPECT_EQ(parser->hasOption("world'"), 1u);
    EXPECT_STREQ(parser->getOptionValue("world'", "none"), "none");
}

TEST_F(KrxCommandLine, NothingToParseAndStateAcrossCalls)
{
    // Only the program name is passed here, and it must not become an option.
    parse({});
    EXPECT_EQ(parser->hasOption("program"), 0u);
    EXPECT_STREQ(parser->getOptionValue("program", "d"), "d");
    parse({"--first=1"});
    parse({"--second", "=", "2"});
    EXPECT_STREQ(parser->getOptionValue("--first", "d"), "1"); // pairs accumulate
    EXPECT_STREQ(parser->getOptionValue("--second", "d"), "2");
    EXPECT_EQ(parser->clear(), 0);
    EXPECT_EQ(parser->hasOption("--first"), 0u);
}

TEST_F(KrxCommandLine, UnloadGivesTheTextBack)
{
    // Parsed but never cleared: unloading the parser after the memory module must still work
    // (a leak checker or the debug heap would catch a use of the withdrawn memory table).
    parse({"--kept=1"});
    TearDown();
    // The fixture's TearDown runs again after the body and calls the parser, so the modules must
    // be loaded and the parser requested anew.
    SetUp();
    EXPECT_EQ(parser->hasOption("--kept"), 0u);
}

class KrxEncoder : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxRequest(manager, "IKRXEncodeBinaryToString", sizeof(IKRXEncodeBinaryToString), &encoder);
    }
    // Takes ownership of an encoder result: the text is copied first, then given back to the heap
    // that the encoder allocated it from.
    std::string take(char* text)
    {
        std::string copy = text;
        memory->heap->release(nullptr, text);
        return copy;
    }
    IKRXEncodeBinaryToString* encoder = nullptr;
};

TEST_F(KrxEncoder, HexLines)
{
    std::vector<unsigned char> bytes(25);
    std::iota(bytes.begin(), bytes.end(), 1);
    // A value above 0x0f in first place shows that the digits are lower case.
    bytes[0] = 0xff;
    struct Case {
        uint64_t size;
        std::string text;
    };
    const std::string line12 = "0xff, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c";
    const std::string line24 = "0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18";
    for (const Case& c : {Case{0, ""}, Case{1, "0xff\n"}, Case{12, line12 + "\n"}, Case{13, line12 + ",\n0x0d\n"},
                          Case{25, line12 + ",\n" + line24 + ",\n0x19\n"}}) {
        const std::string text = take(encoder->encodeHex(bytes.data(), c.size, memory->heap));
        EXPECT_EQ(text, c.text) << c.size;
        if (c.size) {
            // Each byte takes six characters with its comma and the blank or line break after it,
            // so a full line of 12 takes 72. The last byte has a line break but no comma, hence
            // the -1: 13 bytes give 72 + 6 - 1 = 77. Size 0 is left out because the unsigned
            // result would wrap.
            EXPECT_EQ(text.size(), 72 * (c.size / 12) + 6 * (c.size % 12) - 1);
        }
    }
}

TEST_F(KrxEncoder, Declarations)
{
    std::vector<unsigned char> bytes(13);
    std::iota(bytes.begin(), bytes.end(), 1);
    // The dot in the name becomes an underscore, since the name has to serve as a C identifier.
    // The thirteenth byte starts a second line, and the last byte has no comma.
    EXPECT_EQ(take(encoder->encodeDeclaration(bytes.data(), 13, "a.bin", memory->heap)),
              "unsigned char a_bin[] = {\n"
              "  0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,\n"
              "  0x0d\n"
              "};\n"
              "unsigned int a_bin_len = 13;\n");
    EXPECT_EQ(take(encoder->encodeDeclaration(bytes.data(), 0, "x", memory->heap)),
              "unsigned char x[] = {\n};\nunsigned int x_len = 0;\n");
    EXPECT_EQ(take(encoder->encodeDeclaration(bytes.data(), 1, "my shader.spv", memory->heap)),
              "unsigned char my_shader_spv[] = {\n  0x01\n};\nunsigned int my_shader_spv_len = 1;\n");
}

} // namespace
