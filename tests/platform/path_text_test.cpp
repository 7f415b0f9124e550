#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

TEST(PathText, RoundTripsNonAsciiNames) {
  const std::string names[] = {"Estádio_€.sti", "Straße", "données\\cmn", "日本"};
  for (const std::string& name : names) EXPECT_EQ(utf8FromPath(pathFromUtf8(name)), name) << name;
#ifdef _WIN32
  // Decoded as UTF-8, not in the ANSI code page: 13 UTF-16 units, not one per byte.
  EXPECT_EQ(pathFromUtf8("Estádio_€.sti").native().size(), 13u);
#endif
}

// Names from a package need not be UTF-8; converting them must not throw (on Windows the bytes
// that are no UTF-8 become U+FFFD, on POSIX they stay as they are).
TEST(PathText, TextThatIsNoUtf8StillMakesAPath) {
  const std::string bad[] = {"\xe3\xe3\xe3", "caf\xe9", "\xff", std::string(300, '\xe3')};
  for (const std::string& text : bad) {
    std::filesystem::path path;
    EXPECT_NO_THROW(path = pathFromUtf8(text));
    EXPECT_FALSE(path.empty());
    EXPECT_NO_THROW((void)utf8FromPath(path));
  }
}

}  // namespace
}  // namespace tw
