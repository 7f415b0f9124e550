/*
 * Checks how CLocale reads language files and looks up texts, how GetMsg fills placeholders, and
 * whether the shipped translations agree with English. The loader tests write small files into a
 * temporary folder, load them, and compare both the stored texts and the messages recorded by the
 * host. The shipped-file tests run the same loader over the real locale folder and gather
 * differences from English through languageFileProblems, which the last test in turn feeds with
 * broken files. Lookups move a search position inside CLocale, so the order of GetStr calls
 * matters where a key is repeated.
 */
#include "locale/locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/program/file_messages.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tw {
namespace {

using test::RecordingHost;
using test::TempDir;

// Writes text as it stands (the tests choose their own line ends and bytes).
std::filesystem::path writeText(const TempDir& dir, const std::string& name,
                                const std::string& text) {
  // Binary mode keeps a lone LF or a CR LF from being changed on Windows. The unnamed stream
  // closes at the end of its statement, so the file is complete on disk before the path goes back
  // to the caller.
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Joins lines with CR LF, as the language files are stored.
std::string crlf(std::initializer_list<std::string> lines) {
  // The last line gets its CR LF too, so tests that need an unterminated last line or a bare LF
  // pass a raw string to writeText instead.
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Loads file into locale and shows its problems on host the way start-up does.
bool loadShown(CLocale& locale, const std::filesystem::path& file, RecordingHost& host) {
  // The result goes to the host even when the load succeeds, because entries outside a segment are
  // skipped and reported without failing the load.
  const LocaleLoad loaded = locale.LoadFile(file);
  showLanguageFileProblems(host, file, loaded);
  return bool(loaded);
}

// Keeps the outcome of one load together. The recorded messages and the entry count build up from
// there, so a test takes a fresh object for each load it wants to judge alone.
struct Loaded {
  CLocale locale;
  RecordingHost host;
  bool ok = false;
};

// Each call writes the same name, so a second load in one folder replaces the first file. Tests
// that need the path for an expected message call writeText and loadShown themselves.
void load(Loaded& l, const TempDir& dir, const std::string& text) {
  l.ok = loadShown(l.locale, writeText(dir, "lang.txt", text), l.host);
}

TEST(LocaleFile, DirectivesAndEntriesAreSplitTrimmedAndUpperCased) {
  TempDir dir;
  Loaded l;
  // Keys and values part at the first equals sign, so "Main_Caption = A = B" gives the value "A =
  // B". Directive names and keys match in any letter case, and the blanks around either side are
  // dropped while inner blanks stay.
  load(
      l, dir,
      crlf({"; comment", "", "  @LangName = Deutsch  ", "@langauthor=Someone = Else",
            "@ReqVer = 26abc", "@maxentries = 10", "@Begin", "Main_Caption = A = B", "  key_only  ",
            "\t;tabbed = x", "\t@tabbed", "spaced =   value with  inner  spaces   ", "@eNd"}));
  ASSERT_TRUE(l.ok);
  EXPECT_TRUE(l.host.messages.empty());
  EXPECT_EQ(l.locale.Name(), "Deutsch");
  EXPECT_EQ(l.locale.Author(), "Someone = Else");
  EXPECT_EQ(l.locale.req(), 26);
  EXPECT_EQ(l.locale.Capacity(), 10);
  // The five are Main_Caption, key_only, the two lines that start with a tab, and spaced; the
  // comment, the blank line and the directives add nothing to the count.
  EXPECT_EQ(l.locale.entryCount(), 5);
  EXPECT_EQ(l.locale.GetStr("main_caption"), "A = B");
  // A line without an equals sign is still an entry, with an empty text. That differs from a key
  // that is not there at all, which gives kUndefinedText.
  EXPECT_EQ(l.locale.GetStr("KEY_ONLY"), "");
  // A tab is not trimmed, so these lines are entries whose keys begin with the tab.
  EXPECT_EQ(l.locale.GetStr("\t;TABBED"), "x");
  EXPECT_EQ(l.locale.GetStr("\t@TABBED"), "");
  EXPECT_EQ(l.locale.GetStr("Spaced"), "value with  inner  spaces");
  EXPECT_EQ(l.locale.GetStr("missing"), kUndefinedText);
}

TEST(LocaleFile, ReqVerTakesTheLeadingNumber) {
  // A fraction rounds to the nearest whole number and a half goes to the even one: 25.5 gives 26,
  // and 26.5 gives 26 too, where rounding halves up would give 27. Text without a leading number
  // gives 0, and a number too large for an int stops at the largest int.
  const std::pair<std::string, int> cases[] = {
      {"32", 32},   {"26abc", 26},
      {"abc", 0},   {"", 0},
      {"25.5", 26}, {"26.5", 26},
      {"-3", -3},   {"99999999999999999999", std::numeric_limits<int>::max()}};
  TempDir dir;
  for (const auto& [value, expected] : cases) {
    // A new object for each value, so a number left over from the case before cannot pass for the
    // result of this one.
    CLocale locale;
    ASSERT_TRUE(locale.LoadProperties(writeText(dir, "p.txt", crlf({"@REQVER = " + value}))));
    EXPECT_EQ(locale.req(), expected) << value;
  }
}

TEST(LocaleFile, LinesEndingInLoneLfOrNoneAreRead) {
  TempDir dir;
  Loaded l;
  // Mixes the line ends within one file: LF, then CR LF after A, then none after C. The value of A
  // must come back without a trailing CR, and C must not be lost for want of a line end.
  load(l, dir, "@MAXENTRIES=3\n@BEGIN\nA=1\r\nB=2\nC=3");
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.locale.GetStr("A"), "1");
  EXPECT_EQ(l.locale.GetStr("B"), "2");
  EXPECT_EQ(l.locale.GetStr("C"), "3");
}

TEST(LocaleFile, TextIsConvertedFromWindows1252) {
  TempDir dir;
  Loaded l;
  // The literal is split after \xE7 because a hex escape takes in as many hex digits as follow,
  // and the "a" of "ais" is one. Byte 0x80 is the euro sign in Windows-1252 but a control
  // character in Latin-1, so it tells the two conversions apart.
  load(l, dir,
       "@LANGNAME = Fran\xE7"
       "ais\r\n@MAXENTRIES=1\r\n@BEGIN\r\nX = l\xE4uft \x80\r\n");
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.locale.Name(), "Fran\u00e7ais");
  EXPECT_EQ(l.locale.GetStr("x"), "l\u00e4uft \u20ac");
}

TEST(LocaleFile, EmptyFileLoadsWithNoEntries) {
  TempDir dir;
  Loaded l;
  // Neither @MAXENTRIES nor @BEGIN is required for a load to succeed; lookups then simply find
  // nothing.
  load(l, dir, "");
  EXPECT_TRUE(l.ok);
  EXPECT_EQ(l.locale.GetStr("ANY"), kUndefinedText);
}

// The line-error text: path, line number, the trimmed line, then the message.
std::string lineError(const std::filesystem::path& path, int line, const std::string& text,
                      const std::string& msg) {
  // With an empty msg the text ends right after the blank line, as in the capacity cases, where
  // the loader gives no further explanation.
  return "Error in language file: " + path.string() + "\r\nLine " + std::to_string(line) + " --> " +
         text + "\r\n\r\n" + msg;
}

TEST(LocaleFile, FailuresReportTheLineAndStopWhereTheyMust) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    int line;
    std::string shownLine;
    std::string message;
  };
  const Case cases[] = {
      {"unknown directive", crlf({"; c", "", "@Begin", "@colour = red", "A = 1"}), false, 4,
       "@colour = red", "Unknown property: COLOUR"},
      {"entry before MAXENTRIES", crlf({"@BEGIN", "", "  First = 1  "}), false, 3, "First = 1", ""},
      {"capacity too small", crlf({"@MAXENTRIES = 2", "@BEGIN", "A=1", "B=2", "C=3"}), false, 5,
       "C=3", ""},
      {"entry outside a segment is skipped",
       crlf({"@MAXENTRIES = 2", "Loose = x", "@BEGIN", "A=1", "@END", "B=2"}), true, 2, "Loose = x",
       "Element outside of @Begin/@End segment."},
      {"line numbers count LF-only lines", "@MAXENTRIES=1\n\n;c\n@BEGIN\nA=1\nB=2\n", false, 6,
       "B=2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Loaded l;
    // The path is kept here because the expected message names the file.
    const auto path = writeText(dir, "lang.txt", c.text);
    l.ok = loadShown(l.locale, path, l.host);
    EXPECT_EQ(l.ok, c.ok);
    // The outside-segment case reports twice (lines 2 and 6); the first report is checked.
    ASSERT_FALSE(l.host.messages.empty());
    const auto& m = l.host.messages.front();
    EXPECT_EQ(m.icon, Icon::Stop);
    EXPECT_EQ(m.buttons, Buttons::Ok);
    EXPECT_EQ(m.title, "Turfwright");
    EXPECT_EQ(m.text, lineError(path, c.line, c.shownLine, c.message));
  }
}

TEST(LocaleFile, EntriesOutsideSegmentsAreEachReportedAndSkipped) {
  TempDir dir;
  Loaded l;
  // A segment may be closed and opened again, and entries of both segments are kept. In1 and In2
  // make up the count of 2, while Out1 and Out2 take no slot.
  load(l, dir,
       crlf({"@MAXENTRIES = 5", "Out1 = a", "@BEGIN", "In1 = b", "@END", "Out2 = c", "@begin",
             "In2 = d"}));
  ASSERT_TRUE(l.ok);  // a segment left open at the end is accepted
  ASSERT_EQ(l.host.messages.size(), 2u);
  EXPECT_NE(l.host.messages[0].text.find("Line 2 --> Out1 = a"), std::string::npos);
  EXPECT_NE(l.host.messages[1].text.find("Line 6 --> Out2 = c"), std::string::npos);
  EXPECT_EQ(l.locale.entryCount(), 2);
  EXPECT_EQ(l.locale.GetStr("OUT1"), kUndefinedText);
  EXPECT_EQ(l.locale.GetStr("IN2"), "d");
}

TEST(LocaleFile, LateMaxEntriesEmptiesTheTablesButKeepsTheCount) {
  TempDir dir;
  Loaded l;
  // A and B fill slots 0 and 1, so the count is 2 when the second @MAXENTRIES empties the tables.
  // The count is not set back, so C is stored at slot 2 and raises it to 3, which equals the
  // capacity, and D is refused.
  load(l, dir, crlf({"@MAXENTRIES = 3", "@BEGIN", "A=1", "B=2", "@MAXENTRIES = 3", "C=3", "D=4"}));
  EXPECT_FALSE(l.ok);  // C goes into slot 2, D has no slot left
  ASSERT_EQ(l.host.messages.size(), 1u);
  EXPECT_NE(l.host.messages[0].text.find("Line 7 --> D=4"), std::string::npos);
  EXPECT_EQ(l.locale.GetStr("A"), kUndefinedText);
  EXPECT_EQ(l.locale.GetStr("C"), "3");
  EXPECT_EQ(l.locale.entryCount(), 3);
}

TEST(LocaleFile, ShrinkingMaxEntriesBelowTheCountDoesNotReadPastTheTables) {
  TempDir dir;
  Loaded l;
  // Three entries are counted before the capacity drops to 1, so the count of 3 is larger than the
  // tables. A lookup must therefore take its bounds from the tables and not from the count.
  load(l, dir, crlf({"@MAXENTRIES = 3", "@BEGIN", "A=1", "B=2", "C=3", "@MAXENTRIES = 1"}));
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.locale.entryCount(), 3);
  EXPECT_EQ(l.locale.GetStr("C"), kUndefinedText);
  EXPECT_EQ(l.locale.GetStr("A"), kUndefinedText);
}

TEST(LocaleFile, HugeMaxEntriesCostsNothingUpFront) {
  TempDir dir;
  Loaded l;
  // The value is the largest 32-bit int. Setting aside that many strings would take many
  // gigabytes, so storage has to grow with the entries actually read.
  load(l, dir, crlf({"@MAXENTRIES = 2147483647", "@BEGIN", "A=1"}));
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.locale.GetStr("a"), "1");
}

TEST(LocaleFile, UnreadableFileGivesTheOpenMessage) {
  TempDir dir;
  Loaded l;
  const auto path = dir / "missing.txt";
  EXPECT_FALSE(loadShown(l.locale, path, l.host));
  ASSERT_EQ(l.host.messages.size(), 1u);
  // A file that cannot be read gets the exclamation icon and no line number, unlike errors within
  // the text, which show the stop icon.
  EXPECT_EQ(l.host.messages[0].icon, Icon::Exclamation);
  EXPECT_EQ(l.host.messages[0].title, "Turfwright");
  EXPECT_EQ(l.host.messages[0].text, "An error occurred while loading " + path.string());

  CLocale props;
  EXPECT_FALSE(props.LoadProperties(path));
  // Makes each read report a fault, so a file that exists fails at reading and not at opening a
  // missing path. The checks up to the reset use EXPECT, since a failing ASSERT would leave the
  // test with the hook still set.
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Read; });
  const auto present = writeText(dir, "present.txt", crlf({"@REQVER=32"}));
  RecordingHost host;
  EXPECT_FALSE(props.LoadProperties(present));
  EXPECT_FALSE(loadShown(props, present, host));
  // The hook outlives this test unless it is cleared, and later tests would then fail to read
  // their files.
  fs::setFaultHook({});
  // The single message comes from loadShown. LoadProperties has no host to report to and tells of
  // its failure through the return value alone.
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST(LocaleFile, BrokenBytesNeverCrash) {
  TempDir dir;
  std::string junk = "@MAXENTRIES=4\r\n@BEGIN\r\n";
  // Puts in each byte value once, among them NUL, and LF at 10, which ends a line in the middle of
  // the run. The capacity of 4 holds the entries this makes, so it is a directive and not a full
  // table that ends the load.
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i);
  junk += "\r\n=\r\n@=\r\n@\r\n";
  Loaded l;
  load(l, dir, junk);
  // The "@" line is an unknown (empty) directive: the load fails with a message, no crash.
  EXPECT_FALSE(l.ok);
  ASSERT_FALSE(l.host.messages.empty());
  EXPECT_NE(l.host.messages.back().text.find("Unknown property: "), std::string::npos);
}

TEST(LocaleProperties, ReadsTheHeaderAndStopsAtBegin) {
  TempDir dir;
  CLocale locale;
  // Reading the header is more lenient than LoadFile: the loose entry and the unknown @whatever
  // pass without failing. Nothing after "@begin" counts, so the second name and the version 5
  // leave "One" and 30 in place.
  ASSERT_TRUE(locale.LoadProperties(
      writeText(dir, "p.txt",
                crlf({"@LANGNAME = One", "Loose entry", "@whatever = 1", "@REQVER = 30", "@begin",
                      "@LANGNAME = Two", "@REQVER = 5", "@bogus"}))));
  EXPECT_EQ(locale.Name(), "One");
  EXPECT_EQ(locale.req(), 30);
  EXPECT_EQ(locale.entryCount(), 0);

  // Without @BEGIN the header runs to the end of the file, and the last line counts even without a
  // line end.
  CLocale noBegin;
  EXPECT_TRUE(noBegin.LoadProperties(writeText(dir, "q.txt", "@LangAuthor = Me\n@ReqVer=27")));
  EXPECT_EQ(noBegin.Author(), "Me");
  EXPECT_EQ(noBegin.req(), 27);
}

TEST(LocaleLookup, MovingPositionFindsDuplicatesInOrder) {
  TempDir dir;
  Loaded l;
  load(l, dir, crlf({"@MAXENTRIES=4", "@BEGIN", "K=first", "M=middle", "K=second", "Z=last"}));
  ASSERT_TRUE(l.ok);
  // The search begins at the slot of the last hit, that slot included, so asking for the same key
  // twice gives the same copy. The hit on M then moves the start to slot 1, from where the next K
  // is the one in slot 2. The order of these calls is part of the test.
  EXPECT_EQ(l.locale.GetStr("k"), "first");
  EXPECT_EQ(l.locale.GetStr("k"), "first");
  EXPECT_EQ(l.locale.GetStr("m"), "middle");
  EXPECT_EQ(l.locale.GetStr("k"), "second");
  EXPECT_EQ(l.locale.GetStr("z"), "last");
  // Nothing after Z matches, so the search wraps round and meets the first copy.
  EXPECT_EQ(l.locale.GetStr("k"), "first");
  EXPECT_EQ(l.locale.GetStr("nothing"), kUndefinedText);

  // An object that never loaded a file has no slots, and the wrapping search must still come to an
  // end.
  CLocale empty;
  EXPECT_EQ(empty.GetStr("K"), kUndefinedText);
}

TEST(LocaleMessage, PlaceholdersAreFilled) {
  TempDir dir;
  Loaded l;
  load(l, dir,
       crlf({"@MAXENTRIES=10", "@BEGIN", "TWO = a %1 b %2 c", "PCT = 100%% sure",
             "ESC = %%1 and %1", "REV = %2 then %1", "TEN = %10", "NEST = [%1]", "ALL = %1 %1"}));
  ASSERT_TRUE(l.ok);
  CLocale& loc = l.locale;
  EXPECT_EQ(GetMsg(loc, "two", {"3", "7"}), "a 3 b 7 c");
  EXPECT_EQ(GetMsg(loc, "pct"), "100% sure");
  // The doubled percent sign is one unit and is recognised before %1, so "%%1" becomes the literal
  // "%1" and is not filled afterwards.
  EXPECT_EQ(GetMsg(loc, "esc", {"X"}), "%1 and X");
  // A placeholder without a matching argument stays in the text as it stands.
  EXPECT_EQ(GetMsg(loc, "rev", {"X"}), "%2 then X");
  // Blanks around an argument are dropped but a tab is kept, in line with how the loader trims.
  EXPECT_EQ(GetMsg(loc, "two", {"  padded  ", "\tkeeps tab "}), "a padded b \tkeeps tab c");
  // A placeholder has one digit, so "%10" reads as %1 followed by a 0.
  EXPECT_EQ(GetMsg(loc, "ten", {"A"}), "A0");
  // Arguments go in one after another, and a later one is also filled into text that an earlier
  // one brought: "[%1]" becomes "[<%2>]" and then "[<B>]".
  EXPECT_EQ(GetMsg(loc, "nest", {"<%2>", "B"}), "[<B>]");
  // One argument fills each place that names it, and an argument without a place is ignored.
  EXPECT_EQ(GetMsg(loc, "all", {"x", "unused"}), "x x");
  EXPECT_EQ(GetMsg(loc, "two"), "a %1 b %2 c");
  EXPECT_EQ(GetMsg(loc, "missing", {"x"}), kUndefinedText);
  // An argument holding "%%" is not turned into a single percent sign.
  EXPECT_EQ(GetMsg(loc, "nest", {"50%%"}), "[50%%]");
}

// Every key the program asks for, with the number of arguments it gives.
const std::pair<const char*, int> kKeysTheProgramAsksFor[] = {{"APP_TITLE", 0},
                                                              {"GAME_TCM", 0},
                                                              {"GAME_FIFA", 0},
                                                              {"ERR_NOTINSTALLED", 1},
                                                              {"ERR_RUNNING", 1},
                                                              {"ERR_GAMELOCKED_WINDOW", 2},
                                                              {"ERR_GAMELOCKED_COMMAND", 2},
                                                              {"ERR_GAMELOCKED_OTHER", 3},
                                                              {"ERR_GAMELOCKED", 1},
                                                              {"ERR_APPFOLDERREADONLY", 2},
                                                              {"ERR_UNINSTALL", 1},
                                                              {"ERR_NEWVERSIONREQ", 0},
                                                              {"ERR_NOALPI", 1},
                                                              {"ERR_CURRENTUNREADABLE", 2},
                                                              {"PROGRESS_INSTALLING", 1},
                                                              {"ERR_SUCCESSINSTALL", 1},
                                                              {"ERR_ALREADYINSTALLED", 0},
                                                              {"ERR_NOTVALIDPKG", 0},
                                                              {"ERR_PKGSTADFOLDER", 0},
                                                              {"ERR_CANTFINDFILE", 1},
                                                              {"MAIN_STIPKG", 0},
                                                              {"MAIN_GAMERUNNING", 1},
                                                              {"PROGRESS_REPLACING", 0},
                                                              {"ERR_READFILE", 1},
                                                              {"ERR_WRITEFILE", 1},
                                                              {"ERR_OPENBIG", 1},
                                                              {"ERR_CLOSEBIG", 0},
                                                              {"MAIN_CAPTION", 1},
                                                              {"MAIN_QOR", 0},
                                                              {"MAIN_TW", 0},
                                                              {"MAIN_OPTIONS", 0},
                                                              {"MAIN_ABOUT", 0},
                                                              {"MAIN_VERSION", 2},
                                                              {"MAIN_ADDST", 0},
                                                              {"MAIN_ADDST_PKG", 0},
                                                              {"MAIN_ADDST_ONLINE", 0},
                                                              {"MAIN_CURST", 0},
                                                              {"MAIN_REPST", 0},
                                                              {"MAIN_REPLACE", 0},
                                                              {"MAIN_LAUNCH", 1},
                                                              {"MAIN_EXIT", 0},
                                                              {"ABT_CAPTION", 0},
                                                              {"ABT_TITLE", 0},
                                                              {"ABT_VERSION", 3},
                                                              {"ABT_OK", 0},
                                                              {"ABT_AUTHORS", 0},
                                                              {"ABT_THANKS", 0},
                                                              {"ABT_ZLIB", 0},
                                                              {"ABT_RIGHTS", 0},
                                                              {"ABT_WEBSITE", 0},
                                                              {"OPT_CAPTION", 0},
                                                              {"OPT_CHKDB", 0},
                                                              {"OPT_LANGUAGE", 0},
                                                              {"OPT_OK", 0},
                                                              {"OPT_CANCEL", 0},
                                                              {"OPT_LOCALERESTART", 0},
                                                              {"RECOVER_FOUND", 2},
                                                              {"RECOVER_DONE", 0},
                                                              {"RECOVER_FAILED", 1},
                                                              {"ERR_NOSPACE", 3},
                                                              {"ASK_DRIFT", 2},
                                                              {"PROGRESS_UNINSTALLING", 0},
                                                              {"PROGRESS_RECOVERING", 0},
                                                              {"PHASE_CHECKING_THE_PACKAGE", 0},
                                                              {"PHASE_RESTORING", 0},
                                                              {"PHASE_BACKING_UP", 0},
                                                              {"PHASE_WRITING", 0},
                                                              {"PHASE_DATABASES", 0},
                                                              {"PHASE_CLOSING_ARCHIVES", 0},

                                                              {"ERR_GAMENOTWRITABLE", 1},
                                                              {"ASK_ELEVATE", 0}};

// The placeholders of a text in order of appearance ("%1", "%%" ...), sorted: two texts take
// the same arguments when these lists are equal, whatever order a language puts them in.
std::vector<std::string> placeholdersOf(const std::string& text) {
  std::vector<std::string> found;
  // Comparing i + 1 with the size, and not i with the size minus 1, keeps an empty text from
  // wrapping round to a huge limit.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    const char next = text[i + 1];
    if (next == '%' || (next >= '0' && next <= '9')) {
      found.push_back(text.substr(i, 2));
      // Steps over the second character, so "%%1" counts as "%%" alone and its second percent sign
      // does not start a "%1".
      ++i;
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The mnemonic marks of a text: single "&"s ("&&" is a literal ampersand).
int mnemonicsOf(const std::string& text) {
  int marks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    // A pair is skipped as a whole: "x && y" has no mark, and "&&&x" has one. An ampersand at the
    // very end has no partner and counts as a mark.
    if (i + 1 < text.size() && text[i + 1] == '&')
      ++i;
    else
      ++marks;
  }
  return marks;
}

// True when the bytes hold non-ASCII text that is valid UTF-8: a file saved in the wrong
// encoding (Windows-1252 text almost never forms valid UTF-8 sequences).
bool looksLikeUtf8(const Bytes& bytes) {
  bool multiByte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The high bits of the first byte give the length of the sequence; 0 stands for a byte that
    // cannot start one. In "\xC4&ffnen", 0xC4 announces two bytes, but the "&" after it is no
    // continuation byte, so the text is not taken for UTF-8.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    // The check for a sequence cut off at the end must come before the loop below, which reads up
    // to length - 1 bytes further on.
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    // Plain ASCII is the same in both encodings and says nothing about which was used, so at least
    // one longer sequence is needed for a true result.
    multiByte = multiByte || length > 1;
    i += length;
  }
  return multiByte;
}

// What is wrong with the language file next to the English one: each problem as a line.
std::vector<std::string> languageFileProblems(const std::filesystem::path& english,
                                              const std::filesystem::path& file) {
  // Problems are gathered and not returned one by one, so a single run shows a translator what
  // there is to mend. The two early returns are for cases where no comparison is possible.
  std::vector<std::string> problems;
  const auto bytes = fs::readFile(file);
  if (!bytes) return {"cannot be read"};
  for (std::size_t b = 0; b < bytes->size(); ++b) {
    // The test for b == 0 comes first so that a file starting with LF does not read the byte
    // before the buffer.
    if ((*bytes)[b] == '\n' && (b == 0 || (*bytes)[b - 1] != '\r')) {
      problems.push_back("bare LF at byte " + std::to_string(b));
      // One report is enough; a file stored with LF throughout would otherwise give a line for
      // each of its lines.
      break;
    }
  }
  if (looksLikeUtf8(*bytes)) problems.push_back("stored as UTF-8, not Windows-1252");
  // Windows-1252 leaves these five bytes undefined.
  for (const unsigned char undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    // The byte is named in decimal, so 0x81 appears as byte 129.
    if (std::find(bytes->begin(), bytes->end(), undefined) != bytes->end())
      problems.push_back("byte " + std::to_string(undefined) + " is not Windows-1252 text");
  }

  // English is loaded anew for each file, so its search position starts from the same place
  // whichever file was checked before.
  CLocale reference;
  RecordingHost referenceHost;
  if (!loadShown(reference, english, referenceHost)) return {"the English file does not load"};
  // A separate object reads the header through LoadProperties, so that way of reading is tested on
  // its own, apart from the full load further down.
  CLocale props;
  if (!props.LoadProperties(file)) problems.push_back("header cannot be read");
  if (props.Name().empty()) problems.push_back("@LANGNAME is empty");
  if (props.Author().empty()) problems.push_back("@LANGAUTHOR is empty");
  if (props.req() != reference.req())
    problems.push_back("@REQVER is " + std::to_string(props.req()) + ", English has " +
                       std::to_string(reference.req()));

  CLocale locale;
  RecordingHost host;
  // A refused file is still compared, using the entries stored up to the failing line. Its message
  // follows as a "loader says" line, which names the place.
  if (!loadShown(locale, file, host)) problems.push_back("the loader refuses it");
  for (const auto& m : host.messages) problems.push_back("loader says: " + m.text);
  // A full table makes the loader refuse the file, but a later @MAXENTRIES can still lower the
  // capacity below the count, for instance to 1 after three entries.
  if (locale.Capacity() < locale.entryCount()) problems.push_back("@MAXENTRIES is too small");

  const std::vector<std::string> keys = locale.keys();
  std::set<std::string> seen;
  for (const std::string& key : keys) {
    // insert returns false in second when the key is already in the set, so the second and later
    // copies are reported and the first is not.
    if (!seen.insert(key).second) problems.push_back(key + ": stored twice");
    if (reference.GetStr(key) == kUndefinedText) problems.push_back(key + ": not in en-us.txt");
  }
  // The loop above finds keys that English lacks; this one goes through English's keys and finds
  // those the translation lacks. Together they require the same set of keys.
  for (const std::string& key : reference.keys()) {
    const std::string wanted = reference.GetStr(key);
    const std::string text = locale.GetStr(key);
    if (text == kUndefinedText) {
      problems.push_back(key + ": missing");
      // A missing key is reported once; comparing its placeholder text further would only add
      // false differences.
      continue;
    }
    if (text.empty() != wanted.empty()) problems.push_back(key + ": empty where English is not");
    // The lists are sorted, so "%2 von %1" agrees with "%1 of %2", while a lost or repeated
    // placeholder changes the list.
    if (placeholdersOf(text) != placeholdersOf(wanted))
      problems.push_back(key + ": placeholders differ from English");
    if (mnemonicsOf(text) != mnemonicsOf(wanted))
      problems.push_back(key + ": mnemonics differ from English");
  }
  return problems;
}

std::string joined(const std::vector<std::string>& lines) {
  // Turns the list into one string, so comparing it with "" prints all the problems when a test
  // fails.
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The shipped language files: English holds every key the program asks for with the
// placeholders it fills; every other file in the folder holds exactly English's keys, each with
// the same placeholders and mnemonics, in Windows-1252 with CR LF, and loads without a word.
TEST(ShippedLanguages, EveryFileHasEnglishsKeysAndPlaceholders) {
  const std::filesystem::path dir = tw::test::localeSourceDir();
  const std::filesystem::path english = dir / "en-us.txt";
  std::vector<std::filesystem::path> files;
  // Takes whatever .txt files the folder holds, so a new translation is checked without a change
  // here.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  // A directory iterator gives no fixed order; sorting makes the failures appear in the same order
  // on each machine.
  std::sort(files.begin(), files.end());
  // English, German and the five added later at least: a file that vanishes is noticed too.
  for (const char* name :
       {"en-us.txt", "de-de.txt", "fr-fr.txt", "es-es.txt", "it-it.txt", "pt-br.txt", "nl-nl.txt"})
    EXPECT_NE(std::find(files.begin(), files.end(), dir / name), files.end()) << name;

  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    // English also goes through the check against itself. The key comparison is then trivial, but
    // its encoding, line ends, header and repeated keys are still examined.
    EXPECT_EQ(joined(languageFileProblems(english, file)), "");
    CLocale locale;
    RecordingHost host;
    ASSERT_TRUE(loadShown(locale, file, host));
    for (const auto& [key, argCount] : kKeysTheProgramAsksFor) {
      SCOPED_TRACE(key);
      const std::string text = locale.GetStr(key);
      // ASSERT ends the test here, because the placeholder checks below would mean nothing for a
      // key that was not found.
      ASSERT_NE(text, kUndefinedText);
      EXPECT_FALSE(text.empty());
      // Every given argument has its placeholder, and no placeholder lacks an argument.
      for (int n = 1; n <= 9; ++n) {
        // Builds "%1" to "%9" in turn. For MAIN_VERSION with 2 arguments, %1 and %2 must be
        // present and %3 to %9 absent; for a key with no arguments all nine must be absent.
        const std::string placeholder = std::string(1, '%') + static_cast<char>('0' + n);
        const bool present = text.find(placeholder) != std::string::npos;
        EXPECT_EQ(present, n <= argCount) << "placeholder %" << n;
      }
    }
  }
}

// Within one window no two controls share a mnemonic in any language: Alt and the letter
// would reach only the first of them.
TEST(ShippedLanguages, MnemonicsDifferWithinEachWindow) {
  // Each inner list is one window with a set of letters of its own, so the same letter may serve
  // again in another window.
  const std::vector<std::vector<const char*>> windows = {
      {"MAIN_OPTIONS", "MAIN_ABOUT", "MAIN_ADDST_PKG", "MAIN_ADDST_ONLINE", "MAIN_REPLACE",
       "MAIN_LAUNCH", "MAIN_EXIT"},
      {"OPT_CHKDB", "OPT_LANGUAGE", "OPT_OK", "OPT_CANCEL", "OPT_GAME"},
      {"NOTFOUND_CHOOSE", "NOTFOUND_CLOSE"},
  };
  for (const auto& entry : std::filesystem::directory_iterator(tw::test::localeSourceDir())) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    CLocale locale;
    RecordingHost host;
    ASSERT_TRUE(loadShown(locale, entry.path(), host));
    for (const auto& keys : windows) {
      std::set<std::string> letters;
      for (const char* key : keys) {
        const std::string text = locale.GetStr(key);
        // Finds the first single ampersand by jumping over pairs: in "x && &y" the search meets
        // the pair at 2, goes on from 4 and stops at 5.
        std::size_t at = text.find('&');
        while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == '&')
          at = text.find('&', at + 2);
        // A text without a mark, or with the mark as its last character, has no letter to compare.
        // The length check also keeps the code below from reading past the end.
        if (at == std::string::npos || at + 1 >= text.size()) continue;
        // The letter after the mark, as UTF-8, upper and lower case alike.
        std::size_t length = 1;
        while (at + 1 + length < text.size() && (text[at + 1 + length] & 0xC0) == 0x80) ++length;
        std::string letter = text.substr(at + 1, length);
        // tolower is undefined for negative values other than EOF, and the bytes of a UTF-8
        // sequence are negative where char is signed, hence the cast to unsigned char.
        for (char& c : letter) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(letters.insert(letter).second) << key << " repeats the mnemonic " << letter;
      }
    }
  }
}

// The desktop entries (menus, file managers) name and describe the programs in every language
// the programs speak: "Name[fr]" or, for a country, "Name[pt_BR]".
TEST(ShippedLanguages, DesktopEntriesHaveANameAndCommentInEachLanguage) {
  const std::filesystem::path dir = tw::test::localeSourceDir();
  for (const char* entryName : {"turfwright_fifa.desktop", "turfwright_tcm.desktop"}) {
    SCOPED_TRACE(entryName);
    // The desktop entries lie in the linux folder beside the locale folder, so the path goes up
    // one level first.
    std::ifstream in(dir.parent_path() / "linux" / entryName);
    ASSERT_TRUE(in);
    std::set<std::string> keys;
    // Keeps the part before the first equals sign, brackets included, so a line that begins
    // "Name[fr]=" gives the key "Name[fr]". Group headers and other lines without an equals sign
    // are passed over.
    for (std::string line; std::getline(in, line);)
      if (const auto eq = line.find('='); eq != std::string::npos) keys.insert(line.substr(0, eq));
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string tag = entry.path().stem().string();  // "pt-br"
      // For a tag without a hyphen find gives npos, and substr then returns the whole tag as the
      // language.
      const std::string language = tag.substr(0, tag.find('-'));
      // English needs no tagged key, since the plain Name and Comment of a desktop entry are what
      // a desktop falls back on.
      if (entry.path().extension() != ".txt" || language == "en") continue;
      // The test for npos is needed: npos + 1 wraps round to 0, and substr would then return the
      // whole tag as the country.
      std::string country = tag.find('-') == std::string::npos ? "" : tag.substr(tag.find('-') + 1);
      for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const std::string key : {"Name", "Comment"}) {
        // Either form is enough: for "pt-br" the key may be "Name[pt]" or "Name[pt_BR]".
        EXPECT_TRUE(keys.count(key + "[" + language + "]") ||
                    keys.count(key + "[" + language + "_" + country + "]"))
            << key << " for " << tag;
      }
    }
  }
}

// The check above finds each way a translation goes wrong.
TEST(ShippedLanguages, TheCheckFindsWhatATranslationGetsWrong) {
  // Holds the header lines that most cases share, with the version number of the English text
  // below, so that such a case differs from English just in what it sets out to show.
  const std::string header = "@LANGNAME = Test\r\n@LANGAUTHOR = Me\r\n@REQVER = 32\r\n";
  // One key for each kind of comparison: A has numbered placeholders, B a literal percent sign, C
  // a mnemonic and D plain text.
  const std::string english =
      crlf({"@LANGNAME = English", "@LANGAUTHOR = Me", "@REQVER = 32", "@MAXENTRIES = 10", "@BEGIN",
            "A = %1 of %2", "B = 100%%", "C = &Open", "D = plain", "@END"});
  // The problem is a part of the expected output, not the whole of it. The case "old version", for
  // example, has no entries and so also reports the four keys as missing.
  struct Case {
    const char* name;
    std::string text;
    std::string problem;  // "" for a file without fault
  } cases[] = {
      {"complete",
       header + crlf({"@MAXENTRIES=10", "@BEGIN", "A = %2 von %1", "B = 100 %%", "C = \xC4&ffnen",
                      "D = schlicht", "@END"}),
       ""},
      {"key missing", header + crlf({"@MAXENTRIES=10", "@BEGIN", "A = %1 %2", "B = %%", "C = &x"}),
       "D: missing"},
      {"key extra",
       header +
           crlf({"@MAXENTRIES=10", "@BEGIN", "A = %1 %2", "B = %%", "C = &x", "D = d", "E = e"}),
       "E: not in en-us.txt"},
      {"key twice",
       header +
           crlf({"@MAXENTRIES=10", "@BEGIN", "A = %1 %2", "B = %%", "C = &x", "D = d", "D = e"}),
       "D: stored twice"},
      {"placeholder lost",
       header + crlf({"@MAXENTRIES=10", "@BEGIN", "A = %1", "B = %%", "C = &x", "D = d"}),
       "A: placeholders differ from English"},
      {"percent sign lost",
       header + crlf({"@MAXENTRIES=10", "@BEGIN", "A = %1 %2", "B = 100", "C = &x", "D = d"}),
       "B: placeholders differ from English"},
      {"mnemonic lost",
       header + crlf({"@MAXENTRIES=10", "@BEGIN", "A = %1 %2", "B = %%", "C = x && y", "D = d"}),
       "C: mnemonics differ from English"},
      {"no language name",
       crlf({"@REQVER = 32", "@LANGAUTHOR = Me", "@MAXENTRIES=10", "@BEGIN", "A = %1 %2", "B = %%",
             "C = &x", "D = d"}),
       "@LANGNAME is empty"},
      {"old version", "@LANGNAME = T\r\n@LANGAUTHOR = M\r\n@REQVER = 26\r\n@MAXENTRIES=10\r\n",
       "@REQVER is 26, English has 32"},
      {"bare LF", header + "@MAXENTRIES=10\n@BEGIN\r\nA = %1 %2\r\n", "bare LF at byte "},
      {"saved as UTF-8", header + crlf({"@MAXENTRIES=10", "@BEGIN", "D = \xC3\xA9"}),
       "stored as UTF-8, not Windows-1252"},
      {"undefined byte", header + crlf({"@MAXENTRIES=10", "@BEGIN", "D = \x81"}),
       "byte 129 is not Windows-1252 text"},
      {"too many entries", header + crlf({"@MAXENTRIES=1", "@BEGIN", "A = %1 %2", "B = %%"}),
       "the loader refuses it"},
  };
  TempDir dir;
  const auto englishFile = writeText(dir, "en-us.txt", english);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same xx.txt, while the English file is written once and stays as it
    // is.
    const std::string found =
        joined(languageFileProblems(englishFile, writeText(dir, "xx.txt", c.text)));
    // The complete translation must give no problem at all, which guards against a check that
    // complains about sound files; its reordered placeholders and its 0xC4 byte are there for
    // that.
    if (c.problem.empty())
      EXPECT_EQ(found, "");
    else
      EXPECT_NE(found.find(c.problem), std::string::npos) << found;
  }
}

}  // namespace
}  // namespace tw
