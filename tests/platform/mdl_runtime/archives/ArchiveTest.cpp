/*
 * Exercises a ZIP reader, the creation, extraction and module reading of .mdr archives, the
 * manifest text form and the generic data types. Archive tests share a fixture that owns a scratch
 * folder per test; its inputs come either from create_archive or from libzip through makeZip, and
 * are then altered byte by byte where libzip would not write such a file. Results are judged by
 * return code, by the exact problem text and by what does or does not lie on disk afterwards. The
 * texts and codes are therefore part of what is tested, and rewording a message in the runtime
 * breaks a test here.
 */
#include "platform/mdl_runtime/src/archives/ArchiveApi.h"
#include "platform/mdl_runtime/src/archives/ListedMembers.h"
#include "platform/mdl_runtime/src/GenericData.h"
#include "platform/mdl_runtime/src/zip/ZipLibrary.h"
#include "platform/mdl_runtime/src/zip/ZipReader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

using namespace mdlrt;
using mi::base::Handle;
namespace fs = std::filesystem;
namespace nl = mi::neuraylib;

namespace {

// Reads byte for byte up to the end of the stream. A file that cannot be opened gives an empty
// string rather than an error, so a comparison with expected content also catches a missing file.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Missing parent folders are created first, and a file already there is replaced. The stream is a
// temporary, so it is flushed and closed before the function returns and the next reader sees the
// whole content.
void writeAll(const fs::path& path, const std::string& data)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// Gives each test an empty folder of its own, a factory for the typed data that create_archive
// takes, and an API object. GoogleTest builds a new fixture object per test, so nothing carries
// over between tests.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time apart, and the test name keeps
        // the tests of one run apart.
        root = fs::temp_directory_path() / ("mdlrt_archive_" + std::to_string(::getpid()) + "_"
                                            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed may have left a folder under the same process id; its files would
        // upset the tests that list the folder or expect a file to be missing.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // A ZIP with the given members: (name, content, unix mode); a ".mdr" file is an archive,
    // the archive marker before its ZIP and its MANIFEST stored.
    fs::path makeZip(const std::string& file, const std::vector<std::tuple<std::string, std::string, unsigned>>& members)
    {
        const fs::path path = root / file;
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [name, content, mode] : members) {
            // The last argument 0 leaves the buffer with the caller, and libzip keeps a pointer to
            // it. The content has to live until zip_close, which it does because `members`
            // outlives the whole function.
            zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
            const zip_int64_t index = zip_file_add(zip, name.c_str(), source, 0);
            // On Unix the file mode stands in the upper 16 bits of the external attributes:
            // S_IFLNK | 0777 is 0xA1FF and becomes 0xA1FF0000. That is how a test marks a member
            // as a link or a folder.
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16);
            if (name == "MANIFEST")
                zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        // libzip reads the sources and writes the file here, so the marker can be put in front
        // only after this call.
        zip_close(zip);
        // The length 8 is given because the marker holds NUL bytes, at which a plain C string
        // would end. readAll runs before writeAll truncates the same path. The ZIP's own offsets
        // are not adjusted, so they count from byte 8 of the file.
        if (path.extension() == ".mdr")
            writeAll(path, std::string("MDR\0\0\1\0\0", 8) + readAll(path));
        return path;
    }

    // The fields every manifest holds.
    const std::string manifest = "mdl = \"1.7\"\nversion = \"1.0.0\"\n";

    // Builds the array of key and value structures that create_archive takes, in the order of the
    // entries. Repeated keys are kept, which the tests of repeated fields need.
    Handle<mi::IDynamic_array> fields(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        Handle<mi::IDynamic_array> array(factory->create<mi::IDynamic_array>("Manifest_field[]"));
        // The elements exist only once the length is set, so this has to precede get_element.
        array->set_length(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Handle<mi::IStructure> field(array->get_element<mi::IStructure>(i));
            // The string is changed through the handle and not set back into the field, so this
            // relies on get_value handing out the field's own string.
            Handle<mi::IString>(field->get_value<mi::IString>("key"))->set_c_str(entries[i].first.c_str());
            Handle<mi::IString>(field->get_value<mi::IString>("value"))->set_c_str(entries[i].second.c_str());
        }
        return array;
    }

    fs::path root;
    Handle<GenericDataFactory> factory{new GenericDataFactory()};
    // Made without the checking callback that FailedCreationKeepsTheOldArchive passes, so the
    // modules in most tests need no more than a version line.
    Handle<ArchiveApi> api{new ArchiveApi(std::make_shared<RuntimeLog>())};
};

TEST(ZipOnUse, AMissingLibraryOrFunctionIsNamedInTheError)
{
    // `error` is the expected beginning of the message, because the text after it may come from
    // the system's loader. libz.so.1 does load, but as it exports no zip_close it stands for a
    // library of the wrong kind.
    const struct {
        const char* library;
        bool loads;
        const char* error;
    } cases[] = {
        {"libzip.so.4", true, ""},
        {"libvornik-no-such-library.so.0", false, "cannot load libvornik-no-such-library.so.0: "},
        {"libz.so.1", false, "libz.so.1 has no function zip_close"},
    };
    for (const auto& c : cases) {
        ZipApi api;
        std::string error;
        EXPECT_EQ(loadZipApi(c.library, api, error), c.loads) << c.library;
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
        // For the case that loads, the expected beginning is empty and the line above would accept
        // any text; this one makes sure that there is an error exactly when loading failed.
        EXPECT_EQ(error.empty(), c.loads) << c.library;
    }
    std::string error;
    EXPECT_NE(zipLibrary(error), nullptr) << error;
}

TEST_F(ArchiveTest, OurZipReaderReadsWhatLibzipWritesAndRefusesDamage)
{
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += std::to_string(i * 7919 % 10007) + ' '; // deflated, several 64 KiB chunks either way
    // Small members are read through buffers of their own size: one deflated, one stored.
    const std::string small(60, 'm');
    const fs::path path = makeZip("plain.zip", {{"a/big.txt", big, S_IFREG | 0644}, {"empty", "", S_IFREG | 0600},
                                                {"link", "target", S_IFLNK | 0777}, {"small", small, S_IFREG | 0644}});
    const std::string bytes = readAll(path);
    // Collects a member's chunks into `out` and returns false both for a name that is not found
    // and for a read that fails. `out` is cleared first, so bytes of an earlier member cannot pass
    // for this one's.
    const auto readMember = [](const ZipReader& reader, const std::string& name, std::string& out) {
        const auto index = reader.find(name);
        out.clear();
        return index && reader.read(*index, [&out](const char* data, std::size_t count) {
            out.append(data, count);
            return true;
        });
    };

    // Behind a header of its own, as in an MDLE file, with offsets counted from the ZIP.
    writeAll(root / "headed.bin", std::string("MDLE\0\1\0\0", 8) + bytes);
    // The same ZIP bytes are read twice, once at the start of the file and once behind eight other
    // bytes. `start` tells the reader where the ZIP begins, and offsets inside it are added to
    // that.
    for (const auto& [file, start] : {std::pair{path, uint64_t(0)}, std::pair{root / "headed.bin", uint64_t(8)}}) {
        ZipReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(file.string(), error, start)) << error;
        ASSERT_EQ(reader.members().size(), 4u);
        std::string out;
        EXPECT_TRUE(readMember(reader, "a/big.txt", out));
        EXPECT_EQ(out, big);
        // Method 8 is deflate: sixty equal letters shrink, so this member takes the inflating
        // path, whereas the stored path is left to members that do not shrink.
        EXPECT_EQ(reader.members()[*reader.find("small")].method, 8);
        EXPECT_TRUE(readMember(reader, "small", out));
        EXPECT_EQ(out, small);
        EXPECT_TRUE(readMember(reader, "link", out));
        EXPECT_EQ(out, "target");
        EXPECT_TRUE(readMember(reader, "empty", out));
        EXPECT_EQ(out, "");
        const ZipMember& link = reader.members()[*reader.find("link")];
        EXPECT_EQ(link.system, ZIP_OPSYS_UNIX);
        // Shifting by 16 undoes what makeZip did to the mode, so the file type bits can be tested
        // directly.
        EXPECT_TRUE(S_ISLNK(link.externalAttributes >> 16));
        // "a/big" is the beginning of a stored name and not a name itself; find has to compare
        // whole names.
        EXPECT_FALSE(reader.find("a/big"));
    }

    // `opens` separates damage seen in the directory from damage seen only in the data. One
    // flipped bit at a third of the file falls into the large first member and leaves the
    // directory whole, so open succeeds and reading fails. Cutting one byte already breaks the end
    // record, so open fails.
    const struct {
        const char* damage;
        std::string file;
        bool opens;
    } cases[] = {
        {"a byte of the deflated data", [&] { std::string d = bytes; d[d.size() / 3] ^= 0x20; return d; }(), true},
        {"the last byte cut off", bytes.substr(0, bytes.size() - 1), false},
        {"the central directory cut off", bytes.substr(0, bytes.size() / 2), false},
        {"no ZIP at all", std::string(100, 'x'), false},
    };
    // A deflated stream that inflates to more than the directory declares is refused.
    {
        std::string shortened = bytes;
        // The directory follows all member data, so the last "small" in the file is the name in
        // its directory entry. The fixed part of such an entry is 46 bytes long and the name comes
        // right after it, so 46 bytes back is the signature.
        const std::size_t header = shortened.rfind("small") - 46; // the central directory's entry
        ASSERT_EQ(shortened.compare(header, 4, "PK\1\2"), 0);
        // Offset 24 holds the uncompressed size, lowest byte first. Changing 60 to 59 needs this
        // one byte, as the upper three are zero. The stream still inflates to 60 bytes, one more
        // than declared.
        shortened[header + 24] = char(small.size() - 1);
        writeAll(root / "shortened.zip", shortened);
        ZipReader reader;
        std::string error, out;
        ASSERT_TRUE(reader.open((root / "shortened.zip").string(), error)) << error;
        EXPECT_FALSE(readMember(reader, "small", out));
    }
    for (const auto& c : cases) {
        writeAll(root / "damaged.zip", c.file);
        ZipReader reader;
        std::string error, out;
        EXPECT_EQ(reader.open((root / "damaged.zip").string(), error), c.opens) << c.damage;
        EXPECT_EQ(error.empty(), c.opens) << c.damage;
        // Where open has refused the file there is no member to read, so the data is tried only
        // for damage that open cannot see.
        if (c.opens) {
            EXPECT_FALSE(readMember(reader, "a/big.txt", out)) << c.damage << ": the CRC or the stream catches it";
        }
    }
}

// Two members of one name are refused where the central directory is read, naming the member,
// in a plain ZIP and behind an MDLE header.
TEST_F(ArchiveTest, AMemberNameStoredTwiceIsRefused)
{
    // libzip adds no name twice: the second is renamed in the bytes, in both its headers.
    std::string bytes = readAll(makeZip("twice.zip", {{"main.mdl", "mdl 1.7;", S_IFREG | 0644}, {"main.mdX", "mdl 1.6;", S_IFREG | 0644}}));
    // The name stands once in the local header and once in the directory. Byte 7 is the X, so
    // "main.mdX" becomes "main.mdl"; the length stays the same and no offset moves. The CRC covers
    // the content and not the name, so nothing else has to be changed. The renamed text no longer
    // matches, so searching on from `at` goes forward.
    for (std::size_t at = bytes.find("main.mdX"); at != std::string::npos; at = bytes.find("main.mdX", at))
        bytes[at + 7] = 'l';
    writeAll(root / "twice.zip", bytes);
    // Here 24 bytes stand before the ZIP, 8 and then 16, and readZipMember is given no offset: it
    // has to find the beginning of the ZIP by itself.
    writeAll(root / "twice.mdle", std::string("MDLE\0\1\0\0", 8) + std::string(16, '\0') + bytes);
    ZipReader reader;
    std::string error;
    EXPECT_FALSE(reader.open((root / "twice.zip").string(), error));
    EXPECT_EQ(error, "member 'main.mdl' is stored twice");
    EXPECT_TRUE(reader.refusedDuplicate());
    // A refused open leaves no members behind, although the directory entry before the duplicate
    // was sound.
    EXPECT_TRUE(reader.members().empty());
    std::string data;
    EXPECT_FALSE(readZipMember((root / "twice.mdle").string(), "main.mdl", data));
}

// One stored member whose sizes and offset stand in ZIP64 fields only, as large archives hold them.
std::string zip64Archive(const std::string& name, const std::string& content)
{
    std::string out;
    // Appends the lowest `bytes` bytes of the value, lowest first, as ZIP stores numbers.
    // put(0x04034b50, 4) gives 50 4B 03 04, which is "PK" followed by 3 and 4.
    const auto put = [&out](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * i) & 0xFF);
    };
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    // Local header. 45 stands for version 4.5, the first with ZIP64, and 0xFFFFFFFF in a size
    // field means that the real size is in the extra field.
    put(0x04034b50, 4), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4), put(0xFFFFFFFF, 4);
    // The extra field is 20 bytes long: 2 for its id, 2 for its length and twice 8 for the sizes.
    put(0xFFFFFFFF, 4), put(name.size(), 2), put(20, 2), out += name;
    // Id 1 marks the ZIP64 field. Both sizes are the same number because the member is stored and
    // not compressed.
    put(1, 2), put(16, 2), put(content.size(), 8), put(content.size(), 8), out += content;
    const uint64_t directory = out.size();
    // Directory entry for the same member. The upper byte 3 of the version made by says Unix,
    // which gives the external attributes their meaning as a file mode.
    put(0x02014b50, 4), put(3 << 8 | 45, 2), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4);
    // 28 is the length of this entry's extra field: 4 bytes of id and length, then three numbers
    // of 8 bytes, because here the offset of the local header is moved out as well.
    put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(name.size(), 2), put(28, 2), put(0, 2), put(0, 2), put(0, 2);
    put(uint64_t(S_IFREG | 0644) << 16, 4), put(0xFFFFFFFF, 4), out += name;
    // The order is fixed: uncompressed size, compressed size, offset. The offset is 0, as the
    // local header opens the file.
    put(1, 2), put(24, 2), put(content.size(), 8), put(content.size(), 8), put(0, 8);
    const uint64_t zip64End = out.size();
    // 44 counts the bytes of this record after the signature and the length field itself: 2 + 2 +
    // 4 + 4 and four times 8.
    put(0x06064b50, 4), put(44, 8), put(3 << 8 | 45, 2), put(45, 2), put(0, 4), put(0, 4), put(1, 8), put(1, 8);
    put(zip64End - directory, 8), put(directory, 8);
    // The locator stands right before the classic end record, and a reader that starts from the
    // end of the file needs it to find the ZIP64 record.
    put(0x07064b50, 4), put(0, 4), put(zip64End, 8), put(1, 4);
    // With the counts, the directory size and the directory offset all filled with ones, a reader
    // that stops at this record learns nothing usable and has to follow the locator.
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(0xFFFF, 2), put(0xFFFF, 2), put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4);
    put(0, 2);
    return out;
}

TEST_F(ArchiveTest, OurZipReaderReadsZip64Records)
{
    writeAll(root / "zip64.zip", zip64Archive("MANIFEST", "mdl = \"1.6\"\n"));
    ZipReader reader;
    std::string error, out;
    ASSERT_TRUE(reader.open((root / "zip64.zip").string(), error)) << error;
    ASSERT_EQ(reader.members().size(), 1u);
    // The content is 12 bytes long. A reader that took the 32-bit field at its word would report
    // 4294967295 here.
    EXPECT_EQ(reader.members()[0].size, 12u);
    EXPECT_TRUE(reader.read(0, [&out](const char* data, std::size_t count) {
        out.append(data, count);
        return true;
    }));
    EXPECT_EQ(out, "mdl = \"1.6\"\n");
}

TEST_F(ArchiveTest, CreateExtractRoundTripsBytesAndManifest)
{
    const fs::path source = root / "m";
    // Every byte value occurs once, among them NUL, line feed and carriage return, so any handling
    // as text on the way in or out would show.
    std::string binary(256, '\0');
    for (int i = 0; i < 256; ++i)
        binary[i] = char(i);
    // The version line comes after a comment, so finding "1.6" for the manifest means skipping
    // comments first.
    writeAll(source / "m.mdl", "// header\nmdl 1.6;\nexport float f() { return 1.0; }\n");
    writeAll(source / "textures" / "a.png", binary);
    writeAll(source / "textures" / "flat.EXR", std::string(4096, 'x')); // compressible, yet stored
    // Dot files and empty folders are easily lost when a folder is packed; both are looked for
    // again after the extraction.
    writeAll(source / ".hidden", "dot file\n");
    fs::create_directories(source / "empty");
    // The archive lies inside the folder it packs, must not pack itself, and replaces what
    // lay there before.
    const fs::path archive = source / "m.mdr";
    writeAll(archive, "an older file");
    // The given version has to replace the default one and not stand beside it, and the quotes and
    // the backslash in the author's name have to survive being written and read again.
    ASSERT_EQ(api->create_archive(source.c_str(), archive.c_str(),
                                  fields({{"author", "A \"quoted\" name\\"}, {"version", "2.0.0"}, {"keyword", "x"},
                                          {"keyword", "y"}}).get()), 0);

    Handle<const nl::IManifest> manifest(api->get_manifest(archive.c_str()));
    ASSERT_TRUE(manifest);
    std::vector<std::pair<std::string, std::string>> read;
    for (mi::Size i = 0; i < manifest->get_number_of_fields(); ++i)
        read.emplace_back(manifest->get_key(i), manifest->get_value(i));
    // The fields that creation sets come first, in a fixed order, and the caller's others follow
    // in the order given. The version is the caller's value in creation's place, ahead of the
    // author that was passed before it.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"mdl", "1.6"}, {"version", "2.0.0"}, {"module", "::m::m"},
        {"author", "A \"quoted\" name\\"}, {"keyword", "x"}, {"keyword", "y"}};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(manifest->get_number_of_fields("keyword"), 2u);
    // The index counts among the fields of that key, so 1 is the second keyword and not the second
    // field of the manifest.
    EXPECT_STREQ(manifest->get_value("keyword", 1), "y");

    // Other readers find the archive marker, then a ZIP of its own from byte 8 on, with the
    // manifest as the first entry and the texture files stored uncompressed.
    const std::string bytes = readAll(archive);
    EXPECT_EQ(bytes.substr(0, 8), std::string("MDR\0\0\x01\0\0", 8));
    // libzip is given the bytes from the eighth on and knows nothing of the marker, so it can open
    // them only if the offsets in the ZIP count from there. The source points into `bytes`, which
    // has to outlive it.
    zip_source_t* zipBytes = zip_source_buffer_create(bytes.data() + 8, bytes.size() - 8, 0, nullptr);
    // ZIP_CHECKCONS makes libzip compare the local headers with the directory as well, which a
    // plain open does not do.
    zip_t* zip = zip_open_from_source(zipBytes, ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    ASSERT_NE(zip, nullptr);
    zip_stat_t entry;
    ASSERT_EQ(zip_stat_index(zip, 0, 0, &entry), 0);
    EXPECT_STREQ(entry.name, "MANIFEST");
    EXPECT_EQ(entry.comp_method, ZIP_CM_STORE);
    for (const char* texture : {"m/textures/a.png", "m/textures/flat.EXR"}) {
        ASSERT_EQ(zip_stat(zip, texture, 0, &entry), 0) << texture;
        EXPECT_EQ(entry.comp_method, ZIP_CM_STORE) << texture;
    }
    ASSERT_EQ(zip_stat(zip, "m/m.mdl", 0, &entry), 0);
    EXPECT_EQ(entry.comp_method, ZIP_CM_DEFLATE);
    // Discarding closes without writing and also frees the source that the archive took over.
    zip_discard(zip);

    std::string member;
    EXPECT_TRUE(readArchiveMember(archive.string(), "m/textures/a.png", member));
    EXPECT_EQ(member, binary);
    EXPECT_FALSE(readArchiveMember(archive.string(), "m/none.mdl", member));
    // Resolved as a path this would name a member that exists; it is refused, so a name with ".."
    // never reaches one.
    EXPECT_FALSE(readArchiveMember(archive.string(), "m/../m/m.mdl", member));
    // The texture is 256 bytes long, the limit given is 10.
    EXPECT_FALSE(readArchiveMember(archive.string(), "m/textures/a.png", member, 10)); // over the limit

    const fs::path target = root / "out";
    ASSERT_EQ(api->extract_archive(archive.c_str(), target.c_str()), 0);
    EXPECT_EQ(readAll(target / "m" / "m.mdl"), readAll(source / "m.mdl"));
    EXPECT_EQ(readAll(target / "m" / "textures" / "a.png"), binary);
    EXPECT_EQ(readAll(target / "m" / ".hidden"), "dot file\n");
    // An empty folder has no file that would bring it into being, so it must have been stored as a
    // member of its own.
    EXPECT_TRUE(fs::is_directory(target / "m" / "empty"));
    EXPECT_FALSE(fs::exists(target / "m" / "m.mdr"));
    EXPECT_TRUE(fs::exists(target / "MANIFEST"));
}

// The manifest's "mdl" field is the highest version the modules declare; version numbers that
// do not fit or are malformed are no versions (their modules' compilation reports them).
TEST_F(ArchiveTest, ManifestVersionIgnoresUnreadableVersions)
{
    const fs::path source = root / "v";
    // The minor number does not fit 32 bits, in the next file the major one does not, and the
    // third has none. Wrapped around or cut short, each could pass for some version.
    writeAll(source / "a.mdl", "mdl 1.99999999999;\n");
    writeAll(source / "b.mdl", "mdl 99999999999.0;\n");
    writeAll(source / "c.mdl", "mdl .5;\n");
    writeAll(source / "d.mdl", "mdl 1.3;\n");
    // Read as 1.10 with the rest ignored, this would be the highest version of all; three parts
    // make it no version.
    writeAll(source / "e.mdl", "mdl 1.10.2;\n");
    // A lower version in the last file by name shows that the highest is chosen and not the last
    // one seen.
    writeAll(source / "f.mdl", "mdl 1.2;\n");
    const fs::path archive = root / "v.mdr";
    ASSERT_EQ(api->create_archive(source.c_str(), archive.c_str(), nullptr), 0);
    Handle<const nl::IManifest> manifest(api->get_manifest(archive.c_str()));
    ASSERT_TRUE(manifest);
    EXPECT_STREQ(manifest->get_value("mdl", 0), "1.3");
}

TEST_F(ArchiveTest, CreateRefusesBadArguments)
{
    const fs::path source = root / "m";
    writeAll(source / "m.mdl", "mdl 1.7;\n");
    const std::string mdr = (source / "m.mdr").string();
    EXPECT_EQ(api->create_archive(nullptr, mdr.c_str(), nullptr), -1);
    EXPECT_EQ(api->create_archive((root / "none").c_str(), mdr.c_str(), nullptr), -1);
    EXPECT_EQ(api->create_archive(source.c_str(), (source / "m.zip").c_str(), nullptr), -2);
    // The file name without its extension has to be a name too, and one that begins with a digit
    // is refused with the same code as a missing folder.
    EXPECT_EQ(api->create_archive(source.c_str(), (source / "1bad.mdr").c_str(), nullptr), -1);
    // "module" is written by creation itself, as the round trip shows, so a caller may not set it.
    // The last three are no keys by form: a space, nothing at all, and an empty part between two
    // dots.
    for (const char* key : {"module", "exports.function", "not a key", "", "a..b"})
        EXPECT_EQ(api->create_archive(source.c_str(), mdr.c_str(), fields({{key, "v"}}).get()), -3) << key;
    // Fields that MDL consumers would reject the archive for: versions that are not semantic
    // versions without build metadata, malformed dates, single fields given twice.
    const std::vector<std::vector<std::pair<std::string, std::string>>> refused = {
        {{"version", "abc"}}, {{"version", "1.2"}}, {{"version", "1.2.3+build"}}, {{"version", "01.2.3"}},
        {{"version", "1.2.3-"}}, {{"version", "1.2.3-alpha..1"}}, {{"version", "1.2.3-01"}},
        {{"created", "19.12.2026"}}, {{"modified", "2026-12-19 note"}},
        {{"description", "a"}, {"description", "b"}}, {{"version", "1.0.0"}, {"version", "2.0.0"}}};
    for (const auto& entries : refused)
        EXPECT_EQ(api->create_archive(source.c_str(), mdr.c_str(), fields(entries).get()), -3)
            << entries.front().first << "=" << entries.back().second;
    // The near misses that must pass: a zero standing alone is no leading zero, hyphens are
    // allowed inside a pre-release part, a date may carry a note after a comma, and authors may
    // repeat. Each success replaces the m.mdr of the one before.
    for (const auto& entries : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"version", "2.1.3-alpha.1"}}, {{"version", "0.10.0-x-y.7"}}, {{"created", "2026-12-19, first cut"}},
             {{"modified", "2026-12-19"}}, {{"author", "a"}, {"author", "b"}}})
        EXPECT_EQ(api->create_archive(source.c_str(), mdr.c_str(), fields(entries).get()), 0) << entries.front().second;
    // The length is 1 because an empty array would have no element whose type could be wrong.
    Handle<mi::IDynamic_array> wrongType(factory->create<mi::IDynamic_array>("String[]"));
    wrongType->set_length(1);
    EXPECT_EQ(api->create_archive(source.c_str(), mdr.c_str(), wrongType.get()), -3);
    // No fields at all are accepted. The same folder and archive name succeed here, so the
    // refusals above come from the fields alone.
    EXPECT_EQ(api->create_archive(source.c_str(), mdr.c_str(), nullptr), 0);
}

TEST_F(ArchiveTest, HostileArchivesWriteNothingOutsideTheTarget)
{
    const unsigned file = S_IFREG | 0644;
    struct Case {
        const char* label;
        std::vector<std::tuple<std::string, std::string, unsigned>> members;
        mi::Sint32 code;
    };
    // -2 stands for a member that may not be unpacked, -4 for a file that is no valid archive. The
    // bad member comes after a sound manifest, so an extraction that checked members one at a time
    // would already have written the manifest.
    const Case cases[] = {
        {"zip-slip", {{"MANIFEST", manifest, file}, {"p/../../evil.txt", "x", file}}, -2},
        {"absolute", {{"MANIFEST", manifest, file}, {"/tmp/evil.txt", "x", file}}, -2},
        {"dot part", {{"MANIFEST", manifest, file}, {"p/./a.txt", "x", file}}, -2},
        {"symlink", {{"MANIFEST", manifest, file}, {"p/link", "/etc/passwd", S_IFLNK | 0777}}, -2},
        {"no manifest", {{"p/a.mdl", "mdl 1.7;", file}}, -4},
    };
    for (const Case& c : cases) {
        const fs::path archive = makeZip("hostile.mdr", c.members);
        // The target lies two levels deep so that an escape stays within the test's folder and can
        // be seen: out/inner/p/../../evil.txt is out/evil.txt.
        const fs::path target = root / "out" / "inner";
        EXPECT_EQ(api->extract_archive(archive.c_str(), target.c_str()), c.code) << c.label;
        EXPECT_FALSE(fs::exists(root / "out" / "evil.txt")) << c.label;
        EXPECT_FALSE(fs::exists(target / "MANIFEST")) << c.label; // checked before writing
        // Without this, a file left by one case would make the next ones fail.
        fs::remove_all(root / "out");
    }
    EXPECT_FALSE(fs::exists(root / "evil.txt"));
}

TEST_F(ArchiveTest, DamagedFilesAreNotArchives)
{
    const fs::path source = root / "m";
    // The long tail of letters is no valid module, but this API object has no checking callback,
    // so the version line is enough for the creation.
    writeAll(source / "m.mdl", "mdl 1.7;\n" + std::string(4000, 'a'));
    const fs::path good = root / "m.mdr";
    ASSERT_EQ(api->create_archive(source.c_str(), good.c_str(), nullptr), 0);
    const std::string bytes = readAll(good);

    const fs::path notZip = root / "text.mdr";
    writeAll(notZip, "this is not a zip file");
    const fs::path truncated = root / "truncated.mdr";
    writeAll(truncated, bytes.substr(0, bytes.size() / 2));
    const fs::path empty = root / "empty.mdr";
    writeAll(empty, "");
    const fs::path markerOnly = root / "marker.mdr";
    // The marker alone is sound, yet no ZIP follows it.
    writeAll(markerOnly, bytes.substr(0, 8));
    for (const fs::path& bad : {notZip, truncated, empty, markerOnly, root / "missing.mdr"}) {
        EXPECT_EQ(api->extract_archive(bad.c_str(), (root / "out").c_str()), -4) << bad;
        EXPECT_EQ(api->get_manifest(bad.c_str()), nullptr) << bad;
    }
    // A missing name is an error of the argument and has its own code, unlike a name whose file is
    // missing, which gives -4 above.
    EXPECT_EQ(api->extract_archive(nullptr, (root / "out").c_str()), -1);

    // An archive is its marker and its ZIP: the ZIP alone is none, for every reader.
    const fs::path unmarked = root / "unmarked.mdr";
    writeAll(unmarked, bytes.substr(8));
    EXPECT_EQ(api->get_manifest(unmarked.c_str()), nullptr);
    std::string member, problem;
    EXPECT_FALSE(readArchiveMember(unmarked.string(), "m/m.mdl", member, std::size_t(1) << 20, &problem));
    // The line says what the file starts with: a ZIP's local header.
    EXPECT_EQ(problem.rfind("it does not start with the archive marker: its first bytes are 50 4B 03 04 ", 0), 0u)
        << problem;
    EXPECT_EQ(api->extract_archive(unmarked.c_str(), (root / "out").c_str()), -4);
    // Every extraction in this test had this target; none of them got as far as creating the
    // folder.
    EXPECT_FALSE(fs::exists(root / "out"));
}

// A failed creation, whatever its cause, leaves the old archive as it was, and no unfinished
// archive in the packed folder or beside it.
TEST_F(ArchiveTest, FailedCreationKeepsTheOldArchive)
{
    const fs::path source = root / "m";
    writeAll(source / "m.mdl", "mdl 1.7;\n");
    // The new archive has to outgrow the 4096 bytes allowed further down, or the creation would
    // succeed there. The same number of equal bytes would deflate to a few hundred.
    std::string noise(200000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    writeAll(source / "noise.bin", noise);
    const fs::path archive = source / "m.mdr";
    writeAll(archive, "the old archive");
    // Lists every path below the test's folder, sorted because the iteration order is not
    // specified. Comparing it before and after shows a leftover temporary file under any name and
    // in any folder; contents are compared separately.
    auto everything = [&] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<fs::path> before = everything();

    // The callback refuses by returning false and puts its reasons into the last argument. It
    // stands in for a module that does not compile.
    Handle<ArchiveApi> refusing(new ArchiveApi(std::make_shared<RuntimeLog>(),
                                               [](const std::string&, const std::string&, const std::vector<std::string>&,
                                                  ManifestFields&, std::vector<std::string>& errors) {
                                                   errors.push_back("does not compile");
                                                   return false;
                                               }));
    EXPECT_EQ(refusing->create_archive(source.c_str(), archive.c_str(), nullptr), -4);
    EXPECT_EQ(readAll(archive), "the old archive");
    EXPECT_EQ(everything(), before);

    // A full disk: writes past a small size fail.
    struct sigaction ignore {}, previous {};
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error, which is the path to be tested.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit {}, saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    // The soft limit alone is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The result is kept and checked only after the limit is lifted, because the limit holds for
    // the whole process and would also hit a test report written to a file.
    const mi::Sint32 full = api->create_archive(source.c_str(), archive.c_str(), nullptr);
    // The limit goes back before the signal's handling does; the other way round, a write in
    // between could end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(full, -4);
    EXPECT_EQ(readAll(archive), "the old archive");
    EXPECT_EQ(everything(), before);

    // A success replaces the old archive in one step, with the mode the old one had.
    fs::permissions(archive, fs::perms(0640));
    ASSERT_EQ(api->create_archive(source.c_str(), archive.c_str(), nullptr), 0);
    EXPECT_NE(readAll(archive), "the old archive");
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms(0640));
    // The list is the same as before, so the file that replaced the old archive has left no second
    // name behind.
    EXPECT_EQ(everything(), before);
}

// A size field of /proc/self/status ("VmHWM:", "VmRSS:") in bytes; 0 when it is missing.
unsigned long long statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(field.size())) * 1024;
    return 0;
}

// The peak resident memory grows by less than `bound` bytes while `work` runs. Linux lets a
// process reset its peak through /proc/self/clear_refs; where that is refused, a thread samples
// the resident size every millisecond instead.
::testing::AssertionResult peakGrowthBelow(std::size_t bound, const std::function<void()>& work)
{
    unsigned long long growth = 0;
    std::ofstream reset("/proc/self/clear_refs");
    // Writing 5 sets the peak back to the present resident size. The flush is needed in the
    // condition: without it the text would stay in the stream's buffer and a refusal by the kernel
    // would go unnoticed.
    if (reset << "5" << std::flush) {
        reset.close();
        const unsigned long long before = statusBytes("VmHWM:");
        work();
        growth = statusBytes("VmHWM:") - before;
    } else {
        const unsigned long long before = statusBytes("VmRSS:");
        std::atomic<bool> done{false};
        // Not atomic, because the sampler alone touches it while it runs and this thread reads it
        // again only after join. It starts at `before`, so the subtraction below cannot go under
        // zero.
        unsigned long long highest = before;
        std::thread sampler([&] {
            for (; !done; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
                highest = std::max(highest, statusBytes("VmRSS:"));
        });
        work();
        // The flag has to be set before join, or the sampler would never leave its loop.
        done = true;
        sampler.join();
        // One more sample is taken here, since short work may end before the sampler has run at
        // all. What is freed again between two samples stays unseen on this path.
        growth = std::max(highest, statusBytes("VmRSS:")) - before;
    }
    if (growth < bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "peak memory grew by " << growth << " bytes";
}

// Members are unpacked in chunks: a large member costs no memory of its size, and one that
// declares more bytes than its compressed data can hold is refused before anything is read.
TEST_F(ArchiveTest, MemberSizesCostNoMemory)
{
    // These 48 MiB are allocated before the measuring begins and so are part of the starting
    // value. The bound of 16 MiB then leaves no room for a second copy of the member.
    const std::string large(std::size_t(48) << 20, 'z');
    const fs::path big =
        makeZip("big.mdr", {{"MANIFEST", manifest, S_IFREG | 0644}, {"big/a.bin", large, S_IFREG | 0644}});
    EXPECT_TRUE(peakGrowthBelow(std::size_t(16) << 20, [&] {
        EXPECT_EQ(api->extract_archive(big.c_str(), (root / "out").c_str()), 0);
    }));
    EXPECT_EQ(fs::file_size(root / "out" / "big" / "a.bin"), large.size());

    // 4 KiB of zeros, declared as 3 GiB in both headers.
    const fs::path lying = makeZip("lying.mdr", {{"MANIFEST", manifest, S_IFREG | 0644},
                                                 {"lying/a.bin", std::string(4096, '\0'), S_IFREG | 0644}});
    std::string bytes = readAll(lying);
    // Overwrites the uncompressed size in the headers of one member. The name begins 30 bytes into
    // a local header and 46 bytes into a directory entry, told apart by the third signature byte.
    // Comparing the name leaves the manifest's headers alone, along with any chance match of the
    // signature in the data.
    auto patch = [&](const std::string& signature, std::size_t sizeOffset) {
        for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
            if (bytes.compare(at + (signature[2] == 1 ? 46 : 30), 11, "lying/a.bin") == 0) {
                // 3 GiB is 3221225472, which still fits the 32-bit field, so no ZIP64 record is
                // needed.
                const std::uint32_t declared = 3u << 30;
                std::memcpy(&bytes[at + sizeOffset], &declared, 4);
            }
    };
    // The uncompressed size is at offset 22 of a local header and at 24 of a directory entry. Both
    // are changed so that the headers agree and the refusal cannot come from a difference between
    // them.
    patch(std::string("PK\x03\x04", 4), 22);
    patch(std::string("PK\x01\x02", 4), 24);
    writeAll(lying, bytes);
    EXPECT_TRUE(peakGrowthBelow(std::size_t(64) << 20, [&] {
        EXPECT_EQ(api->extract_archive(lying.c_str(), (root / "lied").c_str()), -4);
        std::string member;
        // The limit of 4 GiB is above the declared 3 GiB, so it is not the limit that refuses the
        // member. Deflate expands by a factor of about 1032 at most, and the few bytes stored here
        // cannot hold that much.
        EXPECT_FALSE(readArchiveMember(lying.string(), "lying/a.bin", member, std::size_t(4) << 30));
    }));
    EXPECT_FALSE(fs::exists(root / "lied" / "lying" / "a.bin"));
}

// An archive beyond the member limit, and a module above the size a module may have, are
// refused with what is wrong, for the module search as for extraction.
TEST_F(ArchiveTest, ArchivesBeyondTheLimitsSayWhy)
{
    const unsigned file = S_IFREG | 0644;
    // The manifest lists the module because reading would otherwise refuse the archive for that,
    // and the limit would not be what is tested.
    std::vector<std::tuple<std::string, std::string, unsigned>> members{
        {"MANIFEST", manifest + "module = \"::p::m\"\n", file}, {"p/m.mdl", "mdl 1.7;\n", file}};
    // The counter starts at 2 for the two members already there, so the archive ends up with
    // exactly 100000, the highest number allowed.
    for (int i = 2; i < 100000; ++i)
        members.emplace_back("p/f" + std::to_string(i), "", file);
    const fs::path atLimit = makeZip("limit.mdr", members);
    std::string data, problem;
    EXPECT_TRUE(readArchiveMember(atLimit.string(), "p/m.mdl", data, std::size_t(64) << 20, &problem));
    EXPECT_EQ(problem, "");
    members.emplace_back("p/one_more", "", file);
    const fs::path crowded = makeZip("crowded.mdr", members);
    EXPECT_FALSE(readArchiveMember(crowded.string(), "p/m.mdl", data, std::size_t(64) << 20, &problem));
    EXPECT_EQ(problem, "it holds 100001 members, more than the 100000 an archive may have");
    EXPECT_EQ(api->extract_archive(crowded.c_str(), (root / "out").c_str()), -4);
    EXPECT_FALSE(fs::exists(root / "out" / "MANIFEST"));

    // The version line is 9 bytes long, and 1048576 - 8 blanks make it 1048577 in all: one byte
    // over 1 MiB.
    const std::string module = "mdl 1.7;\n" + std::string((std::size_t(1) << 20) - 8, ' ');
    const fs::path large =
        makeZip("large.mdr", {{"MANIFEST", manifest + "module = \"::p::m\"\n", file}, {"p/m.mdl", module, file}});
    problem.clear();
    EXPECT_FALSE(readArchiveMember(large.string(), "p/m.mdl", data, std::size_t(1) << 20, &problem));
    EXPECT_EQ(problem, "its member 'p/m.mdl' holds 1048577 bytes, more than the 1 MiB a module may have");
    problem.clear();
    // The return value is false for an absent member as for a refused one; the problem text alone
    // tells them apart, so a search can go on to other places when it is empty.
    EXPECT_FALSE(readArchiveMember(large.string(), "p/other.mdl", data, std::size_t(1) << 20, &problem));
    EXPECT_EQ(problem, "") << "a member that is not there is no refusal";
}

// Creation refuses a folder that extraction would refuse: more members than an archive may
// have (the manifest counted), or more bytes unpacked (a sparse file, read never).
// Extraction and the loading of a module read an archive alike: what one refuses the other
// refuses, for the same reason.
TEST_F(ArchiveTest, ModuleReadingRefusesWhatExtractionRefuses)
{
    const unsigned file = S_IFREG | 0644;
    const std::string listed = manifest + "module = \"::p::m\"\n";
    struct Case
    {
        const char* label;
        std::vector<std::tuple<std::string, std::string, unsigned>> members;
        const char* reason;
    };
    // In most cases the requested module is sound and the fault lies in another member or in the
    // manifest, so reading one module has to judge the whole archive. The comment of 70000 letters
    // pushes the version line beyond the first 64 KiB, where looking at a single chunk of that
    // size would miss it.
    const Case cases[] = {
        {"unsafe name",
         {{"MANIFEST", listed, file}, {"p/m.mdl", "mdl 1.7;\n", file}, {"p/../../x.png", "x", file}},
         "refusing the unsafe member 'p/../../x.png'"},
        {"link",
         {{"MANIFEST", listed, file}, {"p/m.mdl", "mdl 1.7;\n", file}, {"p/l.png", "/etc/passwd", S_IFLNK | 0777}},
         "refusing the unsafe member 'p/l.png'"},
        {"file named as a folder",
         {{"MANIFEST", listed, file},
          {"p/m.mdl", "mdl 1.7;\n", file},
          {"p/t.png", "x", file},
          {"p/t.png/", "", S_IFDIR | 0755}},
         "'p/t.png' is a file and a folder"},
        {"file beneath a file",
         {{"MANIFEST", listed, file}, {"p/m.mdl", "mdl 1.7;\n", file}, {"p/m.mdl/a.png", "x", file}},
         "'p/m.mdl' is a file and a folder"},
        {"module above the manifest's version",
         {{"MANIFEST", "mdl = \"1.6\"\nversion = \"1.0.0\"\nmodule = \"::p::m\"\n", file},
          {"p/m.mdl", "mdl 1.7;\n", file}},
         "its module 'p/m.mdl' is of MDL 1.7, higher than the manifest's mdl field \"1.6\""},
        {"module above the manifest's version, after a long comment",
         {{"MANIFEST", "mdl = \"1.6\"\nversion = \"1.0.0\"\nmodule = \"::p::m\"\n", file},
          {"p/m.mdl", "/*" + std::string(70000, 'x') + "*/\nmdl 1.7;\n", file}},
         "its module 'p/m.mdl' is of MDL 1.7, higher than the manifest's mdl field \"1.6\""},
        {"module not listed",
         {{"MANIFEST", manifest, file}, {"p/m.mdl", "mdl 1.7;\n", file}},
         "its module '::p::m' is missing from the manifest's module fields"},
        {"module listed, not held",
         {{"MANIFEST", listed + "module = \"::p::n\"\n", file}, {"p/m.mdl", "mdl 1.7;\n", file}},
         "the manifest's module field \"::p::n\" names no module of the archive"},
        {"manifest field",
         {{"MANIFEST", listed + "description = \"a\"\ndescription = \"b\"\n", file}, {"p/m.mdl", "mdl 1.7;\n", file}},
         "the manifest holds 2 'description' fields, where it holds at most one"},
        {"names that fold to one",
         {{"MANIFEST", listed, file}, {"p/m.mdl", "mdl 1.7;\n", file}, {"p/T.png", "a", file}, {"p/t.png", "b", file}},
         "refusing the name 'p/t.png': it and 'p/T.png' are one name compared case-folded and normalised: a file "
         "system "
         "that ignores case or normalisation keeps one of them"},
    };
    for (const Case& c : cases) {
        const fs::path archive = makeZip("p.mdr", c.members);
        std::string data, problem;
        EXPECT_FALSE(readArchiveMember(archive.string(), "p/m.mdl", data, std::size_t(1) << 20, &problem)) << c.label;
        EXPECT_EQ(problem, c.reason) << c.label;
        // The code itself differs with the reason, for instance -2 for an unsafe name, so here it
        // need only be a failure.
        EXPECT_NE(api->extract_archive(archive.c_str(), (root / "out").c_str()), 0) << c.label;
        EXPECT_FALSE(fs::exists(root / "out")) << c.label;
    }

    // A damaged member beside the module: extraction finds it as it copies, the module's reading
    // before it reads the module.
    const fs::path damaged =
        makeZip("damaged.mdr",
                {{"MANIFEST", listed, file}, {"p/m.mdl", "mdl 1.7;\n", file}, {"p/t.png", std::string(64, 'x'), file}});
    std::string bytes = readAll(damaged); // the texture's CRC, in both its headers, made wrong
    // The CRC is at offset 14 of a local header and at 16 of a directory entry. Both get the same
    // change and go on agreeing with each other, so the damage shows only when the data itself is
    // summed up.
    for (const auto& [signature, crcOffset] :
         {std::pair<std::string, std::size_t>{std::string("PK\x03\x04", 4), 14}, {std::string("PK\x01\x02", 4), 16}})
        for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
            if (bytes.compare(at + (signature[2] == 1 ? 46 : 30), 7, "p/t.png") == 0)
                bytes[at + crcOffset] = char(bytes[at + crcOffset] ^ 0x5a);
    writeAll(damaged, bytes);
    std::string data, problem;
    EXPECT_FALSE(readArchiveMember(damaged.string(), "p/m.mdl", data, std::size_t(1) << 20, &problem));
    EXPECT_EQ(problem, "the member 'p/t.png' is damaged");
    EXPECT_EQ(api->extract_archive(damaged.c_str(), (root / "out").c_str()), -4);
}

TEST_F(ArchiveTest, CreationRefusesWhatExtractionWouldRefuse)
{
    const fs::path crowded = root / "crowded";
    writeAll(crowded / "crowded.mdl", "mdl 1.7;\n");
    // 99999 empty files and the module make 100000. The manifest that creation adds is the one too
    // many, so counting just the folder's files would let it through.
    for (int i = 1; i < 100000; ++i)
        std::ofstream(crowded / ("f" + std::to_string(i)));
    EXPECT_EQ(api->create_archive(crowded.c_str(), (crowded / "crowded.mdr").c_str(), nullptr), -4);
    EXPECT_FALSE(fs::exists(crowded / "crowded.mdr"));

    const fs::path large = root / "large";
    writeAll(large / "large.mdl", "mdl 1.7;\n");
    std::ofstream(large / "huge.png");
    // Growing the file this way writes no data, so it takes hardly any disk space. With 8 bytes
    // less than 4 GiB it stays below that size, but the module's 9 bytes bring the sum to 4 GiB
    // and 1 byte.
    fs::resize_file(large / "huge.png", (std::uintmax_t(4) << 30) - 8);
    EXPECT_EQ(api->create_archive(large.c_str(), (large / "large.mdr").c_str(), nullptr), -4);
    EXPECT_FALSE(fs::exists(large / "large.mdr"));
}

// A member is read as the folder was listed: a file rewritten after the listing, one that grows
// or shrinks while it is read, and one rewritten in place to its own size fail the reading
// naming the file; an unchanged one reads whole.
TEST_F(ArchiveTest, AMemberThatChangesWhileItIsReadIsRefused)
{
    const fs::path path = root / "m.bin";
    // Writes the file and records its state as a listing of the folder would. lstat describes a
    // link itself and not what it points to.
    const auto listed = [&](const std::string& content) {
        writeAll(path, content);
        ListedFile file{path};
        EXPECT_EQ(lstat(path.c_str(), &file.listed), 0);
        return file;
    };
    // Reads on in chunks of four bytes and returns the last count: 0 when the end was reached
    // properly, below zero when the reading failed.
    const auto readWhole = [](MemberReading& reading) {
        char chunk[4];
        std::int64_t count = 0;
        while ((count = reading.read(chunk, sizeof chunk)) > 0) {
        }
        return count;
    };
    const std::string changed = "'" + path.string() + "' changed while it was read";
    // A case sets one of the two steps and leaves the other empty. Where betweenListingAndOpen is
    // set, open has to fail, since calling the empty afterFirstChunk would throw.
    const struct
    {
        const char* name;
        std::function<void()> betweenListingAndOpen, afterFirstChunk;
    } cases[] = {
        {"rewritten after the listing", [&] { writeAll(path, "other bytes"); }, {}},
        {"grown while read", {}, [&] { std::ofstream(path, std::ios::app) << "more"; }},
        {"shrunk while read", {}, [&] { fs::resize_file(path, 6); }},
        // Past the tick of the coarse clock some kernels stamp modifications with.
        {"rewritten in place", {}, [&] {
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             // Opening for input and output does not truncate, so 8 of the 12 bytes are
             // overwritten and the size stays 12. A comparison of sizes would find nothing here;
             // the modification time gives it away.
             std::ofstream(path, std::ios::in | std::ios::out) << "EIGHT BY";
         }},
    };
    for (const auto& c : cases) {
        const ListedFile file = listed("eight by tes");
        MemberReading reading(file);
        if (c.betweenListingAndOpen)
            c.betweenListingAndOpen();
        bool failed = !reading.open();
        if (!failed) {
            char chunk[4];
            // Four of the twelve bytes are read before the change, so the file is already open and
            // partly read. Cut to 6 bytes it ends in the middle of the next chunk.
            EXPECT_EQ(reading.read(chunk, sizeof chunk), 4) << c.name;
            c.afterFirstChunk();
            failed = readWhole(reading) < 0;
        }
        EXPECT_TRUE(failed) << c.name;
        // The text is the same whether open or a later read noticed the change.
        EXPECT_EQ(reading.problem(), changed) << c.name;
    }
    // The counterpart without a change: it shows that the failures above come from the changes and
    // not from the way the file is read.
    const ListedFile file = listed("unchanged");
    MemberReading reading(file);
    ASSERT_TRUE(reading.open());
    EXPECT_EQ(readWhole(reading), 0);
    EXPECT_EQ(reading.problem(), "");
}

// The text form of 24.2.1: keys from the first column, quoted values, a value of several lines
// in indented continuation lines, comments and empty lines; of the escapes only \" and \\ are
// read, the others stay as they are written.
TEST(Manifest, TextFormRoundTripsAndRefusesBadLines)
{
    // The second value holds a backslash followed by the letter n, which must come back as these
    // two characters and not as a line break. The third has an empty line in the middle, which
    // must not end the field.
    const ManifestFields fields = {{"a", "plain"}, {"b.c", "tab\tnew\nline \"q\" \\ \\n kept"}, {"d", "two\n\nbreaks"}};
    std::string unused;
    EXPECT_EQ(manifest::parse(manifest::format(fields), unused), fields);
    EXPECT_EQ(manifest::parse("# a comment\n\nmdl=\"1.7\"\ndescription = \"one\"\n \t\"two \\u0041\"\r\n", unused),
              (ManifestFields{{"mdl", "1.7"}, {"description", "one\ntwo \\u0041"}}));
    // The refusal names the line and what is wrong with it.
    const std::pair<const char*, const char*> problems[] = {
        {"key value", "line 1: no '=' between key and value"},
        {"key = unquoted", "line 1: the value of 'key' is not quoted"},
        {"a = \"1\"\nk = \"open", "line 2: the value of 'k' has no closing quote"},
        {"1key = \"v\"", "line 1: '1key' is not a key"},
        {"k = \"v\" tail", "line 1: the value of 'k' is followed by more text"},
        {"a = \"1\"\n version = \"1\"", "line 2: the key does not start in the first column"},
        {" a = \"1\"", "line 1: the key does not start in the first column"},
        {"a = \"1\"\n\"more\"", "line 2: a continuation line that is not indented"},
        {"a = \"1\"\n\n  \"more\"", "line 3: a continuation line that follows no field"},
        {"a = \"1\"\n  \"more\" x", "line 2: the continuation of 'a' is followed by more text"},
    };
    for (const auto& [text, expected] : problems) {
        std::string problem;
        EXPECT_EQ(manifest::parse(text, problem), std::nullopt) << text;
        EXPECT_EQ(problem, expected) << text;
    }
}

// The fields of 24.2.2 and 24.2.3, judged alike for the manifests written and those read.
TEST(Manifest, FieldRulesNameTheFieldAndTheRule)
{
    // A manifest that passes, with two authors because that field may repeat. The cases below
    // change one thing in it, so that one rule at a time is broken.
    const ManifestFields sound = {{"mdl", "1.7"},
                                  {"version", "1.0.0-alpha.1"},
                                  {"dependency", "a.b 2.1.3"},
                                  {"created", "2024-01-02, first"},
                                  {"author", "a"},
                                  {"author", "b"}};
    EXPECT_EQ(manifest::fieldsProblem(sound), std::nullopt);
    // Appends without replacing, so a key that is already in `sound` occurs twice afterwards.
    const auto with = [&](const std::string& key, const std::string& value) {
        ManifestFields fields = sound;
        fields.emplace_back(key, value);
        return fields;
    };
    // Removes every field of the key; with("author") followed by without("author") would leave
    // none.
    const auto without = [&](const std::string& key) {
        ManifestFields fields = sound;
        std::erase_if(fields, [&](const auto& field) { return field.first == key; });
        return fields;
    };
    const std::pair<ManifestFields, const char*> problems[] = {
        {with("mdl", "1.6"), "the manifest holds 2 'mdl' fields, where it holds exactly one"},
        {without("mdl"), "the manifest holds 0 'mdl' fields, where it holds exactly one"},
        {without("version"), "the manifest holds 0 'version' fields, where it holds exactly one"},
        {with("created", "2024-01-03"), "the manifest holds 2 'created' fields, where it holds at most one"},
        {with("modified", "01.02.2024"),
         "the manifest's 'modified' field \"01.02.2024\" is not a date of the form YYYY-MM-DD[, note]"},
        {with("dependency", "a.b 1.0.0+build"), "the manifest's 'dependency' field \"a.b 1.0.0+build\" is not an "
                                                "archive's name and version of the form 'a.b 1.2.3'"},
        {with("dependency", "a.b"),
         "the manifest's 'dependency' field \"a.b\" is not an archive's name and version of the form 'a.b 1.2.3'"},
    };
    for (const auto& [fields, expected] : problems)
        EXPECT_EQ(manifest::fieldsProblem(fields), std::optional<std::string>(expected));
    // One description is allowed and the second is refused, so the rule counts fields and does not
    // forbid the key.
    ManifestFields described = with("description", "x");
    EXPECT_EQ(manifest::fieldsProblem(described), std::nullopt);
    described.emplace_back("description", "y");
    EXPECT_EQ(manifest::fieldsProblem(described),
              "the manifest holds 2 'description' fields, where it holds at most one");
    // Refused in turn for a missing third number, build metadata, a leading zero, an empty
    // pre-release and a numeric pre-release part with a leading zero.
    for (const char* version : {"1.0", "1.0.0+b1", "01.0.0", "1.0.0-", "1.0.0-01"}) {
        ManifestFields fields = without("version");
        fields.emplace_back("version", version);
        EXPECT_NE(manifest::fieldsProblem(fields), std::nullopt) << version;
    }
    // The mdl field takes two numbers with a dot between them; the three-part form that the
    // version field requires is wrong here.
    for (const char* mdl : {"seven", "1", "1.7.0", "1.x"}) {
        ManifestFields fields = without("mdl");
        fields.emplace_back("mdl", mdl);
        EXPECT_NE(manifest::fieldsProblem(fields), std::nullopt) << mdl;
    }
}

TEST(GenericData, StructuresArraysAndMapsCheckTheirTypes)
{
    Handle<GenericDataFactory> factory(new GenericDataFactory());
    for (const char* name : {"Boolean", "Float32", "Color", "Float32<3>", "Map<Interface>", "Material_data[2]",
                             "Parameter_data[3]", "Variant_data[1]", "Mdle_data", "Manifest_field[]"})
        EXPECT_NE(Handle<mi::base::IInterface>(factory->create(name)).get(), nullptr) << name;
    // Null is the answer to an unknown type, also inside a map, to a length that is no number, to
    // a missing element type and to a length that is too large. Nothing is created, so there is
    // nothing to release.
    for (const char* name : {"Nothing", "String[x]", "Map<Nothing>", "[]", "Manifest_field[99999999]"})
        EXPECT_EQ(factory->create(name), nullptr) << name;

    Handle<mi::IStructure> material(factory->create<mi::IStructure>("Material_data"));
    Handle<mi::IArray> parameters(factory->create<mi::IArray>("Parameter_data[3]"));
    EXPECT_EQ(material->set_value("parameters", parameters.get()), 0); // any Parameter_data array
    Handle<mi::IString> text(factory->create<mi::IString>("String"));
    // The codes tell the causes apart: -3 for a value of the wrong type, -2 for a member that does
    // not exist and -1 for a null value.
    EXPECT_EQ(material->set_value("parameters", text.get()), -3);
    EXPECT_EQ(material->set_value("no_member", text.get()), -2);
    EXPECT_EQ(material->set_value("annotations", text.get()), 0); // "Interface" takes anything
    EXPECT_EQ(material->set_value("material_name", nullptr), -1);
    // The array has three elements, so index 3 is one past the last.
    EXPECT_EQ(parameters->set_element(3, text.get()), -1);
    EXPECT_EQ(parameters->get_interface(mi::IDynamic_array::IID()), nullptr); // a static array

    Handle<mi::IMap> options(factory->create<mi::IMap>("Map<Interface>"));
    Handle<mi::IBoolean> flag(factory->create<mi::IBoolean>("Boolean"));
    EXPECT_EQ(options->insert("layer_normal", flag.get()), 0);
    // A key already in the map is refused and its value stays as it was; insert does not
    // overwrite.
    EXPECT_EQ(options->insert("layer_normal", flag.get()), -2);
    // Compares addresses and not values: the map hands back the very object that was inserted.
    EXPECT_EQ(Handle<const mi::IBoolean>(options->get_value<mi::IBoolean>("layer_normal")).get(), flag.get());
}

} // namespace
