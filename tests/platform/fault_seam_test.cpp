// The fault seam: counting, failing once or from k on, and a stop that loses exactly what was not
// made durable (data not flushed; names created, renamed or removed in a folder not flushed).
#include "platform/fault_seam.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
std::string read(const fs::Path& p) {
  auto b = fs::readFile(p);
  return b ? std::string(b->begin(), b->end()) : "<none>";
}

// writeFileAtomic makes five operations: open the new file, write, flush it, rename, flush the
// folder. A stop at any of them leaves the old file and nothing beside it; after them, the new.
TEST(FaultSeam, StopDuringAtomicReplacementLeavesOldOrNew) {
  for (uint64_t k = 1; k <= 6; ++k) {
    TempDir dir;
    const auto file = dir / "db.bin";
    ASSERT_TRUE(fs::writeFileAtomic(file, text("old content")));
    bool stopped = false;
    {
      fs::FaultSeam seam(fs::FaultKind::Stop, k);
      try {
        (void)fs::writeFileAtomic(file, text("new"));
      } catch (const fs::ProgramStopped& e) {
        stopped = true;
        EXPECT_EQ(e.operation(), k);
      }
      if (!stopped) {
        EXPECT_EQ(seam.operations(), 5u);
      }
    }
    EXPECT_EQ(stopped, k <= 5) << k;
    EXPECT_EQ(read(file), k <= 5 ? "old content" : "new") << k;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << k;
  }
}

TEST(FaultSeam, StopLosesUnflushedWritesAndTruncationsOnly) {
  TempDir dir;
  const auto file = dir / "archive.big";
  ASSERT_TRUE(fs::writeFileAtomic(file, text("0123456789")));
  {
    fs::FaultSeam seam(fs::FaultKind::Stop, 7);
    auto f = fs::File::open(file, fs::File::Mode::ReadWrite);  // 1
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->writeAt(2, text("ab")));              // 2
    ASSERT_TRUE(f->flush());                             // 3: "01ab456789" is durable
    ASSERT_TRUE(f->writeAt(8, text("XYZW")));            // 4: grows the file
    ASSERT_TRUE(f->truncate(3));                         // 5
    ASSERT_TRUE(f->writeAt(0, text("Q")));               // 6
    EXPECT_THROW((void)f->flush(), fs::ProgramStopped);  // 7
    // Dead: nothing more reaches the file.
    EXPECT_FALSE(f->writeAt(0, text("R")));
    EXPECT_FALSE(fs::removeFile(file));
  }
  EXPECT_EQ(read(file), "01ab456789");
}

TEST(FaultSeam, StopBringsBackNamesOfAnUnflushedFolder) {
  TempDir dir;
  const auto a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
  ASSERT_TRUE(fs::writeFileAtomic(a, text("A")));
  ASSERT_TRUE(fs::writeFileAtomic(b, text("B")));
  {
    fs::FaultSeam seam(fs::FaultKind::Stop, 5);
    ASSERT_TRUE(fs::removeFile(a));                                       // 1
    auto f = fs::File::open(c, fs::File::Mode::CreateNew);                // 2
    ASSERT_TRUE(f && f->writeAt(0, text("C")) && f->flush());             // 3, 4
    EXPECT_THROW((void)fs::flushFolder(dir.path()), fs::ProgramStopped);  // 5
  }
  EXPECT_EQ(read(a), "A");
  EXPECT_EQ(read(b), "B");
  EXPECT_FALSE(fs::fileExists(c));
  // Once the folder is flushed the removal and the new file stay, and no hard link is left.
  {
    fs::FaultSeam seam(fs::FaultKind::Stop, 3);
    ASSERT_TRUE(fs::removeFile(a));            // 1
    ASSERT_TRUE(fs::flushFolder(dir.path()));  // 2
    EXPECT_THROW((void)fs::removeFile(b), fs::ProgramStopped);
  }
  EXPECT_FALSE(fs::fileExists(a));
  EXPECT_EQ(read(b), "B");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FaultSeam, FailOnceAndFailFromCountAndFailTheirOperations) {
  struct Case {
    fs::FaultKind kind;
    uint64_t at;
    std::vector<bool> ok;  // result of the five writes
  };
  const Case cases[] = {
      {fs::FaultKind::CountOnly, 0, {true, true, true, true, true}},
      {fs::FaultKind::FailOnce, 3, {true, true, false, true, true}},
      {fs::FaultKind::FailFrom, 3, {true, true, false, false, false}},
  };
  const std::string kNames[] = {"f0", "f1", "f2", "f3", "f4"};
  for (const Case& c : cases) {
    TempDir dir;
    uint64_t refused = 0;
    std::vector<bool> ok;
    {
      fs::FaultSeam seam(c.kind, c.at);
      for (int i = 0; i < 5; ++i) {
        auto f = fs::File::open(dir / kNames[i], fs::File::Mode::Create);
        if (!f && f.error().diskFailed()) ++refused;
      }
      EXPECT_EQ(seam.operations(), 5u);
      for (int i = 0; i < 5; ++i) ok.push_back(fs::fileExists(dir / kNames[i]));
      EXPECT_EQ(seam.faults(), refused);
    }
    EXPECT_EQ(ok, c.ok) << fs::faultKindName(c.kind);
  }
}

}  // namespace
}  // namespace tw::test
