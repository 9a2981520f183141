/*
 * Runs the file functions on real files in a scratch folder and checks the results, the text of
 * the errors and what is left on disk. The fixture empties and recreates that folder before a test
 * and clears the injected write fault after it, because the fault is set through a free function
 * and would otherwise outlive the test that set it. Most checks read a file back after a write, so
 * they cover both directions together. The timestamp test touches no files and does without the
 * fixture.
 */
#include "platform/FileIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

using namespace pw;

namespace {
struct FileIoFixture : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "/fileio/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of an earlier run would change the results: mkfifo and symlink, for example,
        // fail when their path already exists.
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(EnsureDirectory(dir));
    }
    // TearDown also runs when a failed ASSERT has left the test body early, so a fault set there
    // is still cleared.
    void TearDown() override { SetWriteFaultForTests(WriteFault::None); }
};
}  // namespace

TEST_F(FileIoFixture, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    const std::string path = dir + "/data.bin";
    // The explicit length keeps all five bytes: a, NUL, b, 0xff and newline. Built from the
    // literal alone, the string would end at the NUL and hold just "a".
    const std::string binary("a\0b\xff\n", 5);
    ASSERT_TRUE(WriteFileAtomic(path, "first"));
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, binary, &error)) << error;
    EXPECT_EQ(ReadFile(path), binary);
    EXPECT_FALSE(FileExists(path + ".tmp"));
    // Empty contents are valid. The read must yield an optional that holds "", which differs from
    // the empty optional of a failed read.
    ASSERT_TRUE(WriteFileAtomic(path, ""));
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(FileIoFixture, AnInterruptedWriteLeavesTheOldFileWhole) {
    const std::string path = dir + "/save.json";
    ASSERT_TRUE(WriteFileAtomic(path, "old contents"));
    // The second pass starts with the temporary file of the first still in place, so a leftover
    // must not change how a later write fails.
    for (WriteFault fault : {WriteFault::ShortWrite, WriteFault::BeforeRename}) {
        SetWriteFaultForTests(fault, "save.json");
        std::string error;
        EXPECT_FALSE(WriteFileAtomic(path, "new contents that never land", &error));
        EXPECT_NE(error.find(path + ".tmp"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(path), "old contents");
        EXPECT_TRUE(FileExists(path + ".tmp")) << "a killed writer leaves its temporary file";
        // The fault is limited to paths with the suffix.
        EXPECT_TRUE(WriteFileAtomic(dir + "/other.txt", "x"));
    }
    SetWriteFaultForTests(WriteFault::None);
    // The temporary file of the last fault still exists here. The write has to succeed in spite of
    // it and leave none behind.
    ASSERT_TRUE(WriteFileAtomic(path, "new"));
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_FALSE(FileExists(path + ".tmp"));
}

TEST_F(FileIoFixture, FailuresAreReportedWithThePath) {
    std::string error;
    // WriteFileAtomic does not create missing parent folders; callers need EnsureDirectory first.
    const std::string missing = dir + "/no/such/folder/file.txt";
    EXPECT_FALSE(WriteFileAtomic(missing, "x", &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(ReadFile(dir + "/absent.txt", &error).has_value());
    EXPECT_NE(error.find("absent.txt"), std::string::npos) << error;
    EXPECT_FALSE(ReadFile(dir).has_value()) << "a folder is not a readable file";

    // A file standing where a folder should be.
    ASSERT_TRUE(WriteFileAtomic(dir + "/plain", "x"));
    error.clear();
    EXPECT_FALSE(EnsureDirectory(dir + "/plain/sub", &error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;

    EXPECT_FALSE(RenameFile(dir + "/absent.txt", dir + "/b.txt", &error));
}

// Whatever stands at a path, a read ends at once with one line: devices that never end, FIFOs
// with no writer and links to them are refused before a byte is read, as are oversized files.
TEST_F(FileIoFixture, OnlyRegularFilesOfBoundedSizeAreRead) {
    const std::string fifo = dir + "/fifo", zeroLink = dir + "/zero.json", fileLink = dir + "/link.json";
    // Opening a FIFO for reading normally blocks until a writer appears, so a lost check would
    // hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(dir + "/real.json", "{}"));
    ASSERT_EQ(::symlink((dir + "/real.json").c_str(), fileLink.c_str()), 0);
    const struct {
        std::string path, why;
    } refused[] = {{"/dev/zero", "not a regular file"},
                   {zeroLink, "not a regular file"},
                   {fifo, "not a regular file"},
                   {dir, "is a folder"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(ReadFile(c.path, &error).has_value());
        // The error names the path as the caller gave it: for the link that is zero.json, not the
        // device it leads to.
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    EXPECT_EQ(ReadFile(fileLink), "{}") << "a link to a regular file reads as the file";

    const std::string big = dir + "/big.bin";
    ASSERT_TRUE(WriteFileAtomic(big, std::string(2048, 'x')));
    std::string error;
    // The limit is inclusive: 2048 bytes are refused at 2047 and read at 2048. With value_or a
    // refusal counts as size 0 and fails the comparison.
    EXPECT_FALSE(ReadFile(big, &error, 2047).has_value());
    EXPECT_NE(error.find("larger than 2047 bytes"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(big, nullptr, 2048).value_or("").size(), 2048u);
    EXPECT_GE(kMaxReadBytes, 100 * std::filesystem::file_size(PW_ASSETS_DIR "/scenes/factory.json"))
        << "room for a hundred shipped scenes";
}

TEST_F(FileIoFixture, FoldersFilesRemovalAndRenaming) {
    const std::string nested = dir + "/a/b/c";
    ASSERT_TRUE(EnsureDirectory(nested));
    EXPECT_TRUE(EnsureDirectory(nested + "/")) << "an existing folder is fine";
    EXPECT_TRUE(DirectoryExists(nested));
    EXPECT_FALSE(FileExists(nested)) << "a folder is not a file";

    const std::string a = nested + "/a.txt", b = nested + "/b.txt";
    ASSERT_TRUE(WriteFileAtomic(a, "A"));
    ASSERT_TRUE(WriteFileAtomic(b, "B"));
    // The target already exists and holds "B"; renaming replaces it, so b reads "A" afterwards.
    ASSERT_TRUE(RenameFile(a, b));
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(ReadFile(b), "A");

    EXPECT_TRUE(RemoveFile(b));
    EXPECT_FALSE(FileExists(b));
    EXPECT_TRUE(RemoveFile(b)) << "nothing left at the path counts as removed";
}

TEST(FileIo, UtcTimestampIsCompactAndSafeInFileNames) {
    const std::string ts = UtcTimestamp();
    // The whole string must match: eight digits, T, six digits, Z, with no separators. The digit
    // classes check the shape only, so month 19 would pass too.
    EXPECT_TRUE(std::regex_match(ts, std::regex(R"(20\d\d[01]\d[0-3]\dT[0-2]\d[0-5]\d[0-6]\dZ)"))) << ts;
}
