/*
 * Checks that a temporary file is named tw__, the seconds since midnight as eight hex digits, and
 * .tmp, in a folder taken from the environment. Fixed times go to tempFileNameAt; the folder test
 * changes a process-wide variable and restores it.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include "support/environment.h"

namespace tw {
namespace {

// 45296 is 12 * 3600 + 34 * 60 + 56, or B0F0 in hex.
TEST(TempFileName, NamedFromTheTimeOfDay) {
  struct Case {
    double seconds;
    const char* name;
  } cases[] = {
      {0.0, "tw__00000000.tmp"},     {45296.0, "tw__0000B0F0.tmp"},  // 12:34:56
      {86399.7, "tw__00015180.tmp"},                                 // 23:59:59.7 rounds to 86400
      {0.5, "tw__00000000.tmp"},                                     // halves go to even
      {1.5, "tw__00000002.tmp"},     {2.5, "tw__00000002.tmp"},     {59.4, "tw__0000003B.tmp"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tempFileNameAt("/t", c.seconds), std::filesystem::path("/t") / c.name) << c.seconds;
}

TEST(TempFileName, FolderFromTheEnvironment) {
#ifdef _WIN32
  const char* variable = "TMP";  // the first one GetTempPathW looks at
  const std::filesystem::path folder = "C:\\my\\temp";
#else
  const char* variable = "TEMP";
  const std::filesystem::path folder = "/my/temp";
#endif
  const char* old = std::getenv(variable);
  std::string saved = old ? old : "";
  test::setEnv(variable, folder.string().c_str());
  EXPECT_EQ(TempFileName().parent_path(), folder);
  // Just the prefix is compared, as the digits depend on the clock.
  EXPECT_EQ(TempFileName().filename().string().substr(0, 4), "tw__");
  test::unsetEnv(variable);
  EXPECT_FALSE(tempFolder().empty());
  EXPECT_NE(tempFolder(), std::filesystem::path("/"));
  // If it was unset before, unsetEnv has already restored that.
  if (old) test::setEnv(variable, saved.c_str());
}

}  // namespace
}  // namespace tw
