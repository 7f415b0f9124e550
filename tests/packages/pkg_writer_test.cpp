#include "packages/pkg_writer.h"

#include <gtest/gtest.h>

#include "package_fixtures.h"
#include "packages/pkg_reader.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::TempDir;

// The game's own database records of a base package made from the game: written in a chunk of
// their own, read back as they were, and passed over where the record is read without them.
TEST(PackageWriter, GameDatabaseRecordsRoundTrip) {
  TempDir dir;
  CStadiumEntry record = test::sampleRecord();
  record.UniqueD1 = 0;
  auto records = std::make_shared<GameDatabaseRecords>();
  records->names.push_back({"eng", 7, Bytes{'E', 's', 't', 'a', 'd', 'i', 'o', 0}});
  records->names.push_back({"jpn", 3, Bytes{0xE5, 0x9F, 0xBA, 0}});
  records->properties = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  record.gameRecords = records;
  const fs::Path path = dir / "base.sti";
  ASSERT_TRUE(savePackage(path, record, false));
  CPkgReader reader(nullptr, {});
  ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
  const auto& read = reader.StadiumEntry->gameRecords;
  ASSERT_TRUE(read);
  ASSERT_EQ(read->names.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->names[i].code, records->names[i].code);
    EXPECT_EQ(read->names[i].textLength, records->names[i].textLength);
    EXPECT_EQ(read->names[i].body, records->names[i].body);
  }
  EXPECT_EQ(read->properties, records->properties);
  EXPECT_EQ(reader.StadiumEntry->Name, record.Name);
  EXPECT_TRUE(reader.loadWhole(path).ok());

  // A name record whose body is not its length rounded up is not one this program wrote.
  records->names[0].body.push_back(0);
  ASSERT_TRUE(savePackage(path, record, false));
  EXPECT_FALSE(CPkgReader(nullptr, {}).Load(path, PackageRead::Metadata));
}

}  // namespace
}  // namespace tw
