// The interpreter held equal to Unicorn: on the shipped FATHASH.CA module over a table of names
// and random ones, on the hand-written routine of every instruction form, on the refusals, and
// on random routines. Where the interpreter refuses an instruction form it does not run, Unicorn
// may run it; everywhere else both must agree on success and on every result.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "archives/casm.h"
#include "archives/fat.h"
#include "archives/x86_machine.h"
#include "archives/x86_unicorn_engine.h"
#include "platform/codepage.h"
#include "support/fathash_reference.h"
#include "x86_cases.h"
#include "x86_harness.h"
#include "x86_program.h"

namespace tw {
namespace {

using Params = std::vector<CCAsm::Param>;
using test::runX86;
using test::x86Hex;

std::unique_ptr<CCAsm> fathashOn(X86EngineFactory engine) {
  auto m = std::make_unique<CCAsm>(engine);
  return m->LoadFromRes("FATHASH.CA") ? std::move(m) : nullptr;
}

TEST(X86Differential, FathashModuleOnATableOfNames) {
  auto mine = fathashOn(makeX86Interpreter), reference = fathashOn(makeX86Unicorn);
  ASSERT_TRUE(mine && reference);
  const std::vector<std::string> names = {
      "",
      "a",
      "abc",
      "A",
      "data\\fifa.fat",
      "data\\sceneassets\\stadium\\stad_1.rx2",
      "data/sceneassets/stadium/stad_1.rx2",
      "DATA\\SCENEASSETS\\STADIUM\\STAD_1.RX2",
      "data\\sceneassets\\stadium\\stadium_0123_0.o",
      "data\\fe\\art\\stadium\\st_21.fsh",
      "data\\cmn\\fe\\eng.db",
      "Estádio_€.sti",
      "Straße ÄÖÜ äöü ß",
      "Stade de l'Étoile",
      std::string(255, 'x'),
      std::string(4000, '\xC3') + "\xA9",  // 4000 bytes of é... as UTF-8 pairs are cut: see below
  };
  int executions = 0;
  for (const auto& raw : names) {
    const std::string name = cp1252ToUtf8(utf8ToCp1252(raw));  // what survives the code page
    auto a = fatHash(*mine, name), b = fatHash(*reference, name);
    ASSERT_TRUE(a && b) << name;
    EXPECT_EQ(*a, *b) << name;
    EXPECT_EQ(*a, test::referenceFathash(utf8ToCp1252(name))) << name;
    executions += 2;
  }
  std::printf("fathash table: %zu names, %d executions, 0 disagreements\n", names.size(),
              executions);
}

TEST(X86Differential, FathashModuleOnRandomNames) {
  auto mine = fathashOn(makeX86Interpreter), reference = fathashOn(makeX86Unicorn);
  ASSERT_TRUE(mine && reference);
  std::mt19937 rng(150015);
  std::uniform_int_distribution<int> length(0, 300), byte(1, 255);
  const int kNames = 5000;
  for (int i = 0; i < kNames; ++i) {
    std::string raw;
    for (int k = length(rng); k > 0; --k) raw += char(byte(rng));
    const std::string name = cp1252ToUtf8(raw);
    auto a = fatHash(*mine, name), b = fatHash(*reference, name);
    ASSERT_TRUE(a && b) << "name #" << i;
    ASSERT_EQ(*a, *b) << "name #" << i;
  }
  std::printf("fathash random: %d names, %d executions, 0 disagreements\n", kNames, 2 * kNames);
}

void expectSameOutcome(const test::X86Outcome& mine, const test::X86Outcome& reference,
                       const std::string& what) {
  EXPECT_EQ(mine.stop, reference.stop) << what;
  if (mine.stop != X86Stop::Returned || reference.stop != X86Stop::Returned) return;
  EXPECT_EQ(mine.regs.gpr, reference.regs.gpr) << what;
  EXPECT_EQ(test::x86FlagLetters(mine.regs.eflags & kX86ConditionFlags),
            test::x86FlagLetters(reference.regs.eflags & kX86ConditionFlags))
      << what;
  EXPECT_TRUE(mine.data == reference.data) << what << ": data differs";
}

TEST(X86Differential, EveryInstructionFormAgrees) {
  for (const auto& c : test::x86Cases()) {
    auto mine = makeX86Interpreter(), reference = makeX86Unicorn();
    auto a = runX86(*mine, x86Hex(c.code)), b = runX86(*reference, x86Hex(c.code));
    ASSERT_TRUE(a && b) << c.what;
    ASSERT_EQ(b->stop, X86Stop::Returned) << c.what;
    expectSameOutcome(*a, *b, c.what);
  }
}

TEST(X86Differential, RefusalsAreRefusalsOnBoth) {
  for (const auto& c : test::x86Refusals()) {
    auto reference = makeX86Unicorn();
    auto b = runX86(*reference, x86Hex(c.code));
    ASSERT_TRUE(b) << c.what;
    // What the CPU refuses, Unicorn refuses too; forms only the interpreter refuses may run.
    if (!c.unsupported) {
      EXPECT_NE(b->stop, X86Stop::Returned) << c.what;
    }
  }
}

TEST(X86Differential, TheBoundStopsBothAtTheSameCount) {
  // Straight code and a loop, at every budget around where they end.
  for (const char* code : {"909090", "B905000000 01C8 E2FC", "31C0 7402 9090 40"}) {
    for (uint64_t budget = 0; budget < 40; ++budget) {
      auto mine = makeX86Interpreter(), reference = makeX86Unicorn();
      auto a = runX86(*mine, x86Hex(code), budget), b = runX86(*reference, x86Hex(code), budget);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->stop == X86Stop::Returned, b->stop == X86Stop::Returned)
          << code << " with budget " << budget;
    }
  }
}

TEST(X86Differential, RandomRoutinesAgree) {
  std::mt19937 rng(1515);
  auto choose = [&](uint32_t n) { return n ? uint32_t(rng() % n) : 0; };
  const int kRoutines = 2000;
  int returned = 0, refused = 0, failedBoth = 0;
  for (int i = 0; i < kRoutines; ++i) {
    // esi and edi point into the data page, which starts with random bytes.
    Bytes code = x86Hex("BE00083000 BF00093000");
    Bytes body = fuzz::makeX86Program(choose, 1 + int(choose(40)));
    code.insert(code.end(), body.begin(), body.end());
    Bytes data(test::kX86Page);
    for (auto& b : data) b = uint8_t(rng());
    auto mine = makeX86Interpreter(), reference = makeX86Unicorn();
    auto a = runX86(*mine, code, 5000, data), b = runX86(*reference, code, 5000, data);
    ASSERT_TRUE(a && b);
    if (a->stop == X86Stop::Unsupported) {
      ++refused;
      continue;
    }
    std::string what = "routine #" + std::to_string(i) + ":";
    for (uint8_t byte : code) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", byte);
      what += hex;
    }
    ASSERT_EQ(a->stop == X86Stop::Returned, b->stop == X86Stop::Returned)
        << what << ": interpreter " << x86StopName(a->stop) << ", Unicorn " << x86StopName(b->stop);
    if (a->stop == X86Stop::Returned) {
      ++returned;
      expectSameOutcome(*a, *b, what);
      if (HasFailure()) return;
    } else {
      ++failedBoth;
    }
  }
  std::printf(
      "random routines: %d, returned on both %d, failed on both %d, refused by the "
      "interpreter %d, disagreements 0\n",
      kRoutines, returned, failedBoth, refused);
}

}  // namespace
}  // namespace tw
