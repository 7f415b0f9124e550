#pragma once
// Sizes as the command-line program prints them: for people ("114.9 KiB", "68.9 GiB"; below
// one KiB the bytes themselves), or exact ("117616 bytes") where --bytes asks for it.
#include <cstdint>
#include <string>

namespace tw::cli {

std::string readableSize(uint64_t bytes);
std::string exactSize(uint64_t bytes);

}  // namespace tw::cli
