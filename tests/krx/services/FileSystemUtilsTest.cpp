#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/krx/KrxModules.h"
#include "krx/services/StretchyArray.h"

namespace {

namespace fs = std::filesystem;

std::string krxReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class KrxFileSystemUtils : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxRequest(manager, "IKRXFileSystemUtils", sizeof(IKRXFileSystemUtils), &files);
        char pattern[] = "/tmp/krx_fs_XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        KrxServicesTest::TearDown();
    }
    // Returned paths are stretchy texts: read and give back.
    std::string take(char* text)
    {
        if (!text)
            return "<null>";
        EXPECT_EQ(Zelk::KRX::stretchyCount(text), std::strlen(text));
        std::string copy = text;
        Zelk::KRX::stretchyFree(memory->heap, text, 1);
        return copy;
    }
    IKRXFileSystemUtils* files = nullptr;
    fs::path folder;
};

TEST_F(KrxFileSystemUtils, JoinAndTempPaths)
{
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    };
    for (const Case c : {Case{"a", "b", "a/b"}, Case{nullptr, "b", "b"}, Case{"a/", "b", "a/b"},
                         Case{"a", "/abs", "/abs"}, Case{"d\xc3\xa9j\xc3\xa0", "x", "d\xc3\xa9j\xc3\xa0/x"},
                         Case{nullptr, nullptr, ""}})
        EXPECT_EQ(take(files->joinPath(memory->heap, c.first, c.second)), c.joined);
    EXPECT_EQ(files->joinPath(nullptr, "a", "b"), nullptr);

    const std::string temp = fs::temp_directory_path().string();
    EXPECT_EQ(take(files->getTempPath(memory->heap, nullptr)), temp);
    EXPECT_EQ(take(files->getTempPath(memory->heap, "cache.bin")), (fs::temp_directory_path() / "cache.bin").string());
    EXPECT_EQ(files->getTempPath(nullptr, "x"), nullptr);
}

TEST_F(KrxFileSystemUtils, ReadFileResults)
{
    std::ofstream(folder / "empty").close();
    std::ofstream(folder / "data", std::ios::binary) << std::string("bytes\0more", 10);
    struct Case {
        fs::path path;
        int32_t result;
        uint64_t size;
    };
    for (const Case& c : {Case{folder / "data", 0, 10}, Case{folder / "empty", 0, 0}, Case{folder / "missing", -3, 0},
                          Case{folder, -3, 0}}) {
        SCOPED_TRACE(c.path);
        KRXFileData out{99, &out};
        EXPECT_EQ(files->readFile(c.path.c_str(), memory->heap, &out), c.result);
        EXPECT_EQ(out.size, c.size);
        if (c.result != 0)
            EXPECT_EQ(out.data, nullptr);
        else
            memory->heap->release(nullptr, out.data);
    }
    KRXFileData out{};
    EXPECT_EQ(files->readFile(nullptr, memory->heap, &out), -3);
    EXPECT_EQ(files->readFile((folder / "data").c_str(), nullptr, &out), -3);
    EXPECT_EQ(files->readFile((folder / "data").c_str(), memory->heap, nullptr), -3);
}

TEST_F(KrxFileSystemUtils, ReadFileRefusesFourGibibytes)
{
    const fs::path huge = folder / "huge";
    std::ofstream(huge).close();
    fs::resize_file(huge, 1ull << 32); // sparse
    KRXFileData out{};
    EXPECT_EQ(files->readFile(huge.c_str(), memory->heap, &out), -3);
    EXPECT_EQ(out.data, nullptr);
    const KRXFileData tooBig{1ull << 32, &out};
    EXPECT_EQ(files->writeFile((folder / "never").c_str(), &tooBig), -3);
    EXPECT_FALSE(fs::exists(folder / "never"));
}

TEST_F(KrxFileSystemUtils, WriteFileReplacesAlsoAcrossFileSystems)
{
    const fs::path target = folder / "target.bin";
    std::ofstream(target) << "old contents";
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    // The same file system as the target, then tmpfs (a rename across file systems fails).
    for (const char* tempDir : {"/tmp", "/dev/shm"}) {
        if (!fs::is_directory(tempDir))
            continue;
        SCOPED_TRACE(tempDir);
        setenv("TMPDIR", tempDir, 1);
        const std::string text = std::string("new via ") + tempDir;
        const KRXFileData data{text.size(), const_cast<char*>(text.data())};
        EXPECT_EQ(files->writeFile(target.c_str(), &data), 0);
        EXPECT_EQ(krxReadAll(target), text);
    }
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // No temporary is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    const KRXFileData data{3, const_cast<char*>("abc")};
    EXPECT_EQ(files->writeFile((folder / "no" / "such" / "dir").c_str(), &data), -3);
    EXPECT_EQ(files->writeFile(nullptr, &data), -3);
}

} // namespace
