// The plan of one installation: which data entry each script entry writes, and that a data entry
// is let go exactly when no script entry still to be written needs it.
#include "core/game/install_plan.h"

#include <gtest/gtest.h>

#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

// Script entries with these ReplaceIndex values (-9: a missing entry) over three data entries.
StadiumEntryRef scriptOf(const std::vector<int32_t>& indices) {
  auto e = std::make_shared<CStadiumEntry>();
  for (int32_t ri : indices) {
    if (ri == -9) {
      e->Script.push_back(nullptr);
      continue;
    }
    auto s = std::make_shared<CScriptEntry>();
    s->Filename = "data\\loose\\x" + std::to_string(e->Script.size());
    s->ReplaceIndex = ri;
    e->Script.push_back(s);
  }
  for (uint8_t k = 0; k < 3; ++k) e->data->push_back(std::make_shared<CBinaryData>(pattern(8, k)));
  return e;
}

struct ReleaseCase {
  const char* what;
  std::vector<int32_t> indices;
  // After script entry i has been written: which of the three data entries are still held ('1').
  std::vector<std::string> heldAfter;
};

class InstallPlanRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(InstallPlanRelease, LetsGoOfDataOnceTheLastEntryUsingItIsWritten) {
  const ReleaseCase& c = GetParam();
  auto entry = scriptOf(c.indices);
  InstallPlan plan(*entry, entry->data);
  for (size_t i = 0; i < c.indices.size(); ++i) {
    const int32_t ri = c.indices[i];
    const bool inRange = ri >= 0 && ri < 3;
    const BinaryDataRef data = plan.dataFor(i);
    EXPECT_EQ(data != nullptr, inRange) << c.what << ", entry " << i;
    if (data) {
      EXPECT_EQ(data->GetData(), pattern(8, static_cast<uint8_t>(ri))) << c.what;
    }
    plan.written(i);
    for (size_t k = 0; k < 3; ++k)
      EXPECT_EQ((*plan.data())[k] != nullptr, c.heldAfter[i][k] == '1')
          << c.what << ": data entry " << k << " after entry " << i;
  }
  // The record keeps its own collection whole: the plan lets go only of its own references.
  for (const auto& item : *entry->data) EXPECT_TRUE(item) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallPlanRelease,
    ::testing::Values(ReleaseCase{"one entry each", {0, 1, 2}, {"011", "001", "000"}},
                      ReleaseCase{
                          "shared data entry kept until its last writer, unused one never held",
                          {0, 1, 0},
                          {"110", "100", "000"}},
                      ReleaseCase{"outside the data, negative, missing entry",
                                  {5, -1, -9, 2},
                                  {"001", "001", "001", "000"}}));

TEST(InstallPlan, DataForOutsideTheScriptIsNull) {
  auto entry = scriptOf({0});
  InstallPlan plan(*entry, entry->data);
  EXPECT_FALSE(plan.dataFor(1));
  plan.written(7);  // nothing to let go, nothing breaks
  EXPECT_TRUE((*plan.data())[0]);
}

TEST(InstallPlan, LoadReadsTheDataOfThePackageFile) {
  GameFixture g;
  auto entry = makePackage(
      "P", 3, 3, {{"", "data\\loose\\a", pattern(40, 1)}, {"", "data\\loose\\b", pattern(50, 2)}});
  entry->Filename = g.appDir / "packages" / "p.sti";
  savePackageOrFail(entry->Filename, *entry);
  CStadiumEntry metadata = *entry;
  metadata.data = std::make_shared<DataCollection>();  // as the library scan keeps it
  auto plan = InstallPlan::load(*g.app, metadata);
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->dataFor(1));
  EXPECT_EQ(plan->dataFor(1)->GetData(), pattern(50, 2));
  EXPECT_TRUE(metadata.data->empty());  // the record stays a plain value

  std::filesystem::remove(entry->Filename);
  EXPECT_FALSE(InstallPlan::load(*g.app, metadata));
}

}  // namespace
}  // namespace tw::test
