// The MDLE writer: self-contained files that load back by path, and the loader's refusal of
// damaged containers.

#include "tests/platform/mdl_runtime/MdleBytes.h"
#include "tests/platform/mdl_runtime/WriterFixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <functional>
#include <map>
#include <regex>

namespace fs = std::filesystem;
using namespace mdlrt::test;

namespace {

// Fixture for the MDLE tests: write() exports one prototype through the MDLE API, the static
// helpers take the written file apart, and loadFresh() reads it back in a second runtime. A
// refusal test therefore looks at the result code and the messages, a success test at the members
// of the file as well.
class MdleWriter : public WriterFixture {
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function, so without this
        // check the next line would go on with a runtime that did not start.
        ASSERT_FALSE(HasFatalFailure());
        mdle = Handle<nl::IMdle_api>(rt.neuray->get_api_component<nl::IMdle_api>());
        ASSERT_TRUE(mdle);
    }
    void TearDown() override
    {
        // The API handle comes from the base fixture's runtime, so it is given up before the base
        // tears that runtime down.
        mdle.reset();
        WriterFixture::TearDown();
    }

    // Exports the material with database name `prototype` to `file` and returns the exporter's
    // code unchanged: 0 on success, a negative number for a refusal. The messages go to
    // rt.context, so read rt.messages() before another call uses that context.
    mi::Sint32 write(const std::string& prototype, const fs::path& file, const std::string& thumbnail = "")
    {
        Handle<mi::IStructure> data(rt.data->create<mi::IStructure>("Mdle_data"));
        data->set_value("prototype_name", str(prototype).get());
        data->set_value("thumbnail_path", str(thumbnail).get());
        return mdle->export_mdle(tx(), file.c_str(), data.get(), rt.context.get());
    }
    // The module name of an MDLE file: its absolute path in MDL form.
    static std::string moduleOf(const fs::path& file)
    {
        // relative_path() drops the root, so no empty or "/" component gets in, and the extension
        // stays part of the last name: /tmp/x/look.mdle becomes ::tmp::x::look.mdle.
        std::string name;
        for (const fs::path& part : file.relative_path())
            name += "::" + part.string();
        return name;
    }
    // Returns the unpacked content of the member called `name`, or an empty string if there is
    // none, so a missing member shows up as a failed text search in the caller. The file is read
    // anew on each call.
    static std::string member(const fs::path& file, const std::string& name)
    {
        for (const auto& [n, content] : mdle::readMembers(readText(file)))
            if (n == name)
                return content;
        return {};
    }
    // The names keep the order in which readMembers() yields them, so a comparison with a list
    // checks the order of members too.
    static std::vector<std::string> members(const fs::path& file)
    {
        std::vector<std::string> out;
        for (const auto& [name, content] : mdle::readMembers(readText(file)))
            out.push_back(name);
        return out;
    }
    // Loads the file in a runtime of its own; 0 or the result with the messages.
    std::pair<mi::Sint32, std::string> loadFresh(const fs::path& file, mi::Size* errors = nullptr)
    {
        StartedRuntime fresh;
        // If the runtime does not start, the result is -100, which no test here expects from the
        // loader, and *errors stays as the caller set it.
        if (!fresh.start(factory, {}))
            return {-100, "no runtime"};
        const mi::Sint32 result = fresh.impexp->load_module(fresh.transaction.get(), file.c_str(), fresh.context.get());
        if (errors)
            *errors = fresh.context->get_error_messages_count();
        // Copied out before stop(), because the messages are read from the context of the runtime
        // that is about to end.
        const std::string messages = fresh.messages();
        fresh.stop();
        return {result, messages};
    }

    Handle<nl::IMdle_api> mdle;
};

// A generated material over a user module's types and functions, written and read back in
// a runtime that knows only the standard modules.
TEST_F(MdleWriter, SelfContainedFileLoadsBackByPath)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const std::string inst = instance("mdl::wr::lib::coated", "coated_instance");
    // Builds material m in the new module ::exported on top of the instance, so the prototype
    // written below is itself generated and reaches ::wr::lib only through what it refers to.
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::exported", materialData({{"m", inst, {{"exact", "opacity"}, {"info", "info"}}}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    const fs::path file = scratch / "look.mdle";
    ASSERT_EQ(write("mdl::exported::m", file), 0) << rt.messages();

    // Compares the whole list: an extra member, a missing one or another order fails here.
    EXPECT_EQ(members(file), (std::vector<std::string>{"main.mdl", "resources/dots.png"}));
    const std::string main = member(file, "main.mdl");
    EXPECT_NE(main.find("export material main("), std::string::npos) << main;
    EXPECT_NE(main.find("texture_2d(\"./resources/dots.png\""), std::string::npos) << main;
    // User modules are copied in: their names remain only as the copies' origins.
    EXPECT_FALSE(std::regex_search(main, std::regex("::wr::[a-z_:]*[^\"a-z_:]"))) << main;
    // The origin string gets past the pattern above because [a-z_:]* runs to the end of the name
    // and the character after it must not be a quote. In "::wr::lib::layer_info" that character is
    // the closing quote, so there is no match; a use in code, followed by a space or a
    // parenthesis, would match.
    EXPECT_NE(main.find("::anno::origin(\"::wr::lib::layer_info\")"), std::string::npos) << main;
    EXPECT_EQ(member(file, "resources/dots.png"), readText(corpus() + "/writer/wr/maps/dots.png"));

    // Described from the exporting transaction, as the reference for the material that the fresh
    // runtime reads back.
    const std::vector<std::string> expected = Describer(tx()).definition("mdl::exported::m");
    StartedRuntime fresh;
    ASSERT_TRUE(fresh.start(factory, {}, plugins()));
    ASSERT_EQ(fresh.impexp->load_module(fresh.transaction.get(), file.c_str(), fresh.context.get()), 0) << fresh.messages() << main;
    std::vector<std::string> back = Describer(fresh.transaction.get()).definition("mdl" + moduleOf(file) + "::main");
    // The copied struct has a name of its own in the file.
    for (std::string& line : back)
        line = std::regex_replace(line, std::regex("::[A-Za-z0-9_:.]*wr_lib_0_layer_info"), "::wr::lib::layer_info");
    // The line counts must agree before lines are compared by index.
    ASSERT_EQ(back.size(), expected.size());
    EXPECT_EQ(back[0], expected[0]);
    // Only the part before " = " is compared, so the written form of the value may differ after
    // the round trip. A line without " = " is compared whole, since find() then yields npos.
    EXPECT_EQ(back[1].substr(0, back[1].find(" = ")), expected[1].substr(0, expected[1].find(" = ")));
    fresh.stop();
}

TEST_F(MdleWriter, RefusesWhatItCannotWriteAndLeavesNoFile)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    // Each refusal has a result code of its own: -2 for a prototype that cannot be used, -6 for a
    // folder that does not exist, -1 for a file name without the .mdle extension, -4 for a main
    // module that does not compile. The last three use a prototype that exists, so the code cannot
    // come from a failed lookup.
    EXPECT_EQ(write("no_such_prototype", scratch / "a.mdle"), -2);
    EXPECT_NE(rt.messages().find("no_such_prototype"), std::string::npos);
    EXPECT_EQ(write("mdl::wr::lib::scaled(::wr::lib::layer_info,float)", scratch / "b.mdle"), -2);
    EXPECT_EQ(write("mdl::wr::lib::coated", scratch / "missing_folder" / "c.mdle"), -6);
    EXPECT_EQ(write("mdl::wr::lib::coated", scratch / "d.mdl"), -1);
    // An argument the database takes by its type alone, but which no reader compiles.
    ASSERT_TRUE(rt.load("::wr::forms")) << rt.messages();
    Handle<nl::IExpression_list> args(expressions()->create_expression_list());
    const std::string height = instance("mdl::wr::forms::height()", "height_call");
    args->add_expression("r", Handle<nl::IExpression>(expressions()->create_call(height.c_str())).get());
    EXPECT_EQ(write(instance("mdl::wr::forms::glossy", "glossy_instance", args.get()), scratch / "e.mdle"), -4);
    // The position belongs to the generated main.mdl, so a change in the text the writer puts
    // before this parameter moves it and fails the test.
    for (const char* line : {"main.mdl(15,23): varying default for uniform parameter 'r'", "its main module does not compile"})
        EXPECT_NE(rt.messages().find(line), std::string::npos) << rt.messages();
    // Covers all the attempts above at once, including the last, which fails only after the module
    // text has been generated. Temporary files left behind would fail it too.
    EXPECT_TRUE(fs::is_empty(scratch));
}

// The container as the MDLE format lays it out, checked byte by byte and read back by
// Python's zipfile as a second reader.
TEST_F(MdleWriter, ContainerIsAnMdleByteByByte)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const fs::path file = scratch / "coated.mdle";
    const std::string dots = corpus() + "/writer/wr/maps/dots.png";
    ASSERT_EQ(write("mdl::wr::lib::coated", file, dots), 0) << rt.messages();
    const std::string bytes = readText(file);
    ASSERT_EQ(bytes.substr(0, 8), mdle::marker);
    // The second argument is the base of the ZIP's offsets: they count from the end of the 8-byte
    // marker, not from the start of the file.
    const mdle::Layout layout = mdle::layoutOf(bytes, 8);
    ASSERT_TRUE(layout.ok) << "the ZIP's offsets do not count from byte 8";
    // directoryOffset is relative to byte 8 while `end` is a position in the file, hence the added
    // 8. The central directory must run right up to the end record.
    EXPECT_EQ(8 + layout.directoryOffset + layout.directorySize, layout.end);
    // A ZIP end record without a comment is 22 bytes long, so nothing may follow it.
    EXPECT_EQ(layout.end + 22, bytes.size());
    const auto content = mdle::readMembers(bytes);
    ASSERT_EQ(layout.entries.size(), 3u);
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(layout.entries[0].name, "main.mdl");
    // Positions in an entry count from the start of the file: 8 bytes of marker and 16 of hash
    // block put the first local header at 24.
    EXPECT_EQ(layout.entries[0].local, 24u) << "the first member follows the hash block";
    EXPECT_EQ(layout.entries[1].name, "resources/dots.png");
    EXPECT_EQ(layout.entries[2].name, "thumbnails/main.main.png");
    EXPECT_NE(content[0].second.find("::anno::thumbnail(\"./thumbnails/main.main.png\")"), std::string::npos) << content[0].second;
    std::map<std::string, std::string> md5ByPath;
    std::string expectedListing = "bad None\n";
    // Pairs directory entries with unpacked contents by index, which needs both lists in the same
    // order; the size checks above keep the index in range.
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const mdle::Entry& e = layout.entries[i];
        SCOPED_TRACE(e.name);
        // Version 20 stands for ZIP 2.0, which covers deflate; ZIP64 would ask for 45.
        EXPECT_LE(e.needed, 20);
        // 0 means that no field was found. The test has to stop there, or the next line would read
        // the start of the file as a digest.
        ASSERT_NE(e.md5Field, 0u) << "no MD5 extra field in the local header";
        // The digest is taken over the unpacked content, so it does not depend on the compression
        // method.
        EXPECT_EQ(bytes.substr(e.md5Field, 16), mdle::md5(content[i].second));
        md5ByPath[e.name] = mdle::md5(content[i].second);
        // Same layout as a line of the Python script below: name, compression method, digest in
        // hex.
        expectedListing += e.name + " " + std::to_string(e.method) + " " + mdle::hex(mdle::md5(content[i].second)) + "\n";
    }
    // Images are stored: their bytes lie in the file as they are.
    for (std::size_t i : {1, 2}) {
        EXPECT_EQ(layout.entries[i].method, 0);
        EXPECT_EQ(bytes.substr(layout.entries[i].data, layout.entries[i].size), readText(dots));
    }
    // The hash block is the MD5 of each path followed by its 16 raw digest bytes, not hex, with
    // nothing in between. The map sorts by path, so the order of members in the file plays no
    // part: main.mdl, then resources/dots.png, then thumbnails/main.main.png.
    std::string listing;
    for (const auto& [path, digest] : md5ByPath)
        listing += path + digest;
    EXPECT_EQ(bytes.substr(8, 16), mdle::md5(listing)) << "the hash block";

    const fs::path stripped = scratch / "stripped.zip";
    // Without the marker the offsets count from the start of the file, as an ordinary ZIP reader
    // expects; the hash block stays as 16 bytes ahead of the first member. The unnamed stream
    // closes at the end of the statement, so Python finds the file complete.
    std::ofstream(stripped, std::ios::binary) << bytes.substr(8);
    // The script stands in single quotes for the shell, so it uses only double quotes itself.
    // Error output is merged in and thus appears in the failure message.
    const std::string command = "python3 -c 'import hashlib, sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "print(\"bad\", z.testzip())\n"
                                "for i in z.infolist(): print(i.filename, i.compress_type, hashlib.md5(z.read(i)).hexdigest())' "
                                + stripped.string() + " 2>&1";
    std::string output;
    // If the pipe does not open, `output` stays empty and the comparison at the end fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << output;
    }
    EXPECT_EQ(output, expectedListing);
}

// Damage of any part is refused with one message naming it, never a crash; nothing is loaded.
TEST_F(MdleWriter, DamagedContainersAreRefused)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const fs::path good = scratch / "good.mdle";
    ASSERT_EQ(write("mdl::wr::lib::coated", good), 0) << rt.messages();
    const std::string bytes = readText(good);
    const mdle::Layout layout = mdle::layoutOf(bytes, 8);
    // Without a thumbnail there are two members, main.mdl and the image, and the references below
    // rely on that order.
    ASSERT_TRUE(layout.ok && layout.entries.size() == 2);
    const mdle::Entry& main = layout.entries[0];
    const mdle::Entry& image = layout.entries[1];
    // Works on a copy, so each damage starts from the intact bytes and differs from them in one
    // respect.
    auto changed = [&](const std::function<void(std::string&)>& change) {
        std::string b = bytes;
        change(b);
        return b;
    };
    // XOR with a nonzero mask always alters the byte, whatever its value.
    auto flip = [&](std::size_t at) { return changed([at](std::string& b) { b[at] ^= 0x20; }); };
    // Overwrites the name in both headers, where it follows 30 fixed bytes in the local and 46 in
    // the central one. `to` must be as long as the old name, or later offsets shift and another
    // check fires first: "resources/dots.png" and "../ources/dots.png" both have 18 characters.
    auto renamed = [&](const std::string& to) {
        return changed([&](std::string& b) {
            b.replace(image.local + 30, to.size(), to);
            b.replace(image.central + 46, to.size(), to);
        });
    };
    // `reason` is a part of the message that the loader must give, so a refusal on other grounds
    // fails the test.
    struct Damage {
        const char* label;
        std::string bytes;
        std::string reason;
    };
    // Fixed offsets used here: an extra field's id lies 4 bytes before its data, the end record
    // holds the directory offset at 16, and a central header holds the local header's offset at
    // 42. Byte 12 lies in the hash block, which spans 8 to 23. Cutting at 12 keeps the marker but
    // not the full 24-byte head, and is still reported as a missing marker.
    const std::vector<Damage> damages = {
        {"flipped byte in a stored member", flip(image.data + 10), "member 'resources/dots.png' is damaged"},
        {"flipped byte in the deflated main.mdl", flip(main.data + 5), "member 'main.mdl' is damaged"},
        {"wrong MD5", flip(image.md5Field + 3), "member 'resources/dots.png' does not match its MD5"},
        {"hash block", flip(12), "the hash block does not match the members"},
        {"MD5 field of another id", changed([&](std::string& b) { mdle::setLe(b, image.md5Field - 4, 0x5858, 2); }),
         "member 'resources/dots.png' has no MD5 field"},
        {"truncated", bytes.substr(0, bytes.size() / 2), "truncated or damaged"},
        {"truncated in the header", bytes.substr(0, 12), "no MDLE marker"},
        {"no marker", bytes.substr(8), "no MDLE marker"},
        {"another version", changed([](std::string& b) { b[5] = 2; }), "unsupported MDLE version"},
        {"central directory outside",
         changed([&](std::string& b) { mdle::setLe(b, layout.end + 16, 0x7FFFFF00u, 4); }), "truncated or damaged"},
        {"local header outside", changed([&](std::string& b) { mdle::setLe(b, image.central + 42, 0x7FFFFF00u, 4); }),
         "refused"},
        {"offsets counted from the ZIP's start",
         changed([&](std::string& b) {
             // Rewrites the offsets as if they counted from the first local header at byte 24:
             // e.local is a file position, so the first member gets 0 where a valid file has 16.
             for (const mdle::Entry& e : layout.entries)
                 mdle::setLe(b, e.central + 42, std::uint32_t(e.local - 24), 4);
             // directoryOffset already counts from byte 8, so only the 16 bytes of the hash block
             // come off.
             mdle::setLe(b, layout.end + 16, layout.directoryOffset - 16, 4);
         }),
         "truncated or damaged"},
        {"member above the container", renamed("../ources/dots.png"), "unsafe member name '../ources/dots.png'"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        const fs::path file = scratch / "damaged.mdle";
        // The same path is reused and truncated, so no bytes of a longer earlier case remain, and
        // the unnamed stream is closed before the loader opens the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << d.bytes;
        mi::Size errors = 0;
        const auto [result, messages] = loadFresh(file, &errors);
        EXPECT_EQ(result, -2) << messages;
        // One cause must give one error, without follow-up messages from later checks.
        EXPECT_EQ(errors, 1u) << messages;
        EXPECT_NE(messages.find(d.reason), std::string::npos) << messages;
    }
    // The unchanged file must still load, which shows that the refusals come from the damage and
    // not from the file or the fresh runtime.
    EXPECT_EQ(loadFresh(good).first, 0) << loadFresh(good).second;
}

// main.mdl imports standard modules only: ::base and user modules are copied in, under
// prefixed names with their origin; what main's parameters and defaults use is exported and
// hidden, the rest is not; enums stay enums and uniform parameters uniform.
TEST_F(MdleWriter, MainModuleImportsStandardModulesOnly)
{
    ASSERT_TRUE(rt.load("::wr::based")) << rt.messages();
    const fs::path file = scratch / "based.mdle";
    ASSERT_EQ(write("mdl::wr::based::textured", file), 0) << rt.messages();
    const std::string main = member(file, "main.mdl");
    std::stringstream lines(main);
    for (std::string line; std::getline(lines, line);) {
        // rfind() with position 0 tests whether the line starts with the text.
        if (line.rfind("import ", 0) == 0) {
            EXPECT_TRUE(std::regex_search(line, std::regex("^import ::(std|df|math|tex|state|anno|limits|scene|debug)::"))) << line;
        }
        // Origin annotations are the one place where a ::base:: name may remain, so those lines
        // are left out of the search.
        if (line.find("::anno::origin(") == std::string::npos) {
            EXPECT_EQ(line.find("::base::"), std::string::npos) << line;
        }
    }
    auto has = [&](const std::string& text) { return main.find(text) != std::string::npos; };
    // The annotation block of the declaration starting with `head` at the start of a line.
    auto blockOf = [&](const std::string& head) -> std::string {
        // npos is passed on from step to step, so a missing declaration or block gives an empty
        // string. The last " [[" before the end is taken; if it lies ahead of the declaration it
        // belongs to an earlier one, and the result is empty as well.
        const std::size_t at = main.find("\n" + head);
        const std::size_t end = at == std::string::npos ? at : main.find("\n]]", at);
        const std::size_t open = end == std::string::npos ? end : main.rfind(" [[\n", end);
        return open == std::string::npos || open < at ? std::string() : main.substr(open, end - open);
    };
    const std::vector<std::pair<std::string, std::string>> exportedCopies = {
        {"export enum wr_based_0_pattern ", "::wr::based::pattern"},
        {"export enum base_0_mono_mode ", "::base::mono_mode"},
        {"export struct base_0_texture_coordinate_info ", "::base::texture_coordinate_info"},
        {"export struct base_0_texture_return ", "::base::texture_return"},
        {"export base_0_texture_return base_0_file_texture(", "::base::file_texture"},
        {"export base_0_texture_coordinate_info base_0_coordinate_source(", "::base::coordinate_source"},
    };
    for (const auto& [head, origin] : exportedCopies) {
        const std::string block = blockOf(head);
        EXPECT_NE(block.find("::anno::origin(\"" + origin + "\")"), std::string::npos) << head << "\n" << main;
        EXPECT_NE(block.find("::anno::hidden()"), std::string::npos) << head << "\n" << main;
    }
    const std::string pick = blockOf("float wr_based_0_pick(");
    // This check also guards the next: an empty block would contain no hidden() and pass that one
    // without proof.
    EXPECT_NE(pick.find("::anno::origin(\"::wr::based::pick\")"), std::string::npos) << main;
    EXPECT_EQ(pick.find("::anno::hidden()"), std::string::npos) << main;
    // Enum values must appear by name, in case labels, comparisons and defaults alike; the pattern
    // two lines down rules out numeric case labels.
    EXPECT_TRUE(has("case stripes:")) << main;
    EXPECT_TRUE(has("(coordinate_system == texture_coordinate_uvw)")) << main;
    EXPECT_FALSE(std::regex_search(main, std::regex("case [0-9]"))) << main;
    EXPECT_TRUE(has("\n    uniform wr_based_0_pattern p = dots,")) << main;
    EXPECT_TRUE(has("\n    uniform base_0_mono_mode mode = mono_luminance,")) << main;
    EXPECT_TRUE(has("\n    uniform texture_2d texture")) << main;
    const auto [result, messages] = loadFresh(file);
    EXPECT_EQ(result, 0) << messages << main;
}

// A copy declares its parameters, result and function as the original does: a conforming
// reader checks the copy's body against them (::base::rotation_translation_scale takes and
// returns auto-typed values).
TEST_F(MdleWriter, CopiesKeepTheModifiersOfTheirOriginals)
{
    ASSERT_TRUE(rt.load("::wr::modifiers")) << rt.messages();
    const fs::path file = scratch / "modifiers.mdle";
    ASSERT_EQ(write("mdl::wr::modifiers::look", file), 0) << rt.messages();
    const std::string main = member(file, "main.mdl");
    // The leading line break ties each head to the start of a line, so "\nfloat
    // wr_modifiers_0_raised(" cannot match a copy declared "uniform float". A `uniform` after the
    // parameter list belongs to the function, one before the type to the result.
    for (const char* head : {"\nuniform float wr_modifiers_0_doubled(\n    uniform float x\n)",
                             "\nvarying float wr_modifiers_0_lit(\n    float x\n)",
                             "\nfloat wr_modifiers_0_raised(\n    float x\n) uniform",
                             "\nfloat wr_modifiers_0_passed(\n    varying float x\n)",
                             "\nfloat4x4 base_0_rotation_translation_scale(\n    float3 rotation = ",
                             "\nexport material main(\n    uniform float s = "})
        EXPECT_NE(main.find(head), std::string::npos) << head << "\n" << main;
    const auto [result, messages] = loadFresh(file);
    EXPECT_EQ(result, 0) << messages << main;
}

// Copies of different originals never share a name, even where their modules prefix alike
// (::wr::a_b::c and ::wr::a::b_c): one signature twice under one name does not compile.
TEST_F(MdleWriter, CopiesOfModulesThatPrefixAlikeKeepApart)
{
    ASSERT_TRUE(rt.load("::wr::alike")) << rt.messages();
    const fs::path file = scratch / "alike.mdle";
    ASSERT_EQ(write("mdl::wr::alike::both", file), 0) << rt.messages();
    const std::string main = member(file, "main.mdl");
    // Both module names flatten to wr_a_b_c, so the second copy gets the suffix _1. The
    // parenthesis in the search text keeps the first name from matching the second.
    EXPECT_NE(main.find("\ncolor wr_a_b_c_0_shade(\n"), std::string::npos) << main;
    EXPECT_NE(main.find("\ncolor wr_a_b_c_0_shade_1(\n"), std::string::npos) << main;
    const auto [result, messages] = loadFresh(file);
    EXPECT_EQ(result, 0) << messages << main;
}

// A parameter left without default cannot be main's: MDLE consumers call main without arguments.
TEST_F(MdleWriter, EveryParameterOfMainHasADefault)
{
    ASSERT_TRUE(rt.load("::wr::based")) << rt.messages();
    // The refusal has its own code, -3, and the message must name the parameter, here 'tint'.
    EXPECT_EQ(write("mdl::wr::based::bare", scratch / "bare.mdle"), -3);
    EXPECT_NE(rt.messages().find("'tint'"), std::string::npos) << rt.messages();
    EXPECT_TRUE(fs::is_empty(scratch));
}

} // namespace
