// The runtime with its image plug-in loaded: image elements decode files, and the resources
// named by loaded modules become elements (or invalid values with a warning).

#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "tests/platform/mdl_runtime/resources/ResourceBytes.h"
#include "tests/platform/mdl_runtime/RuntimeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using mi::base::Handle;
namespace nl = mi::neuraylib;
namespace fs = std::filesystem;

namespace {

using mdlrt::test::binDir;
using mdlrt::test::RecordingLogger;

using mdlrt::test::validIes;

// Builds the smallest measurement file these tests need, in memory: two text lines of 20 and 23
// bytes, then three 32-bit integers and two floats copied as they lie in memory, 63 bytes in all.
// The text lines end in a bare newline and the binary part follows at once, so the length is exact
// and a test can damage the file by cutting it at a chosen byte.
std::string validMbsdf()
{
    std::string bytes = "NVIDIA ARC MBSDF V1\nMBSDF_DATA_REFLECTION=\n";
    for (std::uint32_t v : {0u, 1u, 2u})
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    for (float v : {0.5f, 0.25f})
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

// Reads through stream buffer iterators, which skip no whitespace, and in binary mode, so image
// bytes come through unchanged. A path that cannot be opened gives an empty string rather than a
// failure, so a wrong data path shows up only later, in the test that decodes the bytes.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started runtime with nv_freeimage loaded, a scratch MDL root and one open transaction.
class RuntimeImages : public mdlrt::test::RuntimeFixture {
protected:
    // Brings the runtime up in a fixed order: plug-in library, search path and logger while it is
    // still stopped, then start(), then the transaction, which needs the running database. A
    // failed assertion ends only this function; the test body is then skipped, but TearDown()
    // still runs on whatever was set up.
    void SetUp() override
    {
        RuntimeFixture::SetUp();
        // A fatal failure in the base class's SetUp() only returns from that function, so it has
        // to be asked for here before neuray is used.
        ASSERT_FALSE(HasFatalFailure());
        // Process id and test name together give each test its own folder, so tests run side by
        // side in several processes do not delete each other's files.
        root = fs::temp_directory_path() / ("mdlrt_runtime_images_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early may have left a folder under the same process id; its files would
        // otherwise join the sets and modules of this test.
        fs::remove_all(root);
        fs::create_directories(root / "lit");
        Handle<nl::IPlugin_configuration> plugins(neuray->get_api_component<nl::IPlugin_configuration>());
        ASSERT_EQ(plugins->load_plugin_library((binDir() + "/plugins/mdl/nv_freeimage.so").c_str()), 0);
        Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
        ASSERT_EQ(configuration->add_mdl_path(root.c_str()), 0);
        configuration->set_logger(logger.get());
        ASSERT_EQ(neuray->start(), 0);
        Handle<nl::IDatabase> database(neuray->get_api_component<nl::IDatabase>());
        // The scope is held by a temporary handle that lives to the end of this statement, long
        // enough to create the transaction, and then gives its reference back.
        transaction = Handle<nl::ITransaction>(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
    }
    // Undoes SetUp() in reverse: the transaction is committed and its handle released before the
    // runtime shuts down, since no interface may be held past that point. It must also cope with a
    // SetUp() that stopped half way.
    void TearDown() override
    {
        if (transaction)
            transaction->commit();
        transaction.reset();
        // The handle is empty if the base class failed, and the runtime is not started if an
        // assertion before start() failed; in both cases there is nothing to shut down.
        if (neuray && neuray->get_status() == nl::INeuray::STARTED)
            neuray->shutdown();
        RuntimeFixture::TearDown();
        fs::remove_all(root);
    }
    // Writes or overwrites a file below the scratch root and returns its full path. The stream is
    // a temporary, so it is flushed and closed before the return and the runtime can read the file
    // at once. Folders are not created: a name such as "lit/good.ies" relies on SetUp() having
    // made "lit".
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream((root / name).string(), std::ios::binary) << bytes;
        return (root / name).string();
    }

    fs::path root;
    // Receives the runtime's log. Its lines may only be read with its mutex held, as the tests on
    // deferred decoding do.
    Handle<RecordingLogger> logger{new RecordingLogger()};
    // The one transaction of the test, open from SetUp() to TearDown(). Elements created or loaded
    // through it are visible to later accesses without a commit.
    Handle<nl::ITransaction> transaction;
};

TEST_F(RuntimeImages, ResetFileDecodesThroughThePlugin)
{
    const std::string png = fileBytes(VornikTest::dataDir() + "/mdl/images/top_red_green.png");
    const std::string good = write("good.png", png);
    // A PNG closes with a 12-byte IEND chunk, so dropping 20 bytes takes that chunk and the 8
    // bytes before it. The header at the front stays whole, yet the file is refused as soon as it
    // is named.
    const std::string cut = write("cut.png", png.substr(0, png.size() - 20));
    const std::string text = write("notes.txt", "plain text");
    Handle<nl::IImage> image(transaction->create<nl::IImage>("Image"));
    ASSERT_TRUE(image);
    Handle<mdlrt::ExecutionContext> context(new mdlrt::ExecutionContext());
    ASSERT_EQ(image->reset_file(good.c_str(), nullptr, context.get()), 0);
    EXPECT_EQ(context->get_messages_count(), 0u);
    EXPECT_TRUE(image->is_valid());
    EXPECT_EQ(std::string(image->get_filename()), good);
    // Kept to the end of the test: while this handle holds the canvas, no new canvas can have its
    // address, which makes the pointer comparison below conclusive.
    Handle<const nl::ICanvas> canvas(image->get_canvas());
    ASSERT_TRUE(canvas);
    EXPECT_STREQ(canvas->get_type(), "Rgb");
    // get_pixel() writes four floats whatever the pixel type, so the buffer needs room for alpha
    // even though the canvas is "Rgb".
    float topLeft[4];
    Handle<const nl::ITile>(canvas->get_tile())->get_pixel(0, 0, topLeft);
    EXPECT_EQ(topLeft[0], 1.0f);
    EXPECT_EQ(topLeft[2], 0.0f);

    // Damaged or unsupported files answer -4 with a message and keep the decoded image.
    for (const std::string& bad : {cut, text}) {
        SCOPED_TRACE(bad);
        // The same context serves both files, so the messages of the first must go before exactly
        // one error can be expected of the second.
        context->clear_messages();
        EXPECT_EQ(image->reset_file(bad.c_str(), nullptr, context.get()), -4);
        ASSERT_EQ(context->get_error_messages_count(), 1u);
        const std::string message = Handle<const nl::IMessage>(context->get_error_message(0))->get_string();
        EXPECT_NE(message.find(bad), std::string::npos) << message;
        EXPECT_EQ(Handle<const nl::IMessage>(context->get_error_message(0))->get_kind(), nl::IMessage::MSG_IMP_EXP);
        EXPECT_EQ(std::string(image->get_filename()), good);
        // Compares addresses, not pixels: a failed reset_file() must leave the very same canvas in
        // place, not decode the earlier file again.
        EXPECT_EQ(Handle<const nl::ICanvas>(image->get_canvas()).get(), canvas.get());
    }
}

// A name with a sequence and a uv-tile marker holds each file as a frame's tile, frames in
// ascending number; two files that are one frame and tile through leading zeros refuse it.
TEST_F(RuntimeImages, ASetHoldsEachFrameAndTile)
{
    const std::string png = fileBytes(VornikTest::dataDir() + "/mdl/images/top_red_green.png");
    // Frame 12 is written first, and also sorts before 3 as text, so only an order by number puts
    // frame 3 at index 0.
    for (const char* name : {"s.12.1001.png", "s.3.1002.png", "s.3.1011.png"})
        write(name, png);
    Handle<nl::IImage> image(transaction->create<nl::IImage>("Image"));
    Handle<mdlrt::ExecutionContext> context(new mdlrt::ExecutionContext());
    const std::string pattern = (root / "s.<##>.<UDIM>.png").string();
    ASSERT_EQ(image->reset_file(pattern.c_str(), nullptr, context.get()), 0);
    EXPECT_TRUE(image->is_animated());
    EXPECT_TRUE(image->is_uvtile());
    EXPECT_EQ(std::string(image->get_original_filename()), pattern);
    // Three files make two frames: frame 3 holds tiles 1002 and 1011, frame 12 holds tile 1001
    // alone. Frames are addressed by index from here on, so index 0 is number 3 and index 1 is
    // number 12.
    ASSERT_EQ(image->get_length(), 2u);
    EXPECT_EQ(image->get_frame_number(0), 3u);
    EXPECT_EQ(image->get_frame_number(1), 12u);
    ASSERT_EQ(image->get_frame_length(0), 2u);
    EXPECT_EQ(image->get_frame_length(1), 1u);
    // Started at -1, which neither answer is, so that a call that leaves them unwritten cannot
    // pass for u = 0.
    mi::Sint32 u = -1, v = -1;
    // Tile index 1 of frame 3 is s.3.1011.png. UDIM numbers are 1001 + u + 10 * v, so 1011 gives u
    // = 0 and v = 1.
    ASSERT_TRUE(image->get_uvtile_uv(0, 1, u, v));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 1);
    // Frame 12 has a single tile, so index 1 is out of range there although it is valid in frame
    // 3; tile counts are per frame.
    EXPECT_FALSE(image->get_uvtile_uv(1, 1, u, v));
    EXPECT_EQ(std::string(image->get_filename(0, 1)), (root / "s.3.1011.png").string());
    EXPECT_EQ(image->get_filename(2, 0), nullptr);
    EXPECT_TRUE(Handle<const nl::ICanvas>(image->get_canvas(1, 0, 0)));
    EXPECT_EQ(image->get_resolution_x(1, 0, 0), image->get_resolution_x(0, 0, 0));

    // "03" and "3" both read as frame 3, so this file claims the place s.3.1002.png already has.
    write("s.03.1002.png", png);
    EXPECT_EQ(image->reset_file(pattern.c_str(), nullptr, context.get()), -4);
    ASSERT_EQ(context->get_error_messages_count(), 1u);
    const std::string message = Handle<const nl::IMessage>(context->get_error_message(0))->get_string();
    EXPECT_NE(message.find("s.03.1002.png' and '"), std::string::npos) << message;
    EXPECT_NE(message.find("s.3.1002.png' are the same frame and tile"), std::string::npos) << message;
    EXPECT_EQ(image->get_length(), 2u); // the set read before stays
    // A marker name that no file matches answers -2, apart from the -4 of files that are there but
    // cannot be used.
    EXPECT_EQ(image->reset_file((root / "none.<#>.png").c_str(), nullptr, context.get()), -2);

    // A relative name is found below a resource path, as the name of one file is.
    Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
    ASSERT_EQ(configuration->add_resource_path(root.c_str()), 0);
    // The clashing file has to go first, or the set would be refused again and the lookup by
    // relative name would not be tested.
    fs::remove(root / "s.03.1002.png");
    ASSERT_EQ(image->reset_file("s.<##>.<UDIM>.png", nullptr, context.get()), 0);
    // The resolved name is the full path of the file, not the relative pattern given. Tile 1002
    // comes before 1011, so it has index 0.
    EXPECT_EQ(std::string(image->get_filename(0, 0)), (root / "s.3.1002.png").string());
}

// A file's header is read when the image names it, its pixels when they are first asked for:
// a PNG whose deflate stream is damaged behind a sound header is named, gives its size, and
// answers no canvas with one warning, however often it is asked.
TEST_F(RuntimeImages, PixelsAreDecodedWhenFirstAskedFor)
{
    const std::string damaged = write("deflate.png", fileBytes(VornikTest::dataDir() + "/mdl/module_info_hostile/info/deflate.png"));
    const std::string good = write("good.png", fileBytes(VornikTest::dataDir() + "/mdl/images/top_red_green.png"));
    Handle<nl::IImage> image(transaction->create<nl::IImage>("Image"));
    Handle<mdlrt::ExecutionContext> context(new mdlrt::ExecutionContext());
    ASSERT_EQ(image->reset_file(damaged.c_str(), nullptr, context.get()), 0);
    EXPECT_EQ(context->get_messages_count(), 0u);
    EXPECT_TRUE(image->is_valid());
    EXPECT_GT(image->get_resolution_x(), 0u);
    // get_canvas() takes no context, so a failed decode can be seen only in the log. The damaged
    // file's full path is part of the searched text, which keeps other files' warnings out of the
    // count. The lock is released on return, before the next canvas is asked for.
    const auto decodeWarnings = [&] {
        std::lock_guard lock(logger->mutex);
        return std::count_if(logger->lines.begin(), logger->lines.end(), [&](const std::string& line) {
            return line.find("'" + damaged + "' cannot be decoded: damaged PNG file (undecodable)") != std::string::npos;
        });
    };
    EXPECT_EQ(decodeWarnings(), 0);
    EXPECT_FALSE(Handle<const nl::ICanvas>(image->get_canvas()));
    EXPECT_FALSE(Handle<const nl::ICanvas>(image->get_canvas()));
    EXPECT_EQ(decodeWarnings(), 1);

    // The size a sound file declares is its canvas's, through FreeImage's header or, for the
    // formats our own readers decode, our header check.
    const std::string info = VornikTest::dataDir() + "/mdl/module_info_hostile/info/";
    for (const std::string& file : {good, info + "rows.tga", info + "comment.hdr"}) {
        ASSERT_EQ(image->reset_file(file.c_str(), nullptr, context.get()), 0) << file;
        // Read before the canvas is asked for, so the values come from the header check and the
        // comparison below is between two separate readings of the file.
        const mi::Uint32 width = image->get_resolution_x(), height = image->get_resolution_y();
        const Handle<const nl::ICanvas> canvas(image->get_canvas());
        ASSERT_TRUE(canvas) << file;
        EXPECT_GT(width, 0u) << file;
        EXPECT_EQ(width, canvas->get_resolution_x()) << file;
        EXPECT_EQ(height, canvas->get_resolution_y()) << file;
    }

    // A file replaced by one of another size after it was named gives no canvas: the size
    // known since (which limits on the pixels were checked against) is the canvas's or none.
    const std::string replaced = write("replaced.png", fileBytes(VornikTest::dataDir() + "/mdl/images/top_red_green.png"));
    ASSERT_EQ(image->reset_file(replaced.c_str(), nullptr, context.get()), 0);
    // Changes the file on disk without telling the image, which still has the 2x2 size it read
    // when the file was named.
    write("replaced.png", fileBytes(info + "grey.png"));
    EXPECT_FALSE(Handle<const nl::ICanvas>(image->get_canvas()));
    const std::string warning = "Image file '" + replaced + "' cannot be decoded: it holds 16x16 pixels where it held 2x2 when it was named.";
    // Taken only after get_canvas() has returned, so the mutex is not held while the runtime is
    // logging the warning.
    std::lock_guard lock(logger->mutex);
    EXPECT_TRUE(std::any_of(logger->lines.begin(), logger->lines.end(),
                            [&](const std::string& line) { return line.find(warning) != std::string::npos; }));
}

// Light profiles, measured BSDFs and textures named by a module: valid files become elements,
// invalid ones (and missing ones, kept for describing) invalid values with an import/export
// warning each.
TEST_F(RuntimeImages, ModuleResourcesBecomeElements)
{
    write("lit/good.ies", validIes);
    // Same content as good.ies but another name, because only the function body refers to it: its
    // element can come from nowhere else.
    write("lit/body.ies", validIes);
    // The header announces 3 vertical and 2 horizontal angles, so 3 * 2 = 6 candela values must
    // follow; the file ends after two.
    write("lit/bad.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 1000 2 3 2 1 2 0 0 0\n1 1 60\n0 45 90\n0 180\n100 50\n");
    write("lit/good.mbsdf", validMbsdf());
    // The first 40 of 63 bytes: the first text line and 20 characters of the second, so the cut
    // falls inside the header and no measured data is left.
    write("lit/bad.mbsdf", validMbsdf().substr(0, 40));
    write("lit/good.png", fileBytes(VornikTest::dataDir() + "/mdl/images/top_red_green.png"));
    write("lit/bad.png", "not a png");
    // Three parameters name usable files and four name bad ones, of which gone.ies is never
    // written. Paths starting with "./" are relative to the module's own folder, lit.
    write("lit/lamp.mdl", "mdl 1.7;\nimport ::df::*;\n"
                          "export material lamp(\n"
                          "    uniform light_profile profile = light_profile(\"./good.ies\"),\n"
                          "    uniform light_profile broken = light_profile(\"./bad.ies\"),\n"
                          "    uniform light_profile gone = light_profile(\"./gone.ies\"),\n"
                          "    uniform bsdf_measurement measured = bsdf_measurement(\"./good.mbsdf\"),\n"
                          "    uniform bsdf_measurement damaged = bsdf_measurement(\"./bad.mbsdf\"),\n"
                          "    uniform texture_2d map = texture_2d(\"./good.png\"),\n"
                          "    uniform texture_2d noise = texture_2d(\"./bad.png\"))\n"
                          "= material();\n"
                          "export float power() = df::light_profile_power(light_profile(\"./body.ies\"));\n");
    Handle<nl::IMdl_impexp_api> impexp(neuray->get_api_component<nl::IMdl_impexp_api>());
    Handle<mdlrt::ExecutionContext> context(new mdlrt::ExecutionContext());
    ASSERT_EQ(context->set_option("keep_missing_resources", true), 0);
    // The four unusable resources do not make the load fail; they only leave warnings in the
    // context.
    ASSERT_EQ(impexp->load_module(transaction.get(), "::lit::lamp", context.get()), 0);
    std::vector<std::string> warnings;
    for (mi::Size i = 0; i < context->get_messages_count(); ++i) {
        Handle<const nl::IMessage> m(context->get_message(i));
        EXPECT_EQ(m->get_severity(), mi::base::MESSAGE_SEVERITY_WARNING) << m->get_string();
        EXPECT_EQ(m->get_kind(), nl::IMessage::MSG_IMP_EXP) << m->get_string();
        warnings.emplace_back(m->get_string());
    }
    // With exactly four warnings and one match for each of the four names, each bad file has its
    // own warning and the good files have none.
    ASSERT_EQ(warnings.size(), 4u);
    for (const char* named : {"'./bad.ies'", "'./gone.ies'", "'./bad.mbsdf'", "'./bad.png'"})
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [&](const std::string& w) { return w.find(named) != std::string::npos; }),
                  1)
            << named;

    Handle<const nl::IMaterial_definition> lamp(transaction->access<nl::IMaterial_definition>("mdl::lit::lamp::lamp"));
    ASSERT_TRUE(lamp);
    Handle<const nl::IExpression_list> defaults(lamp->get_defaults());
    // Gives the name of the element behind a parameter's default, or an empty string if its
    // resource value has none. The check inside keeps apart the two ways to get an empty string:
    // an invalid resource is still a resource value, while a default of another kind is a failure.
    const auto elementOf = [&](const char* parameter) {
        Handle<const nl::IExpression_constant> constant(defaults->get_expression<nl::IExpression_constant>(parameter));
        Handle<const nl::IValue_resource> value(constant ? constant->get_value<nl::IValue_resource>() : nullptr);
        EXPECT_TRUE(value) << parameter;
        return value && value->get_value() ? std::string(value->get_value()) : std::string();
    };
    const std::string folder = (root / "lit").string();
    // Element names are made of a prefix for the kind and the file's absolute path, so the "./" of
    // the module no longer appears. The texture's name carries a further "_default" at its end.
    EXPECT_EQ(elementOf("profile"), "MI_default_lightprofile_" + folder + "/good.ies");
    EXPECT_EQ(elementOf("measured"), "MI_default_bsdf_measurement_" + folder + "/good.mbsdf");
    EXPECT_EQ(elementOf("map"), "MI_default_texture_" + folder + "/good.png_default");
    for (const char* invalid : {"broken", "gone", "damaged", "noise"})
        EXPECT_EQ(elementOf(invalid), "") << invalid;

    // Resources in function bodies become elements as well.
    EXPECT_EQ(transaction->get_element_type(("MI_default_lightprofile_" + folder + "/body.ies").c_str()),
              nl::ELEMENT_TYPE_LIGHTPROFILE);
    Handle<const nl::ILightprofile> profile(transaction->access<nl::ILightprofile>(elementOf("profile").c_str()));
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->is_valid());
    EXPECT_EQ(profile->get_flags(), mi::Uint32(nl::LIGHTPROFILE_COUNTER_CLOCKWISE));
    EXPECT_GT(profile->get_candela_multiplier(), 0.0);
    Handle<const nl::IBsdf_measurement> measured(transaction->access<nl::IBsdf_measurement>(elementOf("measured").c_str()));
    ASSERT_TRUE(measured);
    EXPECT_TRUE(measured->has_part(nl::IBsdf_measurement::REFLECTION));
    // The texture's image is decoded (top row first).
    Handle<const nl::ITexture> texture(transaction->access<nl::ITexture>(elementOf("map").c_str()));
    ASSERT_TRUE(texture);
    // A texture element holds no pixels itself; it names an image element, whose name is the
    // file's path without the texture's ending, and the canvas is reached through that.
    Handle<const nl::IImage> image(transaction->access<nl::IImage>(texture->get_image()));
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string(texture->get_image()), "MI_default_image_" + folder + "/good.png");
    Handle<const nl::ICanvas> canvas(image->get_canvas());
    ASSERT_TRUE(canvas);
    float topRight[4];
    // Pixel (1, 0) is the right one of the 2x2 picture's first row, which is green;
    // ResetFileDecodesThroughThePlugin checks the red one at (0, 0).
    Handle<const nl::ITile>(canvas->get_tile())->get_pixel(1, 0, topRight);
    EXPECT_EQ(topRight[1], 1.0f);
}

// Inside an MDL archive, a module's images and light profiles are members read from the archive.
TEST_F(RuntimeImages, ArchiveMembersDecodeAsResources)
{
    // The folder and the archive are both named after the package, so that the module is found as
    // ::crate::box once crate.mdr lies in the search path root.
    fs::create_directories(root / "src/crate/maps");
    write("src/crate/maps/wood.png", fileBytes(VornikTest::dataDir() + "/mdl/images/top_red_green.png"));
    write("src/crate/lamp.ies", validIes);
    write("src/crate/box.mdl", "mdl 1.7;\n"
                               "export material box(\n"
                               "    uniform texture_2d map = texture_2d(\"./maps/wood.png\"),\n"
                               "    uniform light_profile profile = light_profile(\"./lamp.ies\"))\n"
                               "= material();\n");
    Handle<nl::IMdl_archive_api> archives(neuray->get_api_component<nl::IMdl_archive_api>());
    const std::string archive = (root / "crate.mdr").string();
    ASSERT_EQ(archives->create_archive((root / "src/crate").c_str(), archive.c_str(), nullptr), 0);
    // With the sources gone, the archive is the only place the module and its resources can be
    // read from.
    fs::remove_all(root / "src");
    Handle<nl::IMdl_impexp_api> impexp(neuray->get_api_component<nl::IMdl_impexp_api>());
    Handle<mdlrt::ExecutionContext> context(new mdlrt::ExecutionContext());
    ASSERT_EQ(impexp->load_module(transaction.get(), "::crate::box", context.get()), 0);
    EXPECT_EQ(context->get_messages_count(), 0u);
    // A member is named by the archive's path, a colon and its path within the archive. That path
    // starts with the package folder: "crate/maps/wood.png", not "maps/wood.png".
    Handle<const nl::IImage> image(
        transaction->access<nl::IImage>(("MI_default_image_" + archive + ":crate/maps/wood.png").c_str()));
    ASSERT_TRUE(image);
    EXPECT_EQ(Handle<const nl::ICanvas>(image->get_canvas())->get_resolution_y(), 2u);
    Handle<const nl::ILightprofile> profile(
        transaction->access<nl::ILightprofile>(("MI_default_lightprofile_" + archive + ":crate/lamp.ies").c_str()));
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->is_valid());
}

} // namespace
