/*
 * Writes 7z archives into memory with write7z and reads them back through three front ends:
 * SevenZipMemoryReader over raw bytes, SevenZipReader over a Qt device, and
 * Dyx::Vuv::ArchiveReader over raw bytes with a buffer the caller supplies. With the first two,
 * open() judges names, limits and declared sizes, and entries are then extracted by index. The
 * damage tests patch bytes of a finished archive, so they depend on the layout of the 7z
 * container. Error texts are compared too, so rewording a reader's message breaks tests here.
 */
#include "ArchiveWriter.h"

#include "package/io/archive/ArchiveReader.h"
#include "package/io/archive/LibArchive.h"
#include "package/io/archive/SevenZipReader.h"

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

using namespace Zelk::Archive;
using namespace VornikTest;

namespace {

// The locale is set for the whole process and no TearDown puts it back, so tests that run later in
// the same process inherit it.
class SevenZip : public ::testing::Test
{
protected:
    // Archive names outside ASCII need a UTF-8 character type, as the program sets it.
    void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

    // Covers a plain member, an empty one, and a non-ASCII name with 1000 repetitive bytes. Tests
    // count on there being three: index 3 is used as the first index out of range.
    const std::vector<ArchiveMember> members{
        {"assemblies/content/0/metadata.json", "{\"a\":\"b\"}"},
        {"assemblies/content/0/empty.txt", ""},
        {QString::fromUtf8("assemblies/content/0/h\xC3\xA9t\xC3\xA9r\xC3\xB4.png"), QByteArray(1000, 'x')},
    };
};

TEST(LibArchiveOnUse, AMissingLibraryOrFunctionIsNamedInTheError)
{
    // A row's error is a prefix, because the reason after "cannot load ...: " comes from the
    // system and varies.
    const struct {
        const char* library;
        bool loads;
        const char* error;
    } cases[] = {
        {"libarchive.so.13", true, ""},
        {"libvornik-no-such-library.so.0", false, "cannot load libvornik-no-such-library.so.0: "},
        {"libz.so.1", false, "libz.so.1 has no function archive_read_new"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(loadLibArchiveApi(c.library).usable(error) != nullptr, c.loads) << c.library;
        EXPECT_EQ(error.left(qsizetype(std::strlen(c.error))).toStdString(), c.error);
        // The prefix check passes for whatever text follows an empty prefix, so a successful load
        // needs this second check that no error was left.
        EXPECT_EQ(error.isEmpty(), c.loads) << c.library;
    }
    // The call without a library name must find a usable library by itself, so the machine running
    // the tests needs libarchive installed.
    QString error;
    EXPECT_NE(libArchive(error), nullptr) << error.toStdString();
}

TEST_F(SevenZip, ListsAndExtractsInAnyOrder)
{
    for (ArchiveCompression compression : {ArchiveCompression::Store, ArchiveCompression::Lzma2}) {
        const QByteArray bytes = write7z(members, compression);
        SevenZipMemoryReader reader(bytes.constData(), std::size_t(bytes.size()));
        ASSERT_TRUE(reader.open()) << reader.errorString().toStdString();
        ASSERT_EQ(reader.fileCount(), 3u);
        // The writer may store empty members last: look each one up by name.
        for (std::size_t m : {2u, 0u, 1u, 2u}) {
            // indexOf gives -1 for a missing name. The assertion stops the test before the cast to
            // uint32_t would turn that into 4294967295.
            const qsizetype index = reader.fileNames().indexOf(members[m].name);
            ASSERT_GE(index, 0) << m;
            // Old contents must be replaced, not appended to. For the empty member this also
            // proves that the buffer is cleared.
            QByteArray out("stale");
            ASSERT_TRUE(reader.extract(uint32_t(index), out)) << m;
            EXPECT_EQ(out, members[m].bytes) << m;
        }
        // Index 3 is one past the last entry: the call fails and the caller's buffer keeps what it
        // held.
        QByteArray out("kept");
        EXPECT_FALSE(reader.extract(3, out));
        EXPECT_EQ(out, "kept");
    }
}

// Members of a solid block passed over on the way to a later one are read through, whatever
// their size (sizes at the decoder's 64 KiB window once lost the reader's place).
TEST_F(SevenZip, PassesOverSolidMembersOfAnySize)
{
    for (ArchiveCompression compression : {ArchiveCompression::Lzma2, ArchiveCompression::Deflate}) {
        // The sizes lie one byte below, at and one byte above 64 KiB, then at two and sixteen
        // times that window.
        for (int size : {65535, 65536, 65537, 131072, 1 << 20}) {
            QByteArray passed(size, '\0');
            // Fills the member with a varying pattern, so that lost or shifted bytes show: byte 0
            // is 0 and byte 1 is 7919 >> 5 = 247. The product is taken in 64 bits because at 1 MiB
            // it reaches about 8.3 billion, beyond an int.
            for (int i = 0; i < size; ++i)
                passed[i] = char((qint64(i) * 7919) >> 5);
            const QByteArray bytes = write7z({{"first.bin", passed}, {"second.txt", "after"}}, compression);
            SevenZipMemoryReader reader(bytes.constData(), std::size_t(bytes.size()));
            ASSERT_TRUE(reader.open()) << size << ": " << reader.errorString().toStdString();
            const qsizetype second = reader.indexOf(QStringLiteral("second.txt"));
            ASSERT_GE(second, 0);
            QByteArray out;
            ASSERT_TRUE(reader.extract(uint32_t(second), out)) << size << ": " << reader.errorString().toStdString();
            EXPECT_EQ(out, "after") << size;
            // Going back to the member that was passed over must still give it whole, although a
            // later one has already been extracted.
            ASSERT_TRUE(reader.extract(uint32_t(reader.indexOf(QStringLiteral("first.bin"))), out)) << size;
            EXPECT_EQ(out, passed) << size;
        }
    }
}

TEST_F(SevenZip, RefusesHostileArchives)
{
    const QByteArray notAnArchive("this is not a 7z archive at all");
    SevenZipMemoryReader garbage(notAnArchive.constData(), std::size_t(notAnArchive.size()));
    EXPECT_FALSE(garbage.open());
    // A null pointer with length 0 may be given to the constructor; the refusal comes from open().
    SevenZipMemoryReader empty(nullptr, 0);
    EXPECT_FALSE(empty.open());

    // One name for each way out of the folder: a leading "..", a climb after a descent
    // ("assemblies/../../" goes to depth 1, 0, then -1), an absolute path, a drive letter, and the
    // same climb with backslashes.
    const char* unsafeNames[] = {"../escape.txt", "assemblies/../../escape.txt", "/etc/passwd",
                                 "C:\\windows\\x", "a\\..\\..\\x"};
    for (const char* name : unsafeNames) {
        // The first entry is harmless, so the test shows that a single bad name refuses the whole
        // archive.
        const QByteArray bytes = write7z({{"fine.txt", "ok"}, {name, "bad"}});
        SevenZipMemoryReader reader(bytes.constData(), std::size_t(bytes.size()));
        EXPECT_FALSE(reader.open()) << name;
        EXPECT_TRUE(reader.errorString().contains("leaves the archive")) << reader.errorString().toStdString();
    }
    // Dots count as a parent step only when ".." is the whole path component; "..b" and "c..d" are
    // ordinary names.
    EXPECT_FALSE(SevenZipMemoryReader::isUnsafeName("a/..b/c..d"));

    // A start header whose end header lies beyond the bytes: libarchive sized a buffer of
    // terabytes by it (found by the .qlmar fuzz target).
    QByteArray farHeader = write7z({{"fine.txt", "ok"}});
    // In the 32-byte start header of a 7z file, the eight bytes at offset 20 hold the size of the
    // end header. The start header's checksum is not updated, so the range check has to report
    // ahead of any checksum complaint.
    farHeader.replace(20, 8, QByteArray::fromHex("23e4bf7a9a96eacb"));
    SevenZipMemoryReader far(farHeader.constData(), std::size_t(farHeader.size()));
    EXPECT_FALSE(far.open());
    EXPECT_TRUE(far.errorString().contains("beyond the end of the archive")) << far.errorString().toStdString();

    // The limits are, in order, bytes per member, bytes in total and number of entries. This
    // archive has 11 + 10 = 21 bytes in 2 entries, and each of the next three readers breaks one
    // limit only: 11 > 10, 21 > 20, 2 > 1.
    const QByteArray big = write7z({{"a", QByteArray(11, 'a')}, {"b", QByteArray(10, 'b')}});
    SevenZipMemoryReader memberLimit(big.constData(), std::size_t(big.size()), {10, 100, 10});
    EXPECT_FALSE(memberLimit.open());
    SevenZipMemoryReader totalLimit(big.constData(), std::size_t(big.size()), {20, 20, 10});
    EXPECT_FALSE(totalLimit.open());
    SevenZipMemoryReader entryLimit(big.constData(), std::size_t(big.size()), {20, 100, 1});
    EXPECT_FALSE(entryLimit.open());
    // All three limits are met exactly, which shows that they are inclusive.
    SevenZipMemoryReader withinLimits(big.constData(), std::size_t(big.size()), {11, 21, 2});
    EXPECT_TRUE(withinLimits.open());
}

// libarchive allocates by what a header declares before it reads what that describes: a block
// inflating beyond 1000 times its packed size (any may declare 16 MiB), a coder's dictionary
// beyond twice the block and 64 MiB are refused first (counts beyond the header's bytes: the e2e
// table's regression archives).
TEST_F(SevenZip, RefusesHeadersDeclaringBeyondTheirBytes)
{
    // Returns an empty string for an archive that opened and the reader's error otherwise, so one
    // comparison covers both outcomes.
    const auto opened = [](const QByteArray& bytes) {
        SevenZipMemoryReader reader(bytes.constData(), std::size_t(bytes.size()));
        return reader.open() ? QString() : reader.errorString();
    };
    // Zeros pack far below a thousandth of their size. 16 MiB passes all the same because any
    // block may declare that much; at 17 MiB (17825792 bytes) the ratio applies, and the block is
    // refused if it packs into 17825 bytes or fewer.
    EXPECT_EQ(opened(write7z({{"zeros", QByteArray(16 << 20, '\0')}})), QString());
    EXPECT_TRUE(opened(write7z({{"zeros", QByteArray(17 << 20, '\0')}})).contains(QRegularExpression(
        "^a block of \\d+ packed bytes declares 17825792 bytes inflated, more than 1000 times as many$")));

    // The one LZMA2 coder of the block, its dictionary property raised to 4 GiB.
    QByteArray dictionary = write7z({{"fine.txt", "ok"}});
    // The search runs from the back because the end header follows the packed data. The assertion
    // covers both a pattern not found (-1) and a match inside the 32-byte start header.
    const qsizetype coder = dictionary.lastIndexOf(QByteArray::fromHex("0b010001212101"));
    ASSERT_GT(coder, 32);
    // The pattern is seven bytes long, so the property is the byte right after it. 40 is the
    // highest value LZMA2 defines and means 4294967295 bytes, the number expected in the message.
    dictionary[coder + 7] = char(40);
    EXPECT_TRUE(opened(dictionary).contains(QRegularExpression("^a block of \\d+ bytes declares a dictionary of 4294967295 bytes$")))
        << opened(dictionary).toStdString();
}

// A caller's bound (the descriptions' 256 MiB) refuses a member by its declared size before
// any of it is decoded; the reader goes on with the other members.
TEST_F(SevenZip, ExtractionWithinACallersBound)
{
    for (ArchiveCompression compression : {ArchiveCompression::Store, ArchiveCompression::Lzma2}) {
        const QByteArray bytes =
            write7z({{"small", QByteArray(10, 's')}, {"large", QByteArray(200000, 'l')}, {"after", "tail"}}, compression);
        SevenZipMemoryReader reader(bytes.constData(), std::size_t(bytes.size()));
        ASSERT_TRUE(reader.open());
        const auto index = [&](const char* name) { return uint32_t(reader.indexOf(QString::fromLatin1(name))); };
        QByteArray out("kept");
        // The bound is one byte below the declared size of 200000, so the member is refused and
        // the buffer stays as it was.
        EXPECT_FALSE(reader.extract(index("large"), out, 199999));
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(reader.errorString().toStdString(), "entry " + std::to_string(index("large")) + " is larger than 199999 bytes");
        // A refusal must not spoil the reader: the next member extracts, with a bound equal to its
        // 4 bytes.
        ASSERT_TRUE(reader.extract(index("after"), out, 4)) << reader.errorString().toStdString();
        EXPECT_EQ(out, "tail");
        ASSERT_TRUE(reader.extract(index("large"), out, 200000));
        EXPECT_EQ(out.size(), 200000);
        ASSERT_TRUE(reader.extract(index("small"), out, 10));
        EXPECT_EQ(out, QByteArray(10, 's'));
        // The archive's own member limit stays the bound when the caller's is larger.
        SevenZipMemoryReader limited(bytes.constData(), std::size_t(bytes.size()), {200000, 1 << 20, 10});
        // This opens because the largest member has exactly the 200000 bytes allowed and all three
        // add up to 200014, below the total of 1 MiB.
        ASSERT_TRUE(limited.open());
        EXPECT_TRUE(limited.extract(index("large"), out, 1 << 30));
    }
}

TEST_F(SevenZip, DamagedCrcFailsExtraction)
{
    const QByteArray payload(64, 'q');
    // Store keeps the payload unpacked, so it can be found in the archive's bytes and one byte of
    // it changed while the recorded CRC stays the same.
    QByteArray bytes = write7z({{"good.txt", "fine"}, {"member.bin", payload}}, ArchiveCompression::Store);
    const qsizetype at = bytes.indexOf(payload);
    ASSERT_GE(at, 0);
    bytes[at + 5] = 'Z';
    SevenZipMemoryReader reader(bytes.constData(), std::size_t(bytes.size()));
    // The headers are intact, so opening succeeds; the damage comes to light only when the
    // member's bytes are read.
    ASSERT_TRUE(reader.open());
    QByteArray out;
    EXPECT_FALSE(reader.extract(1, out));
    // The damaged bytes must not reach the caller.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(reader.extract(0, out)) << "undamaged members still extract";
}

TEST_F(SevenZip, DeviceReaderAppendsAndClosesItsDevice)
{
    QByteArray bytes = write7z(members);
    QBuffer device(&bytes);
    // The reader is given a closed device, opens it in open() and closes it again in close().
    SevenZipReader reader(&device);
    ASSERT_TRUE(reader.open());
    EXPECT_TRUE(device.isOpen());
    EXPECT_FALSE(reader.open()) << "already open";
    EXPECT_EQ(reader.fileCount(), 3u);
    EXPECT_EQ(reader.findFile("assemblies/content/0/metadata.json"), 0u);
    // Names are matched with regard to case.
    EXPECT_EQ(reader.findFile("assemblies/content/0/METADATA.json"), std::nullopt);
    // extractFile() appends to the buffer, whereas SevenZipMemoryReader::extract() replaces its
    // contents.
    QByteArray out("prefix:");
    ASSERT_TRUE(reader.extractFile(0, out));
    EXPECT_EQ(out, "prefix:{\"a\":\"b\"}");
    EXPECT_EQ(reader.fileName(3), std::nullopt);
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(reader.fileCount(), 0u) << "a closed reader lists nothing";
    EXPECT_EQ(reader.fileName(0), std::nullopt);
    // Closing a reader twice is allowed.
    reader.close();

    // Two entries of one name would let each reader pick its own copy.
    QByteArray duplicates = write7z({{"dup", "first"}, {"other", "x"}, {"dup", "second"}});
    QBuffer duplicateDevice(&duplicates);
    SevenZipReader withDuplicates(&duplicateDevice);
    EXPECT_FALSE(withDuplicates.open());
    EXPECT_EQ(withDuplicates.errorString(), "entry \"dup\" is stored twice");
    // An open() that fails after opening the device must close it again.
    EXPECT_FALSE(duplicateDevice.isOpen());

    QByteArray garbage("not 7z");
    QBuffer badDevice(&garbage);
    SevenZipReader bad(&badDevice);
    EXPECT_FALSE(bad.open());
    EXPECT_FALSE(badDevice.isOpen());
}

TEST_F(SevenZip, LinkerReaderBuffers)
{
    const QByteArray bytes = write7z({{"empty", ""}, {"hundred", QByteArray(100, 'h')}, {"name", "n"}});
    Dyx::Vuv::ArchiveReader reader(bytes.constData(), uint64_t(bytes.size()));
    ASSERT_TRUE(reader.isOpen());
    std::vector<char16_t> name;
    EXPECT_FALSE(reader.fileName(3, name));
    // 3 is no valid index here and stands for "not found", which the assertions after the loop
    // rule out.
    uint32_t empty = 3, hundred = 3;
    for (uint32_t i = 0; i < reader.fileCount(); ++i) {
        ASSERT_TRUE(reader.fileName(i, name));
        const std::u16string text(name.begin(), name.end());
        empty = text == u"empty" ? i : empty;
        hundred = text == u"hundred" ? i : hundred;
    }
    ASSERT_LT(empty, 3u);
    ASSERT_LT(hundred, 3u);

    Dyx::Vuv::ArchiveBuffer buffer;
    // Storage from the aligned operator new[] has to be released with the same 64-byte alignment,
    // so this call must match the deleter of the buffer's pointer.
    buffer.pointer.reset(static_cast<uint8_t*>(::operator new[](200, std::align_val_t(64))));
    buffer.length = 8;
    ASSERT_TRUE(reader.extract(empty, buffer));
    EXPECT_EQ(buffer.length, 8u) << "an empty member leaves the buffer alone";
    // On entry length tells how much room there is, on return how many bytes were extracted: 200
    // becomes 100.
    buffer.length = 200;
    const uint8_t* storage = buffer.pointer.get();
    ASSERT_TRUE(reader.extract(hundred, buffer));
    EXPECT_EQ(buffer.length, 100u);
    EXPECT_EQ(buffer.pointer.get(), storage) << "long enough: reused";
    EXPECT_EQ(buffer.pointer.get()[99], 'h');

    const QByteArray garbage(64, 'g');
    // There is no separate open() here, so a failed construction shows only in isOpen().
    EXPECT_FALSE(Dyx::Vuv::ArchiveReader(garbage.constData(), uint64_t(garbage.size())).isOpen());
}

} // namespace
