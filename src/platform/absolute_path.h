#pragma once
// Folders named by the user, the environment or the registry, compared and shown in one form.
#include <filesystem>
#include <system_error>

namespace tw {

// folder made absolute against the working folder and lexically normalised ("a/./b/../c" is
// "a/c"); left relative when the working folder cannot be read.
inline std::filesystem::path absoluteNormal(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(folder, ec);
  return (ec ? folder : dir).lexically_normal();
}

}  // namespace tw
