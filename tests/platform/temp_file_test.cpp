#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/environment.h"

namespace tw {
namespace {

TEST(TempFolder, FromTheEnvironment) {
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
  // Windows gives the folder with a backslash at its end.
  EXPECT_EQ((tempFolder() / "x").parent_path(), folder);
  test::unsetEnv(variable);
  EXPECT_FALSE(tempFolder().empty());
  EXPECT_NE(tempFolder(), std::filesystem::path("/"));
  if (old) test::setEnv(variable, saved.c_str());
}

}  // namespace
}  // namespace tw
