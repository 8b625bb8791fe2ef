/*
 * Loads IES light profiles and MBSDF measurements from files that the tests write themselves, then
 * checks result codes and decoded data. Each test writes bytes into the fixture's temporary
 * folder, creates an element through the transaction and calls reset_file with a bare name, which
 * is resolved through the search path callback. Elements are deliberately reused between loads: a
 * successful load replaces the earlier content, while a failed one must leave it alone. Malformed
 * input has to end in a format error, distinct from a missing file, a bad argument or an
 * unsupported photometric type.
 */
#include "platform/mdl_runtime/src/resources/ResourceElements.h"
#include "tests/platform/mdl_runtime/resources/ResourceBytes.h"

#include "mi/Images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <unistd.h>

using namespace mdlrt;
using mi::base::Handle;
namespace nl = mi::neuraylib;

namespace {

using mdlrt::test::validIes;

// Builds one data block: the tag line, three 32-bit integers in the machine's byte order, then the
// raw floats. The number of values is not checked against the resolutions, which lets the hostile
// cases declare more data than they carry.
std::string mbsdfBlock(const char* tag, std::uint32_t type, std::uint32_t theta, std::uint32_t phi, std::vector<float> values)
{
    std::string block = std::string(tag) + "\n";
    for (std::uint32_t v : {type, theta, phi})
        block.append(reinterpret_cast<const char*>(&v), 4);
    block.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    return block;
}

// Signature and one metadata line. It ends in a newline so that a block's tag can follow directly.
const std::string mbsdfHeader = "NVIDIA ARC MBSDF V1\nname=\"test\"\n";

// Every test starts with an empty folder, a new database and an open transaction. The transaction
// is aborted at the end, so stored elements do not outlive the test.
class ResourceFilesTest : public ::testing::Test {
protected:
    ResourceFilesTest()
    {
        folder = std::filesystem::temp_directory_path() / ("mdlrt_resources_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The callback returns the folder as the only resource search path, which is why tests can
        // pass names such as "lamp.ies" without a directory.
        registerResourceClasses(*db, {[this] { return std::vector<std::string>{folder.string()}; }, {}});
        tx = db->createTransaction();
    }
    ~ResourceFilesTest() override
    {
        tx->abort();
        std::filesystem::remove_all(folder);
    }
    // Replaces any file of that name, so loops can reuse one name for many cases. Binary mode
    // keeps line endings and raw floats byte for byte, and the stream is closed before returning,
    // so the file can be read straight away.
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    // Each call creates a new, empty element that enters the database only when a test stores it.
    Handle<nl::ILightprofile> lightprofile() { return Handle<nl::ILightprofile>(tx->create<nl::ILightprofile>("Lightprofile")); }
    Handle<nl::IBsdf_measurement> measurement()
    {
        return Handle<nl::IBsdf_measurement>(tx->create<nl::IBsdf_measurement>("Bsdf_measurement"));
    }

    Handle<ElementDatabase> db{new ElementDatabase()};
    Handle<nl::ITransaction> tx;
    std::filesystem::path folder;
};

TEST_F(ResourceFilesTest, LightprofileReadsAndNormalisesIes)
{
    write("lamp.ies", validIes);
    Handle<nl::ILightprofile> profile = lightprofile();
    ASSERT_EQ(profile->reset_file("lamp.ies"), 0);
    EXPECT_TRUE(profile->is_valid());
    EXPECT_STREQ(profile->get_original_filename(), "lamp.ies");
    EXPECT_EQ(std::string(profile->get_filename()), (folder / "lamp.ies").string());
    ASSERT_EQ(profile->get_resolution_theta(), 3u);
    ASSERT_EQ(profile->get_resolution_phi(), 2u);
    // The file gives degrees and the element returns radians: 45 becomes pi / 4.
    EXPECT_FLOAT_EQ(profile->get_theta(1), std::numbers::pi_v<float> / 4);
    EXPECT_FLOAT_EQ(profile->get_phi(1), std::numbers::pi_v<float>);
    // Index 2 is one past the last phi angle and yields 0.
    EXPECT_EQ(profile->get_phi(2), 0.0f);
    // The largest value in the file, 200, times the file's multiplier 2 gives 400. The stored data
    // is divided by that peak, so it lies in 0..1.
    EXPECT_DOUBLE_EQ(profile->get_candela_multiplier(), 400.0);
    // Theta runs fastest, one row per phi: 100 50 0 becomes 0.5 0.25 0, and 200 100 0 becomes 1
    // 0.5 0.
    const float expected[] = {0.5f, 0.25f, 0, 1, 0.5f, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(profile->get_data()[i], expected[i]) << i;

    // Clockwise mirrors phi; resampling interpolates on a regular grid.
    ASSERT_EQ(profile->reset_file("lamp.ies", 0, 5, nl::LIGHTPROFILE_HERMITE_BASE_3, nl::LIGHTPROFILE_CLOCKWISE), 0);
    EXPECT_EQ(profile->get_flags(), nl::LIGHTPROFILE_CLOCKWISE);
    // Five samples over 0 to 90 degrees are 22.5 degrees apart. The 0 passed for phi keeps the
    // file's two angles.
    ASSERT_EQ(profile->get_resolution_theta(), 5u);
    // Mirroring turns 180 degrees into 360 - 180 = 180 and moves the other angle behind it, so the
    // brighter row now comes first.
    EXPECT_FLOAT_EQ(profile->get_phi(0), std::numbers::pi_v<float>);
    EXPECT_FLOAT_EQ(profile->get_data()[1], 0.75f); // 22.5 degrees between 1 and 0.5
    // Second row, second sample: halfway between 0.5 and 0.25.
    EXPECT_FLOAT_EQ(profile->get_data()[5 + 1], 0.375f);

    ASSERT_EQ(tx->store(profile.get(), "lp"), 0);
    EXPECT_EQ(tx->get_element_type("lp"), nl::ELEMENT_TYPE_LIGHTPROFILE);
}

// Separates the caller's mistakes from file problems: -1 for a null or empty name, -2 for a file
// not found, -3 for an unacceptable option even though the file itself is valid.
TEST_F(ResourceFilesTest, LightprofileResultCodes)
{
    write("lamp.ies", validIes);
    Handle<nl::ILightprofile> profile = lightprofile();
    EXPECT_EQ(profile->reset_file(nullptr), -1);
    EXPECT_EQ(profile->reset_file(""), -1);
    EXPECT_EQ(profile->reset_file("missing.ies"), -2);
    EXPECT_EQ(profile->reset_file("lamp.ies", 0, 0, 2, nl::LIGHTPROFILE_CLOCKWISE), -3);
    EXPECT_EQ(profile->reset_file("lamp.ies", 0, 0, 1, 0), -3);
    EXPECT_EQ(profile->reset_file("lamp.ies", 0, 0, 1, 3), -3);
    // The first number is the phi resolution. A grid of 1 is refused, whereas 0 means the file's
    // own angles.
    EXPECT_EQ(profile->reset_file("lamp.ies", 1, 0), -3);
    // No call has succeeded so far, so the element is still empty and has no data pointer.
    EXPECT_FALSE(profile->is_valid());
    EXPECT_EQ(profile->get_data(), nullptr);
}

TEST_F(ResourceFilesTest, HostileIesFilesAreFormatErrors)
{
    const std::string header = "IESNA91\nTILT=NONE\n";
    // Many entries change one item of a small profile with two vertical angles, one horizontal
    // angle and the candela values 1 and 2. In its first number line the third item is the
    // multiplier, the fourth and fifth are the angle counts and the sixth is the photometric type.
    // Counts must be checked before anything is allocated or multiplied: 99999 x 99999 is about
    // 10^10 values, beyond 32 bits.
    const std::string hostile[] = {
        "",
        "IESNA91\n[TEST] no tilt line\n1 1000 1 2 1 1 2 0 0 0\n1 1 60\n0 90\n0\n1 2\n",
        header,
        header + "1 1000 1 2 1 1 2 0 0 0\n1 1 60\n0 90\n0\n1\n",                   // one value short
        header + "1 1000 1 2 1 1 2 0 0 0\n1 1 60\n0 90\n0\n1 2 3\n",               // one value too many
        header + "1 1000 1 2 1 1 2 0 0 0\n1 1 60\n90 0\n0\n1 2\n",                 // descending angles
        header + "1 1000 1 2 1 1 2 0 0 0\n1 1 60\n0 190\n0\n1 2\n",                // beyond 180
        header + "1 1000 1 2 1 1 2 0 0 0\n1 1 60\n0 90\n0\n1 -2\n",                // negative candela
        header + "1 1000 1 2 1 1 2 0 0 0\n1 1 60\n0 90\n0\n1 nan\n",               // not a number
        header + "1 1000 1 0 1 1 2 0 0 0\n1 1 60\n\n",                             // no angles
        header + "1 1000 1 2.5 1 1 2 0 0 0\n1 1 60\n0 90\n0\n1 2\n",               // fractional count
        header + "1 1000 1 99999 99999 1 2 0 0 0\n1 1 60\n0\n",                    // huge counts
        header + "1 1000 1 1e300 1 1 2 0 0 0\n1 1 60\n0\n0\n1\n",                  // absurd count
        header + "1 1000 0 2 1 1 2 0 0 0\n1 1 60\n0 90\n0\n1 2\n",                 // zero multiplier
        header + "1 1000 1 2 1 4 2 0 0 0\n1 1 60\n0 90\n0\n1 2\n",                 // no such photometric type
        header + "1 1000 1 2 1 2 2 0 0 0\n1 1 60\n-91 90\n0\n1 2\n",              // type B below -90
        "IESNA91\nTILT=INCLUDE\n1 1000000000\n",                                   // tilt pairs beyond the file
    };
    // One element serves all cases and is loaded with a good file first, so the checks after the
    // loop can tell whether a failure disturbed it.
    Handle<nl::ILightprofile> profile = lightprofile();
    write("good.ies", validIes);
    ASSERT_EQ(profile->reset_file("good.ies"), 0);
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        write("bad.ies", hostile[i]);
        EXPECT_EQ(profile->reset_file("bad.ies"), -4) << "case " << i;
    }
    // Failures keep what was read before.
    EXPECT_EQ(profile->get_resolution_theta(), 3u);
    EXPECT_STREQ(profile->get_original_filename(), "good.ies");
    // Valid files of type A and B photometry are not read, and say so apart from damage.
    for (const char* type : {"2", "3"}) {
        // Everything but the type is consistent here: 2 vertical by 5 horizontal angles match the
        // 10 values. The type B case with -91 degrees above gives -4, so damage is reported ahead
        // of the unsupported type.
        write("turned.ies", header + "1 1000 1 2 5 " + type + " 2 0 0 0\n1 1 60\n-90 90\n-90 -45 0 45 90\n1 2 3 4 5 6 7 8 9 10\n");
        EXPECT_EQ(profile->reset_file("turned.ies"), -5) << "type " << type;
    }
    EXPECT_STREQ(profile->get_original_filename(), "good.ies");
    // A well-formed tilt block is skipped.
    write("tilt.ies", "IESNA91\nTILT=INCLUDE\n1\n2\n0 90\n1 1\n1 1000 1 2 1 1 2 0 0 0\n1 1 60\n0 90\n0\n4 2\n");
    // The block holds 2 pairs, that is two angles and two factors. Skipping too few or too many
    // numbers would shift all that follow; read correctly, 4 2 normalises to 1 0.5.
    ASSERT_EQ(profile->reset_file("tilt.ies"), 0);
    EXPECT_FLOAT_EQ(profile->get_data()[1], 0.5f);
}

TEST_F(ResourceFilesTest, MeasurementReadsBothParts)
{
    // A scalar block has theta x theta x phi values, here 2 x 2 x 3 = 12, numbered so that index
    // 11 proves the last one arrived.
    std::vector<float> reflection(2 * 2 * 3);
    for (std::size_t i = 0; i < reflection.size(); ++i)
        reflection[i] = float(i);
    // Type 1 is RGB and needs three floats per sample, so a 1 x 1 x 1 grid carries exactly three.
    write("m.mbsdf", mbsdfHeader + mbsdfBlock("MBSDF_DATA_REFLECTION=", 0, 2, 3, reflection) +
                         mbsdfBlock("MBSDF_DATA_TRANSMISSION=", 1, 1, 1, {0.1f, 0.2f, 0.3f}));
    Handle<nl::IBsdf_measurement> m = measurement();
    ASSERT_EQ(m->reset_file("m.mbsdf"), 0);
    EXPECT_TRUE(m->is_valid());
    EXPECT_EQ(m->get_resolution_theta(nl::IBsdf_measurement::REFLECTION), 2u);
    EXPECT_EQ(m->get_resolution_phi(nl::IBsdf_measurement::REFLECTION), 3u);
    EXPECT_EQ(m->get_data_type(nl::IBsdf_measurement::REFLECTION), nl::IBsdf_measurement::SCALAR);
    EXPECT_EQ(m->get_data(nl::IBsdf_measurement::REFLECTION)[11], 11.0f);
    EXPECT_EQ(m->get_data_type(nl::IBsdf_measurement::TRANSMISSION), nl::IBsdf_measurement::RGB);
    EXPECT_FLOAT_EQ(m->get_data(nl::IBsdf_measurement::TRANSMISSION)[2], 0.3f);

    write("r.mbsdf", mbsdfHeader + mbsdfBlock("MBSDF_DATA_TRANSMISSION=", 0, 1, 1, {1}));
    ASSERT_EQ(m->reset_file("r.mbsdf"), 0);
    // The earlier file had a reflection part. A successful load must drop it rather than merge the
    // two files.
    EXPECT_FALSE(m->has_part(nl::IBsdf_measurement::REFLECTION));
    EXPECT_EQ(m->get_data(nl::IBsdf_measurement::REFLECTION), nullptr);
    ASSERT_EQ(tx->store(m.get(), "bm"), 0);
    EXPECT_EQ(tx->get_element_type("bm"), nl::ELEMENT_TYPE_BSDF_MEASUREMENT);

    // "MBSDF_DATA=" names a reflection block too; noisy negative values are kept.
    write("plain.mbsdf", mbsdfHeader + mbsdfBlock("MBSDF_DATA=", 0, 1, 2, {0.5f, -0.25f}));
    ASSERT_EQ(m->reset_file("plain.mbsdf"), 0);
    ASSERT_TRUE(m->has_part(nl::IBsdf_measurement::REFLECTION));
    EXPECT_EQ(m->get_data(nl::IBsdf_measurement::REFLECTION)[1], -0.25f);
}

TEST_F(ResourceFilesTest, HostileMeasurementsAreFormatErrors)
{
    const char* r = "MBSDF_DATA_REFLECTION=";
    // A valid block with 1 x 1 x 2 scalar values: 12 bytes of integers and 8 of floats after the
    // tag line. Cases built on it fail only through what is added, removed or put in front.
    const std::string good = mbsdfBlock(r, 0, 1, 2, {1, 2});
    // Negative values are accepted as measurement noise, but a value that is not a number must
    // fail the whole file.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Sizes have to be compared with the bytes left without wrapping. 4000 x 4000 x 4000 already
    // asks for 6.4 x 10^10 values, and the 0xFFFFFFFF case exceeds even 64 bits.
    const std::string hostile[] = {
        "",
        "NVIDIA ARC MBSDF V2\n" + good,
        mbsdfHeader,                                                     // no data block
        mbsdfHeader + good.substr(0, good.size() - 1),                   // truncated values
        mbsdfHeader + std::string(r) + "\n\1\0\0",                       // truncated block header
        mbsdfHeader + mbsdfBlock(r, 2, 1, 2, {1, 2}),                    // unknown type
        mbsdfHeader + mbsdfBlock(r, 0, 0, 2, {}),                        // zero resolution
        mbsdfHeader + mbsdfBlock(r, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, {1}),   // sizes that overflow
        mbsdfHeader + mbsdfBlock(r, 0, 4000, 4000, {1, 2}),              // larger than the file
        mbsdfHeader + mbsdfBlock(r, 0, 1, 2, {1, nan}),
        mbsdfHeader + good + good,                                       // repeated part
        mbsdfHeader + good + "garbage",                                  // trailing bytes
    };
    Handle<nl::IBsdf_measurement> m = measurement();
    EXPECT_EQ(m->reset_file(nullptr), -1);
    EXPECT_EQ(m->reset_file("missing.mbsdf"), -2);
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        write("bad.mbsdf", hostile[i]);
        EXPECT_EQ(m->reset_file("bad.mbsdf"), -4) << "case " << i;
    }
    // Unlike the light profile test, nothing valid was loaded beforehand, so this catches a failed
    // load that leaves a partly read part behind.
    EXPECT_FALSE(m->is_valid());
}

} // namespace
