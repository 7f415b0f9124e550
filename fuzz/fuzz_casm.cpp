// The module loader on any text, then the routine run with a small instruction limit and
// parameters of both kinds.
#include <string_view>

#include "archives/casm.h"
#include "fuzz_support.h"

using namespace tw;

TW_FUZZ_TARGET(casm) {
  CCAsm module;
  if (!module.loadFromText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz")) {
    TW_FUZZ_CHECK(!module.Loaded());
    return 0;
  }
  module.setInstructionLimit(20000);
  const int32_t count = module.ParamCount();
  for (int round = 0; round < 2; ++round) {
    std::vector<CCAsm::Param> params;
    for (int32_t k = 0; k < count && k < 6; ++k) {
      if ((k + round) % 2)
        params.emplace_back(std::string(size_t(k) * 7, char('a' + k)));
      else
        params.emplace_back(int32_t(k * 1000 + round));
    }
    const auto before = params;
    if (!module.Execute(params)) TW_FUZZ_CHECK(params == before);
  }
  if (count >= 0 && count <= 4) {
    std::vector<CCAsm::Param> wrong(size_t(count) + 1, int32_t(1));
    TW_FUZZ_CHECK(!module.Execute(wrong));
  }
  return 0;
}
