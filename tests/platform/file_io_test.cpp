/*
 * Runs the file functions on real files in a fresh temporary folder and checks them by what is on
 * disk afterwards: contents read back, entries counted, and the operation, path and cause held in
 * the returned error. Failures are produced by a fault hook, which is asked with an operation and
 * a path and refuses by returning true; some tests also use it to count or record operations. The
 * hook is shared by the whole program, so a ClearHook stands before each place that sets one.
 * Where files are read back after a hook was set, its scope has ended first, so that the check
 * itself is not refused. Most tests walk a table of cases, with a new folder for each row.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_seam.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

// Takes the characters without a closing zero, so "index" gives five bytes.
Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Empties the hook when its scope ends, also when a failed ASSERT returns from the test early.
// Without it the hook would stay set for later tests and go on using captured locals that are
// gone.
struct ClearHook {
  ~ClearHook() { fs::setFaultHook({}); }
};

// The result names the step that failed, the file it was done to and why.
TEST(WriteFileAtomic, AFailureAtAnyStepLeavesTheOldFileAndNoLeftovers) {
  struct Case {
    fs::FileOp failing;
    const char* operation;
    bool onTarget;  // else on the new file beside it
    ErrorCause cause;
  };
  // Only a failed rename names the target; the three steps before it work on the new file. The
  // hook answers just true or false, so the cause comes from the operation refused: a write
  // reports a full disk, the others an input/output error.
  const Case cases[] = {
      {fs::FileOp::Open, "open", false, ErrorCause::InputOutput},
      {fs::FileOp::Write, "write", false, ErrorCause::DiskFull},
      {fs::FileOp::Flush, "flush", false, ErrorCause::InputOutput},
      {fs::FileOp::Rename, "rename", true, ErrorCause::InputOutput},
  };
  for (const Case& c : cases) {
    const fs::FileOp failing = c.failing;
    test::TempDir dir;
    const auto target = dir / "fifa.db";
    ASSERT_TRUE(fs::writeFileAtomic(target, bytesOf("old contents")));
    {
      // The scope ends before the old contents are read back, since a hook that refuses every open
      // could stop that read too.
      ClearHook clear;
      fs::setFaultHook([&](fs::FileOp op, const fs::Path&) { return op == failing; });
      const Status written = fs::writeFileAtomic(target, bytesOf("new"));
      ASSERT_FALSE(written) << c.operation;
      EXPECT_EQ(written.error().operation, c.operation);
      EXPECT_EQ(written.error().path == target, c.onTarget) << c.operation;
      // Whichever file is named, it lies in the target's own folder. A rename replaces a file in
      // one step only within one file system, which a neighbour in the same folder ensures.
      EXPECT_EQ(written.error().path.parent_path(), dir.path()) << c.operation;
      EXPECT_EQ(written.error().cause(), c.cause) << c.operation;
    }
    EXPECT_EQ(fs::readFile(target), bytesOf("old contents")) << int(failing);
    // Only the target may remain, so one entry is expected after every failed step.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1) << "temporary file left behind, op " << int(failing);
  }
}

// The bytes, or what kept them from being read: a file that is not there, a folder.
TEST(ReadFile, GivesTheBytesOrTheErrorThatStoppedTheRead) {
  test::TempDir dir;
  ASSERT_TRUE(fs::writeFileAtomic(dir / "fifa.fat", bytesOf("index")));
  std::filesystem::create_directory(dir / "data");
  const Expected<Bytes> read = fs::readFile(dir / "fifa.fat");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, bytesOf("index"));
  EXPECT_EQ(read->size(), 5u);
  struct Case {
    const char* name;
    ErrorCause cause;
  };
  for (const Case& c :
       {Case{"missing.fat", ErrorCause::NotFound}, Case{"data", ErrorCause::IsFolder}}) {
    const Expected<Bytes> failed = fs::readFile(dir / c.name);
    ASSERT_FALSE(failed) << c.name;
    // The folder too must be refused at the open. POSIX open() accepts a folder for reading and
    // only the later read fails, so the error has to be found and reported early.
    EXPECT_EQ(failed.error().operation, "open") << c.name;
    EXPECT_EQ(failed.error().path, dir / c.name);
    EXPECT_EQ(failed.error().cause(), c.cause) << c.name;
    EXPECT_EQ(failed.valueOr(bytesOf("none")), bytesOf("none"));
  }
}

// Three bytes are replaced by none. The file must still be there: a successful read of zero bytes
// is told apart from a missing file, which would give an error.
TEST(WriteFileAtomic, ReplacesAndReadsBackEmptyFiles) {
  test::TempDir dir;
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f", bytesOf("abc")));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f", Bytes{}));
  auto back = fs::readFile(dir / "f");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
}

TEST(WriteFileAtomicFrom, CopiesExactlyTheRangeOrLeavesTheOldFile) {
  struct Case {
    const char* what;
    uint64_t offset, length;
    std::optional<fs::FileOp> failing;
    bool copied;
  };
  // The source holds 16 bytes. Offset 3 and length 7 give "3456789"; offset 5 and length 0 still
  // replace the target, with an empty file; offset 8 and length 10 would end at 18, past the end,
  // and must change nothing.
  const Case cases[] = {
      {"a middle range", 3, 7, std::nullopt, true},
      {"an empty range", 5, 0, std::nullopt, true},
      {"a range past the end", 8, 10, std::nullopt, false},
      {"the source's read refused", 0, 4, fs::FileOp::Read, false},
      {"the target's write refused", 0, 4, fs::FileOp::Write, false},
      {"the flush refused", 0, 4, fs::FileOp::Flush, false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const auto source = dir / "package.sti";
    const auto target = dir / "stadium.dat";
    ASSERT_TRUE(fs::writeFileAtomic(source, bytesOf("0123456789abcdef")));
    ASSERT_TRUE(fs::writeFileAtomic(target, bytesOf("old contents")));
    {
      ClearHook clear;
      // An empty optional equals no operation, so rows without a failing step refuse nothing.
      fs::setFaultHook([&](fs::FileOp op, const fs::Path&) { return c.failing == op; });
      EXPECT_EQ(fs::writeFileAtomicFrom(target, {source, c.offset, c.length}).ok(), c.copied)
          << c.what;
    }
    const std::string all = "0123456789abcdef";
    EXPECT_EQ(fs::readFile(target),
              c.copied ? bytesOf(all.substr(c.offset, c.length)) : bytesOf("old contents"))
        << c.what;
    // The source and the target are the two entries expected; a third would be the new file that
    // was not cleaned up.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2) << "temporary file left behind: " << c.what;
  }
}

// Large copies go by the kernel where it can; both ways give the same bytes at the offset asked.
TEST(CopyRange, CopiesLargeRangesIntoAnOpenFileAtAnOffset) {
  test::TempDir dir;
  Bytes source(3 * 1024 * 1024 + 17);
  // The product alone repeats every 256 bytes, which would make all 4096-byte pages alike. Adding
  // the page number makes byte 0 a 0 and byte 4096 a 1, so data taken from a neighbouring page
  // shows up. The whole pattern repeats only after 1 MiB.
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 131 + (i >> 12));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "source", source));
  auto target = fs::File::open(dir / "target", fs::File::Mode::Create);
  ASSERT_TRUE(target);
  ASSERT_TRUE(fs::copyRange({dir / "source", 1, source.size() - 1}, *target, 100));
  auto viaBuffer = fs::File::open(dir / "source", fs::File::Mode::Read);
  ASSERT_TRUE(viaBuffer);
  // The first copy filled size - 1 bytes from offset 100, so this one starts one byte after its
  // end. The file then ends at 100 + size + 1000; the first 100 bytes and the single byte between
  // the copies are not compared.
  ASSERT_TRUE(fs::copyThroughBuffer(*viaBuffer, 0, *target, 100 + source.size(), 1000));
  ASSERT_TRUE(target->close());
  const auto back = fs::readFile(dir / "target");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 100 + source.size() + 1000);
  EXPECT_EQ(Bytes(back->begin() + 100, back->begin() + 100 + long(source.size()) - 1),
            Bytes(source.begin() + 1, source.end()));
  EXPECT_EQ(Bytes(back->end() - 1000, back->end()), Bytes(source.begin(), source.begin() + 1000));
}

// A copy whose two ranges start at different places within a page goes through the buffer
// rather than the kernel's copy; either way the target holds exactly the source's bytes at the
// offset asked, the bytes around stay, a short source is refused, and on Linux the copy counts
// as one read and one write, as the fault sweep expects.
TEST(CopyFrom, EveryAlignmentGivesTheSameBytesAndCountsOneReadAndOneWrite) {
  struct Case {
    const char* what;
    uint64_t sourceOffset, offset, length;
    bool copied;
  };
  const uint64_t big = 5 * 1024 * 1024 + 4093;  // several pieces of the buffer and a short one
  const uint64_t size = big + 65536;            // the source file's length
  // What matters is each offset's remainder by the page size. With pages of 4096, offsets 4153 and
  // 57 both leave 57, while 55966 leaves 2718 and 2256 stays 2256. The last two rows ask for one
  // byte more than the source has: 4096 + (size - 4096 + 1) is size + 1.
  const Case cases[] = {
      {"both at the start of a page", 0, 8192, big, true},
      {"the same place within a page", 4096 + 57, 57, big, true},
      {"another place within a page", 55966, 2256, big, true},
      {"one byte apart", 1, 0, big, true},
      {"a few bytes, apart", 3, 4100, 10, true},
      {"into the middle of the target", 4095, 1000, 2 * 1024 * 1024, true},
      {"past the source's end, same place", 4096, 4096, size - 4096 + 1, false},
      {"past the source's end, another place", 4097, 4096, size - 4097 + 1, false},
  };
  Bytes source(size);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 131 + (i >> 12));
  for (const Case& c : cases) {
    test::TempDir dir;
    ASSERT_TRUE(fs::writeFileAtomic(dir / "package.sti", source));
    // The target is 8192 bytes longer than the source, so every row's range fits in it and a
    // refusal can only come from the source. The fill value shows any byte written outside the
    // range.
    const Bytes before(size + 8192, 0xA5);
    ASSERT_TRUE(fs::writeFileAtomic(dir / "stadium.big", before));
    auto from = fs::File::open(dir / "package.sti", fs::File::Mode::Read);
    auto to = fs::File::open(dir / "stadium.big", fs::File::Mode::ReadWrite);
    ASSERT_TRUE(from && to);
    int reads = 0, writes = 0;
    {
      ClearHook clear;
      // Returning false lets every operation through; this hook only counts.
      fs::setFaultHook([&](fs::FileOp op, const fs::Path&) {
        reads += op == fs::FileOp::Read;
        writes += op == fs::FileOp::Write;
        return false;
      });
      EXPECT_EQ(to->copyFrom(*from, c.sourceOffset, c.offset, c.length).ok(), c.copied) << c.what;
    }
#ifdef _WIN32
    // Windows copies through the buffer, which counts each of its pieces.
    EXPECT_GE(reads, 1) << c.what;
    EXPECT_GE(writes, 1) << c.what;
#else
    // The counts are checked for the rows past the source's end too, so even a copy that is
    // refused as too long must have counted its read and its write.
    EXPECT_EQ(reads, 1) << c.what;
    EXPECT_EQ(writes, 1) << c.what;
#endif
    ASSERT_TRUE(to->close());
    const auto back = fs::readFile(dir / "stadium.big");
    ASSERT_TRUE(back);
    // This copy writes into the open file in place, with no new file to throw away, so after a
    // refusal part of the range may already be changed and the contents are not compared.
    if (!c.copied) continue;
    Bytes expected = before;
    std::copy_n(source.begin() + long(c.sourceOffset), c.length, expected.begin() + long(c.offset));
    EXPECT_EQ(*back, expected) << c.what;
  }
}

// A refused read or write ends the copy in both ways and says so.
TEST(CopyFrom, ARefusedReadOrWriteFailsTheCopyInEitherWay) {
  for (const bool samePlace : {true, false}) {
    for (const fs::FileOp failing : {fs::FileOp::Read, fs::FileOp::Write}) {
      test::TempDir dir;
      ASSERT_TRUE(fs::writeFileAtomic(dir / "package.sti", Bytes(3 * 1024 * 1024, 0x11)));
      auto from = fs::File::open(dir / "package.sti", fs::File::Mode::Read);
      auto to = fs::File::open(dir / "stadium.big", fs::File::Mode::Create);
      ASSERT_TRUE(from && to);
      ClearHook clear;
      fs::setFaultHook([&](fs::FileOp op, const fs::Path&) { return op == failing; });
      // Offsets 4096 and 0 share their place within a page, 4097 and 0 do not, which selects one
      // way of copying or the other. The range lies well inside the 3 MiB source, so only the hook
      // can make the copy fail.
      const Status copied = to->copyFrom(*from, samePlace ? 4096 : 4097, 0, 2 * 1024 * 1024);
      ASSERT_FALSE(copied) << samePlace << ' ' << int(failing);
      // The disk's refusal, not a source cut short.
      EXPECT_TRUE(copied.error().diskFailed()) << samePlace << ' ' << int(failing);
    }
  }
}

// The range starts one byte after a page boundary and ends four bytes after another, so neither
// end is aligned to 4096 and clearing whole pages would touch bytes outside it. When the write is
// refused the file must be unchanged from end to end.
TEST(ZeroRange, ClearsExactlyTheRangeOrNothingWhenTheWriteIsRefused) {
  for (const bool refused : {false, true}) {
    test::TempDir dir;
    Bytes original(3 * 1024 * 1024, 0x5A);
    ASSERT_TRUE(fs::writeFileAtomic(dir / "a.big", original));
    auto file = fs::File::open(dir / "a.big", fs::File::Mode::ReadWrite);
    ASSERT_TRUE(file);
    {
      ClearHook clear;
      fs::setFaultHook(
          [&](fs::FileOp op, const fs::Path&) { return refused && op == fs::FileOp::Write; });
      EXPECT_EQ(file->zeroRange(4097, 2 * 1024 * 1024 + 3).ok(), !refused);
    }
    ASSERT_TRUE(file->close());
    Bytes expected = original;
    if (!refused) std::fill_n(expected.begin() + 4097, 2 * 1024 * 1024 + 3, 0);
    EXPECT_EQ(fs::readFile(dir / "a.big"), expected) << refused;
  }
}

// Several files replaced together: each ends old or new, never half, one refused file keeps the
// others from nothing, and no file is renamed before every new file is flushed.
TEST(WriteFilesAtomic, ReplacesEachFileOrLeavesItAsItWas) {
  struct Case {
    const char* what;
    std::optional<fs::FileOp> failing;  // refused for the second file only
    bool secondReplaced;
  };
  const Case cases[] = {
      {"nothing refused", std::nullopt, true},
      {"its new file cannot be made", fs::FileOp::Open, false},
      {"its write refused", fs::FileOp::Write, false},
      {"its flush refused", fs::FileOp::Flush, false},
      {"its rename refused", fs::FileOp::Rename, false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "fe");
    const fs::Path paths[] = {dir / "fe" / "eng.db", dir / "fe" / "fre.db", dir / "fifa.db"};
    for (const auto& p : paths) ASSERT_TRUE(fs::writeFileAtomic(p, bytesOf("old")));
    const Bytes news[] = {bytesOf("new eng"), bytesOf("new fre"), bytesOf("new main")};
    const fs::FileImage images[] = {{paths[0], news[0]}, {paths[1], news[1]}, {paths[2], news[2]}};
    std::vector<std::pair<fs::FileOp, fs::Path>> ops;
    {
      ClearHook clear;
      // Each operation is recorded before the answer is given, so a refused one is in the list as
      // well. The name is matched by its beginning because the new file's name starts with the
      // target's; a folder's flush does not match and is let through.
      fs::setFaultHook([&](fs::FileOp op, const fs::Path& path) {
        ops.emplace_back(op, path);
        const bool second = path.filename().string().starts_with("fre.db");
        return second && c.failing == op;
      });
      // One status stands for all three files: it is a failure when the second is refused,
      // although the first and third are replaced all the same.
      EXPECT_EQ(fs::writeFilesAtomic(images).ok(), c.secondReplaced) << c.what;
    }
    EXPECT_EQ(fs::readFile(paths[0]), news[0]) << c.what;
    EXPECT_EQ(fs::readFile(paths[1]), c.secondReplaced ? news[1] : bytesOf("old")) << c.what;
    EXPECT_EQ(fs::readFile(paths[2]), news[2]) << c.what;
    for (const auto& folder : {dir.path(), dir / "fe"}) {
      for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(e.path().string().find(".new"), std::string::npos)
            << "left behind: " << e.path() << " (" << c.what << ")";
    }
    // The first rename splits the record in two: the flushes before it are those of new files, the
    // flushes after it those of folders.
    const auto firstRename = std::find_if(
        ops.begin(), ops.end(), [](const auto& op) { return op.first == fs::FileOp::Rename; });
    const auto flushes = std::count_if(
        ops.begin(), firstRename, [](const auto& op) { return op.first == fs::FileOp::Flush; });
    // A file whose open or write was refused never comes to its flush, which leaves two. A refused
    // flush was still asked for and recorded, so that row counts three.
    const auto expectedFlushes =
        c.failing == fs::FileOp::Open || c.failing == fs::FileOp::Write ? 2 : 3;
    EXPECT_EQ(flushes, expectedFlushes) << "renamed before every new file was flushed: " << c.what;
    // One flush for each folder, after the renames.
    const auto folderFlushes = std::count_if(
        firstRename, ops.end(), [](const auto& op) { return op.first == fs::FileOp::Flush; });
    EXPECT_EQ(folderFlushes, 2) << c.what;
  }
}

// Ranges are tried right at the end of the file: offset 5 with size - 5 bytes ends exactly there
// and passes, offset 6 with the same length goes one byte too far and fails. An empty range
// passes.
TEST(ReadThrough, ReadsTheWholeRangeOrSaysWhyNot) {
  test::TempDir dir;
  Bytes data(3 * 1024 * 1024 + 5, 0x42);
  ASSERT_TRUE(fs::writeFileAtomic(dir / "package.sti", data));
  auto file = fs::File::open(dir / "package.sti", fs::File::Mode::Read);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->readThrough(0, data.size()));
  EXPECT_TRUE(file->readThrough(7, 0));
  EXPECT_FALSE(file->readThrough(1, data.size())) << "a range past the end reads";
  auto viaBuffer = fs::File::open(dir / "package.sti", fs::File::Mode::Read);
  ASSERT_TRUE(viaBuffer);
  EXPECT_TRUE(fs::readThroughBuffer(*viaBuffer, 5, data.size() - 5));
  EXPECT_FALSE(fs::readThroughBuffer(*viaBuffer, 6, data.size() - 5));
  // Set only now, because the calls above must read without being refused.
  ClearHook clear;
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Read; });
  EXPECT_FALSE(file->readThrough(0, data.size())) << "a refused read passes";
}

// A file opened by its name in an open folder is the very file opening it by its whole path
// gives, with the same size, stamp and path, and fails as that would.
TEST(OpenInFolder, OpensTheFileItsWholePathNamesOrFailsAsThatWould) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "library" / "sub.sti");
  ASSERT_TRUE(fs::writeFileAtomic(dir / "library" / "a.sti", bytesOf("library's")));
  // The same name with other contents, one folder up: a lookup that started from the wrong folder
  // would give a different size and different bytes.
  ASSERT_TRUE(fs::writeFileAtomic(dir / "a.sti", bytesOf("another one")));
  EXPECT_FALSE(fs::Folder::open(dir / "missing"));
  EXPECT_FALSE(fs::Folder::open(dir / "a.sti")) << "a file opens as a folder";
  auto folder = fs::Folder::open(dir / "library");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path(), dir / "library");

  const auto path = dir / "library" / "a.sti";
  auto byName = fs::File::openIn(*folder, path);
  auto byPath = fs::File::open(path, fs::File::Mode::Read);
  ASSERT_TRUE(byName && byPath);
  EXPECT_EQ(byName->path(), path);
  EXPECT_EQ(byName->sizeAtOpen(), byPath->sizeAtOpen());
  EXPECT_EQ(byName->stampAtOpen(), byPath->stampAtOpen());
  Bytes read(9);
  ASSERT_TRUE(byName->readAt(0, read));
  EXPECT_EQ(read, bytesOf("library's"));

  // The failed folder opens above may have left an error behind; clearing it makes sure the one
  // checked next comes from openIn. It must carry the whole path, not just the name looked up in
  // the folder.
  fs::clearLastError();
  EXPECT_FALSE(fs::File::openIn(*folder, dir / "library" / "missing.sti"));
  ASSERT_TRUE(fs::lastError());
  EXPECT_EQ(fs::lastError()->path, dir / "library" / "missing.sti");
  EXPECT_FALSE(fs::File::openIn(*folder, dir / "library" / "sub.sti")) << "a folder opens";

  ClearHook clear;
  std::vector<fs::Path> asked;
  fs::setFaultHook([&](fs::FileOp op, const fs::Path& p) {
    asked.push_back(p);
    return op == fs::FileOp::Open;
  });
  EXPECT_FALSE(fs::File::openIn(*folder, path)) << "a refused open passes";
  // The hook is asked exactly once and with the whole path, so a fault chosen by path works the
  // same for both ways of opening.
  EXPECT_EQ(asked, std::vector<fs::Path>{path});
}

}  // namespace
}  // namespace tw
