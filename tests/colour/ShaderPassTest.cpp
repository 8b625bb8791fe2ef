/*
 * Checks the shader text, cache keys, uniforms and textures of the identity pass and the display
 * pass, and checks a hash against a table of reference values. The display tests mostly go through
 * one helper that wraps an inner transform, sets the channel mode and gains, and returns the
 * finished pass. Two small classes supply an inner pass with a uniform and a texture of its own,
 * so forwarding can be seen. Shader texts are compared character for character, so even a changed
 * space in a generator fails here. The last test compiles the same texts with an external
 * validator.
 */
#include "ColourTestSupport.h"

#include "colour/DisplayTransform.h"
#include "colour/SpookyHash.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Zelk::ColorManagement;

namespace {

// Entry i is the expected 32-bit hash, with seed 0, of the first i bytes of the test message.
const uint32_t SpookyReference[512] = {
#include "SpookyReference.inc"
};

// Turns an expected exception into a string so that a test can compare the exact message. Classes
// derived from std::runtime_error are caught too, while other exceptions pass through to the
// caller.
std::string thrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        // The return type is std::string, so the text is copied before the exception object that
        // owns it is destroyed.
        return error.what();
    }
    return "nothing thrown";
}

// A transform whose pass has a uniform and a texture, to show what a display pass forwards.
class PassWithUniform : public GPUShaderPass
{
public:
    std::string getShaderSource() const override
    {
        return "uniform vec4 inner_tint;\nvec4 applyColorSpaceXform(in vec4 inPixel)\n{\n    return inPixel * "
               "inner_tint;\n}\n";
    }
    // The alpha-mode check relies on this key being mixed into the display pass's key only when
    // the inner pass is used.
    GPUShaderCacheKey getCacheKey() const override { return {1, 2}; }
    uint32_t getTextureCount() const override { return 1; }
    std::string getTextureName(uint32_t) const override { return "lut"; }
    // A non-null address is enough: the tests count and name this texture but do not read its
    // data.
    const void* getTextureData(uint32_t) const override { return this; }
    GPUShaderTextureDesc getTextureDesc(uint32_t) const override { return {}; }
    uint32_t getUniformCount() const override { return 1; }
    GPUShaderUniform getUniform(uint32_t) const override
    {
        GPUShaderUniform uniform;
        // The name is a plain character pointer, and a literal stays valid after the uniform is
        // returned by value.
        uniform.name = "inner_tint";
        uniform.value.kind = GPUShaderUniformValue::Vec4;
        return uniform;
    }
};

class TintTransform : public VornikTest::FunctionTransform
{
public:
    std::shared_ptr<const GPUShaderPass> makeGPUShaderPass(const GPUShaderPassNames& names) const override
    {
        // A display pass calls its inner pass by this fixed name, whatever its own function is
        // called. PassWithUniform has the name written into its text, so any other name would
        // leave the call without a matching function.
        EXPECT_EQ(names.functionName, "applyColorSpaceXform");
        return std::make_shared<PassWithUniform>();
    }
};

// The inner transform may be null. Only the first gain varies, the others stay 1. The transform is
// a local that ends with this call, so the returned pass must not depend on it.
std::shared_ptr<const GPUShaderPass> displayPass(std::shared_ptr<const ColorSpaceTransform> inner,
                                                 DisplayTransform::ChannelMode mode, float gain = 1,
                                                 const std::string& function = "display")
{
    DisplayTransform display(std::move(inner));
    display.setChannelMode(mode);
    const float gains[4] = {gain, 1, 1, 1};
    display.setGains(gains);
    return display.makeGPUShaderPass({function, "u", 3});
}

} // namespace

TEST(SpookyHash, PublishedReferenceValuesAndIncrementalFeeding)
{
    unsigned char message[512];
    // Byte i is written just before the hash of length i, which reads bytes 0 to i-1 only, so no
    // unset byte is hashed. The values wrap: byte 127 is 255 and byte 128 is 0.
    for (uint32_t i = 0; i < 512; ++i) {
        message[i] = static_cast<unsigned char>(i + 128);
        ASSERT_EQ(SpookyHash::hash32(message, i, 0), SpookyReference[i]) << "length " << i;
    }
    // Pieces of every size give the one-shot result, over the short and the long path.
    for (size_t length : {0, 1, 15, 16, 31, 32, 95, 96, 191, 192, 193, 287, 288, 500, 511}) {
        // These variables carry the seeds in and the result out, so they are set afresh for each
        // length. The incremental hasher below must start from the same two seeds.
        uint64_t one1 = 0x477A46, one2 = 0x63E595;
        SpookyHash::hash128(message, length, one1, one2);
        // SpookyHash works in 96-byte blocks and takes its short path below 192 bytes, hence
        // lengths on both sides of those limits. A piece of 7 never lines up with a block for
        // long: length 500 is fed as 71 full pieces and a last one of 3 bytes.
        for (size_t piece : {1, 7, 96, 200}) {
            SpookyHash hasher;
            hasher.init(0x477A46, 0x63E595);
            for (size_t at = 0; at < length; at += piece)
                hasher.update(message + at, std::min(piece, length - at));
            // For length 0 the loop above does not run, so this also covers a final that directly
            // follows init.
            uint64_t h1, h2;
            hasher.final(h1, h2);
            ASSERT_TRUE(h1 == one1 && h2 == one2) << "length " << length << " piece " << piece;
        }
    }
}

TEST(ShaderPasses, IdentityPassAndTextureSizes)
{
    const auto pass = makeNoOpTransform()->makeGPUShaderPass({"applyColorSpaceXform", "p", 0});
    EXPECT_EQ(pass->getShaderSource(),
              "vec4 applyColorSpaceXform(in vec4 inPixel)\n{\n    return inPixel;\n}\n");
    EXPECT_EQ(pass->getTextureCount(), 0u);
    EXPECT_EQ(pass->getUniformCount(), 0u);
    EXPECT_EQ(thrownText([&] { pass->getTextureName(0); }), "No textures");
    EXPECT_EQ(thrownText([&] { pass->getTextureData(0); }), "No textures");
    EXPECT_EQ(thrownText([&] { pass->getTextureDesc(0); }), "No textures");
    EXPECT_EQ(thrownText([&] { pass->getUniform(0); }), "No uniforms");
    // The second and third naming values do not enter the identity pass's key, since its text uses
    // neither. The function name does, because it is part of the text.
    EXPECT_EQ(pass->getCacheKey(), makeNoOpTransform()->makeGPUShaderPass({"applyColorSpaceXform", "q", 1})->getCacheKey());
    EXPECT_NE(pass->getCacheKey(), makeNoOpTransform()->makeGPUShaderPass({"other", "p", 0})->getCacheKey());

    EXPECT_EQ(GPUShaderTextureDesc::componentSize(0), 1u);
    EXPECT_EQ(GPUShaderTextureDesc::componentSize(2), 2u);
    EXPECT_EQ(GPUShaderTextureDesc::componentSize(3), 4u);
    // An unknown component type gives size 0 instead of an exception.
    EXPECT_EQ(GPUShaderTextureDesc::componentSize(4), 0u);
    // 65536 * 65536 is 2^32, which is 0 in 32-bit arithmetic and would make the whole product 0.
    // In 64 bits the size is 137438953472 bytes, with component type 3 giving the last factor of
    // 4.
    const GPUShaderTextureDesc big{0, 3, 65536, 65536, 2, 4};
    EXPECT_EQ(big.dataSize(), uint64_t(65536) * 65536 * 2 * 4 * 4) << "computed in 64 bits";
}

TEST(ShaderPasses, DisplayPassTextsKeysAndUniforms)
{
    const auto identity = makeNoOpTransform();
    const std::string identitySource =
        "vec4 applyColorSpaceXform(in vec4 inPixel)\n{\n    return inPixel;\n}\n";
    // Builds the expected display function. Scaling comes before the offset: with scale 2 and
    // offset 0.5, an input of 0.25 gives 1.0, where the reverse order would give 1.5. The inner
    // call comes last and works on the adjusted pixel.
    const auto body = [](const char* channelLine, bool inner) {
        return std::string("uniform vec4 u_scale;\nuniform vec4 u_offset;\nvec4 display(in vec4 inPixel)\n{\n"
                           "    vec4 outPixel;\n") +
               channelLine +
               "    outPixel = outPixel * u_scale;\n    outPixel = outPixel + u_offset;\n"
               "    outPixel.a = clamp(outPixel.a, 0.0, 1.0);\n" +
               (inner ? "    outPixel = applyColorSpaceXform(outPixel);\n" : "") + "    return outPixel;\n}\n";
    };
    const struct
    {
        DisplayTransform::ChannelMode mode;
        const char* line;
    } modes[] = {
        {DisplayTransform::RGBA, "    outPixel = inPixel;\n"},
        {DisplayTransform::Red, "    outPixel = inPixel.rrra;\n"},
        {DisplayTransform::Green, "    outPixel = inPixel.ggga;\n"},
        {DisplayTransform::Blue, "    outPixel = inPixel.bbba;\n"},
        {DisplayTransform::Alpha, "    outPixel = inPixel.aaaa;\n"},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.line);
        // The alpha mode drops the inner pass even when one is given, both its function text and
        // the call to it.
        const bool active = m.mode != DisplayTransform::Alpha;
        // The inner text stands first because GLSL needs a function declared before it is called.
        EXPECT_EQ(displayPass(identity, m.mode)->getShaderSource(),
                  (active ? identitySource + "\n" : std::string()) + body(m.line, active));
        EXPECT_EQ(displayPass(nullptr, m.mode)->getShaderSource(), body(m.line, false));
        // Gains do not change the key; the mode, the function name and the inner pass do.
        EXPECT_EQ(displayPass(identity, m.mode)->getCacheKey(), displayPass(identity, m.mode, 2.5f)->getCacheKey());
        EXPECT_NE(displayPass(identity, m.mode)->getCacheKey(),
                  displayPass(identity, m.mode, 1, "other")->getCacheKey());
        // The comparison of the keys is itself compared with the expectation: with and without an
        // inner transform the keys agree in alpha mode and differ in the other four.
        EXPECT_EQ(displayPass(identity, m.mode)->getCacheKey() == displayPass(nullptr, m.mode)->getCacheKey(), !active);
    }
    EXPECT_NE(displayPass(identity, DisplayTransform::Red)->getCacheKey(),
              displayPass(identity, DisplayTransform::Green)->getCacheKey());
    // A value outside the five modes adds no channel line; the rest of the function stays the
    // same.
    EXPECT_EQ(displayPass(nullptr, DisplayTransform::ChannelMode(7))->getShaderSource(), body("", false));

    // Exposure and offsets only change uniform values.
    DisplayTransform display(identity);
    const float gains[4] = {1, 2, 3, 4};
    const float offsets[4] = {0.5f, 0, 0, -1};
    display.setGains(gains);
    display.setOffsets(offsets);
    display.setExposure(1);
    const auto pass = display.makeGPUShaderPass({"display", "u", 0});
    // The helper passes 3 as the last naming value and this pass was made with 0, so the equal
    // keys also show that this number is left out.
    EXPECT_EQ(pass->getCacheKey(), displayPass(identity, DisplayTransform::RGBA)->getCacheKey());
    ASSERT_EQ(pass->getUniformCount(), 2u);
    const GPUShaderUniform scale = pass->getUniform(0), offset = pass->getUniform(1);
    EXPECT_STREQ(scale.name, "u_scale");
    EXPECT_EQ(scale.value.kind, 2u);
    // Exposure 1 doubles each gain, the fourth included, so {1, 2, 3, 4} becomes {2, 4, 6, 8}. The
    // offsets below are not scaled.
    EXPECT_EQ(std::vector<float>(scale.value.data, scale.value.data + 4), (std::vector<float>{2, 4, 6, 8}));
    EXPECT_STREQ(offset.name, "u_offset");
    EXPECT_EQ(std::vector<float>(offset.value.data, offset.value.data + 4), (std::vector<float>{0.5f, 0, 0, -1}));
    EXPECT_EQ(thrownText([&] { pass->getUniform(2); }), "Uniform index out of bounds");
    EXPECT_EQ(thrownText([&] { pass->getTextureName(0); }), "No textures");

    // An inner pass's uniforms and textures are forwarded, except in the alpha mode.
    const auto tint = std::make_shared<TintTransform>();
    const auto tinted = displayPass(tint, DisplayTransform::Blue);
    EXPECT_EQ(tinted->getUniformCount(), 3u);
    // Inner uniforms follow the display pass's own two, so index 2 here is the inner pass's index
    // 0 and index 3 is past the end.
    EXPECT_STREQ(tinted->getUniform(2).name, "inner_tint");
    EXPECT_EQ(thrownText([&] { tinted->getUniform(3); }), "Uniform index out of bounds");
    EXPECT_EQ(tinted->getTextureCount(), 1u);
    EXPECT_EQ(tinted->getTextureName(0), "lut");
    const auto alpha = displayPass(tint, DisplayTransform::Alpha);
    EXPECT_EQ(alpha->getUniformCount(), 2u);
    EXPECT_EQ(alpha->getTextureCount(), 0u);
    EXPECT_EQ(alpha->getCacheKey(), displayPass(nullptr, DisplayTransform::Alpha)->getCacheKey());
}

// Every generated text compiles as part of a fragment shader in an independent GLSL front end.
TEST(ShaderPasses, GeneratedTextsCompile)
{
#ifndef VORNIK_GLSLANG_VALIDATOR
    // The skip returns from the test at run time, but the code below is still compiled, so the
    // helper it calls must exist in both builds.
    GTEST_SKIP() << "glslangValidator is not installed";
#endif
    EXPECT_EQ(VornikTest::glslCompileErrors(
                  makeNoOpTransform()->makeGPUShaderPass({"applyColorSpaceXform", "p", 0})->getShaderSource(),
                  "applyColorSpaceXform"),
              "");
    // Five modes with three kinds of inner transform give 15 shaders, the null one included. An
    // empty error text means the shader compiled.
    for (int mode = 0; mode <= 4; ++mode) {
        const auto m = DisplayTransform::ChannelMode(mode);
        for (const auto& inner : std::vector<std::shared_ptr<const ColorSpaceTransform>>{
                 makeNoOpTransform(), nullptr, std::make_shared<TintTransform>()})
            EXPECT_EQ(VornikTest::glslCompileErrors(displayPass(inner, m)->getShaderSource(), "display"), "");
    }
}
