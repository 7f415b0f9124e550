#pragma once
// Unicorn as an X86Engine: the reference the interpreter is checked against in tests, fuzz
// targets and benchmarks on Linux (library tw_x86_unicorn, built with TW_WITH_UNICORN). The
// program itself never uses it; see casm.cpp for why.
#include "archives/x86_engine.h"

namespace tw {

std::unique_ptr<X86Engine> makeX86Unicorn();

}  // namespace tw
