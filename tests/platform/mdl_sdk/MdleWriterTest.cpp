// The MDLE writer: self-contained files that load back by path, and the loader's refusal of
// damaged containers.

#include "tests/platform/mdl_sdk/WriterFixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <regex>

namespace fs = std::filesystem;
using namespace mdlrt::test;

namespace {

// Each written container is read back in two ways: directly through libzip, which shows its
// members as stored, and through the SDK's own module loading, which has to accept or refuse it.
class MdleWriter : public WriterFixture {
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure is
        // checked again here before rt.neuray is used.
        ASSERT_FALSE(HasFatalFailure());
        mdle = Handle<nl::IMdle_api>(rt.neuray->get_api_component<nl::IMdle_api>());
        ASSERT_TRUE(mdle);
    }
    void TearDown() override
    {
        // SDK interfaces have to be released before the SDK shuts down, so this handle goes before
        // the base class's teardown.
        mdle.reset();
        WriterFixture::TearDown();
    }

    // Returns the code of export_mdle unchanged: 0 on success, negative on a refusal. The reason
    // for a refusal lands in rt.context, where rt.messages() finds it.
    mi::Sint32 write(const std::string& prototype, const fs::path& file)
    {
        Handle<mi::IStructure> data(rt.data->create<mi::IStructure>("Mdle_data"));
        data->set_value("prototype_name", str(prototype).get());
        data->set_value("thumbnail_path", str("").get());
        return mdle->export_mdle(tx(), file.c_str(), data.get(), rt.context.get());
    }
    // The module name of an MDLE file: its absolute path in MDL form.
    static std::string moduleOf(const fs::path& file)
    {
        std::string name;
        // relative_path() drops the root, which would otherwise add a "::/" part. The extension
        // stays in the name: /tmp/s/look.mdle becomes ::tmp::s::look.mdle.
        for (const fs::path& part : file.relative_path())
            name += "::" + part.string();
        return name;
    }
    // Returns the unpacked bytes of one member. A container that can't be opened and a name that
    // isn't in it both give an empty string, just as an empty member would.
    static std::string member(const fs::path& file, const std::string& name)
    {
        int error = 0;
        zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
        if (!zip)
            return {};
        std::string out;
        zip_stat_t info;
        if (zip_stat(zip, name.c_str(), 0, &info) == 0) {
            zip_file_t* f = zip_fopen(zip, name.c_str(), 0);
            // info.size is the unpacked size, which is also what zip_fread delivers, so one read
            // fills the string.
            out.resize(info.size);
            zip_fread(f, out.data(), info.size);
            zip_fclose(f);
        }
        // Closes the archive without writing anything back.
        zip_discard(zip);
        return out;
    }
    // Lists the names in archive order, which the caller relies on for the first and the last
    // member.
    static std::vector<std::string> members(const fs::path& file)
    {
        int error = 0;
        zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
        std::vector<std::string> out;
        // The null check sits in the loop condition, so a container that can't be opened yields an
        // empty list.
        for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip, 0); ++i)
            out.emplace_back(zip_get_name(zip, zip_uint64_t(i), 0));
        if (zip)
            zip_discard(zip);
        return out;
    }

    // Set in every test body, because a fatal failure in SetUp keeps the body from running.
    Handle<nl::IMdle_api> mdle;
};

// A generated material over a user module's types and functions, written and read back in
// a runtime that knows only the standard modules.
TEST_F(MdleWriter, SelfContainedFileLoadsBackByPath)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const std::string inst = instance("mdl::wr::lib::coated", "coated_instance");
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::exported", materialData({{"m", inst, {{"exact", "opacity"}, {"info", "info"}}}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    const fs::path file = scratch / "look.mdle";
    ASSERT_EQ(write("mdl::exported::m", file), 0) << rt.messages();

    const std::vector<std::string> names = members(file);
    ASSERT_FALSE(names.empty());
    // The order is part of the check: the module comes first and the digest list last.
    EXPECT_EQ(names.front(), "main.mdl");
    EXPECT_EQ(names.back(), "digests.md5");
    EXPECT_NE(std::find(names.begin(), names.end(), "resources/dots.png"), names.end());
    const std::string main = member(file, "main.mdl");
    std::stringstream lines(main);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("import ", 0) == 0)
            EXPECT_TRUE(std::regex_search(line, std::regex("^import ::(anno|df|state|tex|math|base|limits|std)::"))) << line;
    EXPECT_NE(main.find("export material main("), std::string::npos) << main;
    EXPECT_NE(main.find("texture_2d(\"./resources/dots.png\""), std::string::npos) << main;
    EXPECT_EQ(main.find("::wr::"), std::string::npos) << "user modules are copied in:\n" << main;
    // The texture has to be stored byte for byte, not encoded again.
    EXPECT_EQ(member(file, "resources/dots.png"), readText(corpus() + "/writer/wr/maps/dots.png"));

    // Described from the first runtime's transaction, as the reference for what the fresh runtime
    // reads back.
    const std::vector<std::string> expected = Describer(tx()).definition("mdl::exported::m");
    StartedRuntime fresh;
    ASSERT_TRUE(fresh.start(factory, {}, plugins()));
    ASSERT_EQ(fresh.impexp->load_module(fresh.transaction.get(), file.c_str(), fresh.context.get()), 0) << fresh.messages() << main;
    // The DB name is "mdl", the module name made from the path, and "::main": for /tmp/s/look.mdle
    // it is mdl::tmp::s::look.mdle::main.
    std::vector<std::string> back = Describer(fresh.transaction.get()).definition("mdl" + moduleOf(file) + "::main");
    // The copied struct has a name of its own in the file.
    for (std::string& line : back)
        line = std::regex_replace(line, std::regex("::[A-Za-z0-9_:.]*wr_lib_0_layer_info"), "::wr::lib::layer_info");
    ASSERT_EQ(back.size(), expected.size());
    EXPECT_EQ(back[0], expected[0]);
    // Only the part left of " = " is compared, so the text after it may differ between the two
    // runtimes. Without an " = " the whole line counts.
    EXPECT_EQ(back[1].substr(0, back[1].find(" = ")), expected[1].substr(0, expected[1].find(" = ")));
    fresh.stop();
}

TEST_F(MdleWriter, RefusesWhatItCannotWriteAndLeavesNoFile)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    EXPECT_EQ(write("no_such_prototype", scratch / "a.mdle"), -2);
    EXPECT_NE(rt.messages().find("no_such_prototype"), std::string::npos);
    // This prototype belongs to a module that is loaded, yet it gets the same code as an unknown
    // name.
    EXPECT_EQ(write("mdl::wr::lib::scaled(::wr::lib::layer_info,float)", scratch / "b.mdle"), -2);
    // The folder is not created for the caller; a missing one is an error with its own code.
    EXPECT_EQ(write("mdl::wr::lib::coated", scratch / "missing_folder" / "c.mdle"), -6);
    // The extension is checked too: .mdl instead of .mdle is refused.
    EXPECT_EQ(write("mdl::wr::lib::coated", scratch / "d.mdl"), -1);
    // Covers all four attempts at once, including the folder that must not have been created. It
    // holds only because nothing else in this test writes to scratch.
    EXPECT_TRUE(fs::is_empty(scratch));
}

// A container that was changed after writing is refused with a message; nothing is loaded.
TEST_F(MdleWriter, DamagedContainersAreRefused)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const fs::path good = scratch / "good.mdle";
    ASSERT_EQ(write("mdl::wr::lib::coated", good), 0) << rt.messages();
    const std::string bytes = readText(good);
    // Applies one change to a fresh copy of the good container and returns the copy's path. Each
    // name can be used once, since copy_file throws when the target exists. libzip only queues the
    // change; zip_close writes it to the file.
    auto rewrite = [&](const std::string& name, const std::function<void(zip_t*)>& change) {
        const fs::path file = scratch / name;
        fs::copy_file(good, file);
        int error = 0;
        zip_t* zip = zip_open(file.c_str(), 0, &error);
        change(zip);
        zip_close(zip);
        return file;
    };
    // Static for two reasons: the lambdas below can use it without a capture, and
    // zip_source_buffer doesn't copy the data, which must therefore live until zip_close has
    // written it.
    static const std::string extra = "x";
    // The reason is a piece of text that the loader's message must contain, so each case proves
    // that its own check refused the file.
    struct Damage {
        const char* label;
        fs::path file;
        std::string reason;
    };
    std::string flipped = bytes;
    // Flips a single bit, so the file keeps its length and its directory stays intact.
    flipped[50] ^= 0x20; // inside main.mdl's data, the first member
    std::ofstream(scratch / "flipped.mdle", std::ios::binary) << flipped;
    // A ZIP file keeps its directory at the end, so the first half alone has none.
    std::ofstream(scratch / "truncated.mdle", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const std::vector<Damage> damages = {
        {"flipped byte", scratch / "flipped.mdle", "refused"},
        {"truncated", scratch / "truncated.mdle", "refused"},
        {"missing member", rewrite("missing.mdle", [](zip_t* z) { zip_delete(z, zip_name_locate(z, "resources/dots.png", 0)); }),
         "'resources/dots.png' is missing"},
        {"member above the container",
         rewrite("escape.mdle", [](zip_t* z) { zip_file_add(z, "../x", zip_source_buffer(z, extra.data(), 1, 0), 0); }), "'../x'"},
        {"member without digest",
         rewrite("unlisted.mdle", [](zip_t* z) { zip_file_add(z, "resources/x", zip_source_buffer(z, extra.data(), 1, 0), 0); }),
         "'resources/x' has no digest"},
        {"changed member",
         rewrite("changed.mdle",
                 [](zip_t* z) {
                     // The member keeps its name and its entry in the digest list; only the
                     // content no longer fits.
                     zip_file_replace(z, zip_name_locate(z, "resources/dots.png", 0), zip_source_buffer(z, extra.data(), 1, 0), 0);
                 }),
         "does not match its digest"},
    };
    StartedRuntime fresh;
    ASSERT_TRUE(fresh.start(factory, {}));
    // The unchanged container loads in the same runtime, so the refusals below come from the
    // damage and not from the setup.
    EXPECT_EQ(fresh.impexp->load_module(fresh.transaction.get(), good.c_str(), fresh.context.get()), 0) << fresh.messages();
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        // Without this, a message left from an earlier case could satisfy the search for the
        // reason.
        fresh.context->clear_messages();
        EXPECT_EQ(fresh.impexp->load_module(fresh.transaction.get(), d.file.c_str(), fresh.context.get()), -2);
        EXPECT_NE(fresh.messages().find(d.reason), std::string::npos) << fresh.messages();
        // Type 0 means that the transaction holds no element of that name, so a refused file
        // leaves no module behind.
        EXPECT_EQ(fresh.transaction->get_element_type(("mdl" + moduleOf(d.file)).c_str()), 0);
    }
    fresh.stop();
}

} // namespace
