/*
 * Checks how a module text becomes emulated x86 code and how that code exchanges parameters with
 * its caller. The tests load a CCAsm from the program's resource, a file or a literal string, pass
 * a vector of variants to Execute and read the results from that same vector, since the routines
 * write through pointers. Loading has to come first and succeeds once per object, so the table
 * tests build a fresh CCAsm for each case. Where a false result alone would not say enough, the
 * tests also look for the expected line in the module's trace.
 */
#include "archives/casm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "archives/fat.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "support/fathash_reference.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using Params = std::vector<CCAsm::Param>;

// Both directives carry their content on their own line, so a test supplies just the parameter
// count and the hex digits: "1" and "C3" give .req 1 and .data C3 after a fixed .name, each line
// ended by CR LF.
std::string moduleText(const std::string& req, const std::string& code) {
  return ".name test\r\n.req " + req + "\r\n.data " + code + "\r\n";
}

// Compares whole lines, prefix included, anywhere in the trace. Order and repetition are not
// checked, but a reworded diagnostic makes the callers fail.
bool traceHas(const CCAsm& m, const std::string& text) {
  auto t = m.trace();
  return std::any_of(t.begin(), t.end(),
                     [&](const std::string& line) { return line == "CA::Debug - " + text; });
}

// --- The shipped module, run in the emulator ------------------------------------------------

class FathashModule : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can dereference module
  // without checking it.
  void SetUp() override {
    module = loadFatHashModule();
    ASSERT_NE(module, nullptr);
  }
  // A failed run is reported together with the name and then yields 0, so the caller's comparison
  // still runs without reading an empty optional.
  uint32_t hash(const std::string& utf8) {
    auto h = fatHash(*module, utf8);
    EXPECT_TRUE(h.has_value()) << utf8;
    return h.value_or(0);
  }
  std::unique_ptr<CCAsm> module;
};

TEST_F(FathashModule, LoadsFromTheProgramsOwnResource) {
  EXPECT_EQ(module->ModuleName(), "fathash");
  EXPECT_EQ(module->ParamCount(), 2);
  EXPECT_EQ(module->CodeText(),
            "908B542404B9622C0200568D1B8A026BC9210FBEF003CE4284C075F18B44240C89085EC3");
  // Two hex digits make one byte, so the 72 digits above give 36.
  EXPECT_EQ(module->code().size(), 36u);
  EXPECT_TRUE(findCaResource("fathash.ca").has_value());  // resource names ignore case
  EXPECT_EQ(findCaResource("FATHASH.CA")->size(), 156u);
  CCAsm none;
  EXPECT_FALSE(none.LoadFromRes("MISSING.CA"));
  EXPECT_FALSE(none.Loaded());
}

TEST_F(FathashModule, KnownValues) {
  // Starting from 4700322, the value of the empty name, each byte is added and the sum multiplied
  // by 33, modulo 2^32. For "abc": 4700419 * 33 = 155113827, plus 98 and times 33 wraps to
  // 823792229, plus 99 and times 33 wraps to 1415343048.
  EXPECT_EQ(hash("abc"), 1415343048u);
  EXPECT_EQ(hash(""), 4700322u);
  EXPECT_NE(hash("A"), hash("a"));
  EXPECT_NE(hash("data\\stad_1.rx2"), hash("data/stad_1.rx2"));
  // A second run on the same emulator gives the same answer.
  EXPECT_EQ(hash("abc"), 1415343048u);
}

TEST_F(FathashModule, HighBytesCountAsNegative) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string raw(1, static_cast<char>(b));
    // Bytes from 0x80 up enter the sum as signed values: 0x80 adds -128 and 0xFF adds -1. The cast
    // wraps the negative number into uint32_t, which gives the same result modulo 2^32 as a 32-bit
    // signed addition.
    uint32_t expected = (4700322u + static_cast<uint32_t>(b - 256)) * 33u;
    // The routine sees byte b only if the conversion to UTF-8 and back is lossless, so the loop
    // also covers that round trip for all 128 upper bytes.
    EXPECT_EQ(hash(cp1252ToUtf8(raw)), expected) << "byte " << b;
  }
  // "é" is 0xE9 in Windows-1252: 4700322 - 23, then the terminating zero.
  EXPECT_EQ(hash("\xC3\xA9"), 155109867u);
}

TEST_F(FathashModule, AgreesWithTheReferenceOnRandomNames) {
  std::mt19937 rng(20040);
  // Zero is left out of the byte range because text handed to a routine ends at its first zero.
  std::uniform_int_distribution<int> length(0, 80), byte(1, 255), ascii(0x20, 0x7E);
  for (int i = 0; i < 3000; ++i) {
    std::string raw;
    int n = length(rng);
    bool plain = i % 2 == 0;  // half look like file names, half use every byte value
    for (int k = 0; k < n; ++k) raw += static_cast<char>(plain ? ascii(rng) : byte(rng));
    ASSERT_EQ(hash(cp1252ToUtf8(raw)), test::referenceFathash(raw)) << "name #" << i;
  }
}

TEST_F(FathashModule, TextParameterComesBackUnchanged) {
  Params p{std::string("Stade de l'\xC3\x89toile \xE2\x82\xAC"), int32_t{7}};
  ASSERT_TRUE(module->Execute(p));
  EXPECT_EQ(std::get<std::string>(p[0]), "Stade de l'\xC3\x89toile \xE2\x82\xAC");
  // The variant holds int32_t, so a hash of 2^31 or more comes back negative until it is cast. The
  // initial 7 must have been overwritten.
  EXPECT_EQ(static_cast<uint32_t>(std::get<int32_t>(p[1])),
            test::referenceFathash(utf8ToCp1252("Stade de l'\xC3\x89toile \xE2\x82\xAC")));
}

// --- Module text format ---------------------------------------------------------------------

struct FormatCase {
  const char* what;
  std::string text;
  std::string name;
  int32_t params;
  std::string codeText;
};

TEST(CasmFormat, SectionsCommentsAndDirectives) {
  // Pieces of .name and .data are joined, while .req keeps its last value. Halves round to the
  // even neighbour, hence 2.5 to 2 but 3.5 to 4. In the blank-line case 9090 falls outside any
  // section, and the later .data appends 91 to 90C3, giving 90C391.
  const std::vector<FormatCase> cases = {
      {"directive with its argument", ".name x\r\n.req 2\r\n.data 90C3\r\n", "x", 2, "90C3"},
      {"directive then content lines", ".name\r\nx\r\n.req\r\n2\r\n.data\r\n90\r\nC3\r\n", "x", 2,
       "90C3"},
      {"comment inside .data", ".data\r\n90\r\n# a note\r\nC3\r\n", "", 0, "90C3"},
      {"blank line ends .data", ".data\r\n90C3\r\n\r\n9090\r\n.data 91\r\n", "", 0, "90C391"},
      {"two .name lines joined", ".name fat\r\n.name hash\r\n.data 90C3\r\n", "fathash", 0, "90C3"},
      {"content lines joined", ".name fat\r\n hash \r\n.data 90C3\r\n", "fathash", 0, "90C3"},
      {".req 3.5 rounds to 4", ".req 3.5\r\n.data 90C3\r\n", "", 4, "90C3"},
      {".req 2.5 rounds to 2", ".req 2.5\r\n.data 90C3\r\n", "", 2, "90C3"},
      {".req without a number", ".req two\r\n.data 90C3\r\n", "", 0, "90C3"},
      {".req last value wins", ".req 3\r\n1\r\n.data 90C3\r\n", "", 1, "90C3"},
      {"spaces around lines", "   .data   90C3  \r\n  \r\n", "", 0, "90C3"},
      {".skip makes a section without content", ".skip .data\r\n90C3\r\n", "", 0, "90C3"},
      {"unknown section ignored", ".code 9090\r\n9090\r\n.data 90C3\r\n", "", 0, "90C3"},
      {"content with no section ignored", "9090\r\n.data 90C3\r\n", "", 0, "90C3"},
      {"LF line ends", ".req 1\n.data 90\nC3\n", "", 1, "90C3"},
  };
  for (const auto& c : cases) {
    CCAsm m;
    ASSERT_TRUE(m.loadFromText(c.text, "test")) << c.what;
    EXPECT_EQ(m.ModuleName(), c.name) << c.what;
    EXPECT_EQ(m.ParamCount(), c.params) << c.what;
    EXPECT_EQ(m.CodeText(), c.codeText) << c.what;
    EXPECT_TRUE(m.Loaded()) << c.what;
  }
}

TEST(CasmFormat, Diagnostics) {
  CCAsm m;
  ASSERT_TRUE(m.loadFromText(".name x\r\n.code 9090\r\n", "mod.ca"));
  EXPECT_TRUE(traceHas(m, "LoadFromFile: loading mod.ca"));
  EXPECT_TRUE(traceHas(m, "LoadFromFile: unsupported section .code"));
  EXPECT_TRUE(traceHas(m, "LoadFromFile: no code in file!"));
  EXPECT_TRUE(traceHas(m, "LoadFromFile: loaded mod.ca"));
  EXPECT_EQ(m.code(), (Bytes{0x90, 0xC3}));  // the no-op routine stands in
  Params none;
  // Without a .req line the count is 0, so an empty vector matches and the no-op runs
  // successfully.
  EXPECT_TRUE(m.Execute(none));

  // The second load must be refused before it touches the object, which is why the name is still x
  // afterwards.
  EXPECT_FALSE(m.loadFromText(".data 90C3\r\n", "again"));
  EXPECT_TRUE(traceHas(m, "LoadFromFile: already initialized!"));
  EXPECT_EQ(m.ModuleName(), "x");
}

// Loading succeeds and keeps the declared count of 5, but the code is swapped for the no-op.
// Unlike a module with no code at all, Execute must then fail even with five arguments, so that a
// caller cannot mistake the no-op for a real run.
TEST(CasmFormat, MoreThanFourParametersDisablesTheCode) {
  CCAsm m;
  ASSERT_TRUE(m.loadFromText(moduleText("5", "CCCCC3"), "test"));
  EXPECT_TRUE(traceHas(m, "LoadFromFile: code requires more than 4 variables; disabling code"));
  EXPECT_EQ(m.ParamCount(), 5);
  EXPECT_EQ(m.code(), (Bytes{0x90, 0xC3}));
  Params five(5, int32_t{1});
  EXPECT_FALSE(m.Execute(five));
}

TEST(CasmFormat, CodeThatIsNotHexadecimalIsRefused) {
  // An odd number of digits, a letter beyond F, and a space between digits. A refused load must
  // leave the object empty, so the same CCAsm can still take a valid text.
  for (const char* code : {"90C", "90G3", "90 C3"}) {
    CCAsm m;
    EXPECT_FALSE(m.loadFromText(moduleText("0", code), "test")) << code;
    EXPECT_FALSE(m.Loaded()) << code;
    EXPECT_TRUE(m.loadFromText(moduleText("0", "90C3"), "test")) << code;  // still free to load
  }
}

TEST(CasmFormat, LoadFromFileReadsTheSameAsTheResource) {
  test::TempDir dir;
  auto res = findCaResource("FATHASH.CA");
  ASSERT_TRUE(res);
  // Writing the resource bytes unchanged gives both loaders the same input, so the known hash of
  // "abc" must come out of the file too.
  ASSERT_TRUE(fs::writeFileAtomic(dir / "FATHASH.CA", *res));
  CCAsm fromFile;
  ASSERT_TRUE(fromFile.LoadFromFile(dir / "FATHASH.CA"));
  EXPECT_EQ(fatHash(fromFile, "abc"), 1415343048u);
  CCAsm missing;
  EXPECT_FALSE(missing.LoadFromFile(dir / "nothing.ca"));
  EXPECT_FALSE(missing.Loaded());
}

// --- Execute: parameters and calling convention ---------------------------------------------

// mov eax,[esp+4+4k]; inc dword [eax]  for k = 0..3
const std::string kIncAll =
    "8B442404FF00"
    "8B442408FF00"
    "8B44240CFF00"
    "8B442410FF00";

TEST(CasmExecute, RoutinesThatKeepOrRemoveTheirArgumentsBothWork) {
  // C3 leaves the arguments on the stack; C21000 also removes 0x10 = 16 bytes, which is four
  // arguments of 4 bytes. Execute has to accept either final stack pointer.
  for (const char* ret : {"C3", "C21000"}) {
    CCAsm m;
    ASSERT_TRUE(m.loadFromText(moduleText("4", kIncAll + ret), "test"));
    // The second run starts from the results of the first, so each value grows by 2: -1 passes
    // through 0 to 1, and INT32_MAX wraps to INT32_MIN and then INT32_MIN + 1.
    Params p{int32_t{1}, int32_t{-1}, int32_t{INT32_MAX}, int32_t{41}};
    ASSERT_TRUE(m.Execute(p)) << ret;
    ASSERT_TRUE(m.Execute(p)) << ret;
    EXPECT_EQ(p, (Params{int32_t{3}, int32_t{1}, int32_t{INT32_MIN + 1}, int32_t{43}})) << ret;
  }
}

TEST(CasmExecute, TextComesBackCutAtTheFirstZero) {
  CCAsm m;
  // mov eax,[esp+4]; mov byte [eax+2],0; mov byte [eax],'X'; ret
  ASSERT_TRUE(m.loadFromText(moduleText("1", "8B442404C6400200C60058C3"), "test"));
  // The writes turn "abcdef" into X, b, 0, d, e, f, and reading stops at the zero.
  Params p{std::string("abcdef")};
  ASSERT_TRUE(m.Execute(p));
  EXPECT_EQ(std::get<std::string>(p[0]), "Xb");
  // The explicit length of 5 keeps the embedded zero in the string; the bare literal would
  // construct just "ab".
  Params nul{std::string("ab\0cd", 5)};
  ASSERT_TRUE(m.Execute(nul));
  EXPECT_EQ(std::get<std::string>(nul[0]), "Xb");
}

TEST(CasmExecute, RefusalsLeaveParamsUnchanged) {
  CCAsm m;
  Params p{std::string("abc"), int32_t{5}};
  EXPECT_FALSE(m.Execute(p));
  EXPECT_TRUE(traceHas(m, "Execute: not initialized"));

  ASSERT_TRUE(m.LoadFromRes("FATHASH.CA"));
  Params fewer{std::string("abc")};
  EXPECT_FALSE(m.Execute(fewer));
  EXPECT_TRUE(traceHas(m, "Execute: method takes 2 parameters, not 1!"));
  EXPECT_EQ(fewer, Params{std::string("abc")});
  Params more{std::string("abc"), int32_t{5}, int32_t{6}};
  EXPECT_FALSE(m.Execute(more));
  EXPECT_TRUE(traceHas(m, "Execute: method takes 2 parameters, not 3!"));
  EXPECT_EQ(more, (Params{std::string("abc"), int32_t{5}, int32_t{6}}));

  // The count is right this time, so the type check is what refuses. Messages number parameters
  // from 1, so index 1 is reported as parameter 2.
  Params unsupported{std::string("abc"), std::monostate{}};
  EXPECT_FALSE(m.Execute(unsupported));
  EXPECT_TRUE(traceHas(m, "Execute: unsupported data type for parameter 2"));
  EXPECT_EQ(unsupported, (Params{std::string("abc"), std::monostate{}}));
}

struct BadRoutine {
  const char* what;
  const char* req;
  const char* code;
};

TEST(CasmExecute, RoutinesThatMisbehaveFailWithoutHarm) {
  // The argument points to an empty text, a single zero byte, so offset 1 is already past its end.
  // The self-writing routine stores to 0x00400000, where its code begins. The last one pops its
  // return address, so ret jumps to the argument pointer instead.
  const std::vector<BadRoutine> cases = {
      {"endless loop", "1", "EBFE"},
      {"reads memory it was not given", "1", "A178563412C3"},
      {"reads past the end of its text", "1", "8B4424048A4001C3"},
      {"reads through an argument beyond the count", "1", "8B4424088B00C3"},
      {"writes into its own code", "1", "C7050000400000000000C3"},
      {"runs the stack over", "1", "50EBFD"},
      {"software interrupt", "1", "CCC3"},
      {"halts", "1", "F4C3"},
      {"invalid instruction", "1", "0F0BC3"},
      {"jumps somewhere unmapped", "1", "B800000001FFE0"},
      {"returns elsewhere", "1", "58C3"},
  };
  for (const auto& c : cases) {
    CCAsm m;
    // EBFE jumps to itself, so without a limit on instructions that case would not end.
    m.setInstructionLimit(100'000);
    // Loading checks the hex digits and not the instructions, so these routines fail only when
    // run.
    ASSERT_TRUE(m.loadFromText(moduleText(c.req, c.code), "test")) << c.what;
    Params p{std::string("")};
    EXPECT_FALSE(m.Execute(p)) << c.what;
    EXPECT_EQ(p, Params{std::string("")}) << c.what;
    EXPECT_FALSE(m.Execute(p)) << c.what << " (second call)";
  }
}

TEST(CasmExecute, InstructionsTheInterpreterDoesNotRunAreRefused) {
  CCAsm m;
  m.setInstructionLimit(100'000);
  // cpuid: the answer would depend on the machine, so no engine of ours runs it.
  ASSERT_TRUE(m.loadFromText(moduleText("1", "0FA2C3"), "test"));
  Params p{int32_t{5}};
  EXPECT_FALSE(m.Execute(p));
  // A plain false would look the same for a fault or an exhausted limit; the stop reason tells
  // them apart.
  EXPECT_EQ(m.lastStop(), X86Stop::Unsupported);
  EXPECT_EQ(p, Params{int32_t{5}});
  auto t = m.trace();
  EXPECT_NE(t.back().find("unsupported instruction at 0x00400000"), std::string::npos) << t.back();
}

TEST(CasmExecute, CallsDoNotSeeEachOthersLeftovers) {
  CCAsm m;
  // mov eax,[esp+4]; mov ecx,[esp-4]; mov [eax],ecx; push 0x1234; pop edx; ret
  // ([esp-4] is below the stack pointer: what a previous call pushed there must be gone.)
  ASSERT_TRUE(m.loadFromText(moduleText("1",
                                        "8B4424048B4C24FC89086834120000"
                                        "5AC3"),
                             "test"));
  // The push in the first run lands in the very slot that the next run reads as [esp-4]. If the
  // stack were kept between calls, the second result would be 0x1234 = 4660 instead of 0.
  Params p{int32_t{0}};
  ASSERT_TRUE(m.Execute(p));
  EXPECT_EQ(std::get<int32_t>(p[0]), 0);
  ASSERT_TRUE(m.Execute(p));
  EXPECT_EQ(std::get<int32_t>(p[0]), 0);
}

}  // namespace
}  // namespace tw
