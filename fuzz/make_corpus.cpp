// Writes the seed inputs of every fuzz target into <dir>/<target>/, in the layout each target
// reads (see the comment at the top of each fuzz_<target>.cpp). The seeds come from the sandbox
// game builder (its archives of all three kinds, FAT index, databases and packages), the program's
// language files and FATHASH.CA, plus a few small hand-made cases.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "archives/big.h"
#include "archives/big_builder.h"
#include "archives/big_layout.h"
#include "codec/codec.h"
#include "core/program/edition.h"
#include "database/sample_db.h"
#include "packages/backup_layout.h"
#include "packages/pkg_writer.h"
#include "platform/byte_reader.h"
#include "sandbox/sandbox_game.h"

namespace sfs = std::filesystem;
using namespace tw;

namespace {

// Builds a throwaway sandbox game, then runs one function per group of targets that derives inputs
// from it or makes them by hand. Each function hands finished bytes to the one Corpus object,
// which names the files and keeps the counts that the closing total adds up. The sandbox must
// stand before the functions that take a SandboxGame run and must outlive them, because they read
// archives, databases and packages from its folder. A seed file that cannot be read or written
// throws, and main turns that into exit code 1.
class Corpus {
 public:
  explicit Corpus(sfs::path dir) : dir_(std::move(dir)) {}
  // Numbers run separately for each target and start at 0, since the map creates a missing count
  // as 0: the first seed is seed-000. The names therefore depend on the order of the calls. A
  // later run overwrites equal names but does not remove higher numbers left by a longer one.
  void add(const std::string& target, ByteSpan bytes) {
    sfs::create_directories(dir_ / target);
    char name[32];
    std::snprintf(name, sizeof name, "seed-%03d", counts_[target]++);
    std::ofstream out(dir_ / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (dir_ / target / name).string());
  }
  void add(const std::string& target, std::string_view text) {
    add(target, ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  size_t total() const {
    size_t n = 0;
    for (const auto& [target, count] : counts_) n += size_t(count);
    return n;
  }

 private:
  sfs::path dir_;
  std::map<std::string, int> counts_;
};

Bytes readAll(const sfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators copy the raw bytes; formatted reading would skip whitespace bytes.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result owns copies of both parts, so callers may pass temporaries such as Bytes{flags}.
Bytes concat(ByteSpan head, ByteSpan tail) {
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Matches Input::text: one length byte, then the bytes. A text over 255 bytes would get a wrapped
// length, and one over the target's own limit (63 for fat, 120 for database) would leave a
// remainder that shifts every field after it.
void appendText(Bytes& out, std::string_view text) {
  out.push_back(uint8_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

void codecSeeds(Corpus& corpus) {
  for (uint64_t n : {0, 1, 5, 64, 700, 5000}) {
    Bytes plain = sandboxBytes("codec", n, n);
    for (auto level : {codec::Level::Fast, codec::Level::Default, codec::Level::Max})
      corpus.add("codec", codec::compress(plain, level));
    corpus.add("codec_roundtrip", plain);
  }
  // Runs, repeats at every distance and long matches, which the match finders treat apart.
  Bytes repeats;
  // Every seventh byte is a marker that counts up, with six 'a' between markers: i = 14 gives 2.
  // The markers wrap at i = 1792 (256 becomes 0), so the earlier ones come back at a long
  // distance.
  for (size_t i = 0; i < 3000; ++i) repeats.push_back(uint8_t(i % 7 == 0 ? i / 7 : 'a'));
  corpus.add("codec_roundtrip", repeats);
  corpus.add("codec_roundtrip", Bytes(4000, 0));
  // Fixed-size records: ids counting up, fields from a few values, zero padding. Most keys
  // recur in many records, which is where the chains and the tree walks run longest.
  Bytes records;
  // Id 13 gives 'D' (13 % 5 = 3), 'b' (13 % 3 = 1) and 25 (5 * 5). The three cycles meet again
  // only after 120 ids, so among these 96 records no two agree in all three fields.
  for (uint32_t id = 0; id < 96; ++id) {
    Bytes r(64, 0);
    r[0] = uint8_t(id);
    r[1] = uint8_t(id >> 8);
    r[8] = uint8_t('A' + id % 5);
    r[9] = uint8_t('a' + id % 3);
    r[33] = 0x07;
    r[34] = uint8_t(5 * (id % 8));
    records.insert(records.end(), r.begin(), r.end());
  }
  corpus.add("codec_roundtrip", records);
  for (auto level : {codec::Level::Fast, codec::Level::Default, codec::Level::Max})
    corpus.add("codec", codec::compress(records, level));
}

void pathSeeds(Corpus& corpus) {
  // The target takes its whole input as the name, so no header byte goes in front. The names
  // escape, rel, inner, dangling and chain are the links that GameTree creates in
  // fuzz_game_path.cpp; renaming one there makes its seed here pointless.
  for (std::string_view name :
       {"data\\cmn\\fifa.db", "DATA\\CMN\\FE\\ENG.DB", "data/sceneassets/stadium.big",
        "data\\new\\file.fsh", "data\\..\\data\\cmn\\.\\fifa.db", "..\\outside.txt",
        "data\\..\\..\\outside.txt", "\\\\server\\share\\x", "C:\\Windows\\win.ini", "/etc/passwd",
        "data\\escape\\x.txt", "data\\rel\\x.txt", "data\\inner\\fifa.db", "data\\dangling",
        "data\\chain\\deeper\\x"})
    corpus.add("game_path", name);
}

void packageSeeds(Corpus& corpus, const SandboxGame& game) {
  for (const SandboxPackage& package : game.packages) {
    // Small copies fuzz fast: data entries and pictures cut short (a picture keeps its signature).
    CStadiumEntry small = *package.record;
    // A fresh collection, so the shortened entries stay out of the sandbox record's own, whose
    // full contents the backup package below may still need.
    small.data = std::make_shared<DataCollection>();
    for (const auto& entry : *package.record->data) {
      Bytes bytes = entry->GetData();
      // The minimum matters because resize would pad a shorter entry with zeros.
      bytes.resize(std::min<size_t>(bytes.size(), 48));
      small.data->push_back(std::make_shared<CBinaryData>(std::move(bytes)));
    }
    // Works on the addresses of both members so that each can be replaced. The picture is copied
    // before it is cut, since the reference may be shared with the sandbox record.
    for (PictureRef* picture : {&small.Picture, &small.PictureBig}) {
      if (!*picture) continue;
      auto cut = std::make_shared<StadiumPicture>(**picture);
      cut->bytes.resize(std::min<size_t>(cut->bytes.size(), 64));
      *picture = std::move(cut);
    }
    auto plain = writePackage(small, false);
    if (!plain) throw std::runtime_error("cannot write package seed");
    // Flags as the target reads them: 0 metadata, 1 data, 2 and 3 the same two behind the
    // envelope, 6 envelope with write-back, 8 metadata with the bitmap decoder.
    for (uint8_t flags : {0, 1, 2, 3, 6, 8}) corpus.add("pkg_reader", concat(Bytes{flags}, *plain));
    // The package as the library holds it (the compressed one in its envelope).
    Bytes file = readAll(package.path);
    // 5 is data mode plus write-back. The envelope bit stays clear because the file is passed on
    // just as it is stored.
    corpus.add("pkg_reader", concat(Bytes{uint8_t(5)}, file));
  }
  // A backup package: the base package's script with the game's content behind it.
  const CStadiumEntry& base = *game.basePackage().record;
  std::vector<uint64_t> sizes;
  // A null entry counts as size 0. The loop below must treat it alike, writing its header and no
  // content, or the bytes would no longer fit the layout computed from these sizes.
  for (const auto& entry : *base.data) sizes.push_back(entry ? uint64_t(entry->size()) : 0);
  if (auto layout = BackupLayout::of(base.Script, nullptr, sizes, "2004-06-01 12:00:00")) {
    Bytes bytes(layout->head().begin(), layout->head().end());
    for (size_t k = 0; k < sizes.size(); ++k) {
      const auto header = layout->entryHeader(k);
      bytes.insert(bytes.end(), header.begin(), header.end());
      if ((*base.data)[k]) {
        const Bytes content = (*base.data)[k]->GetData();
        bytes.insert(bytes.end(), content.begin(), content.end());
      }
    }
    bytes.insert(bytes.end(), layout->tail().begin(), layout->tail().end());
    corpus.add("pkg_reader", concat(Bytes{uint8_t(0)}, bytes));
    corpus.add("pkg_reader", concat(Bytes{uint8_t(1)}, bytes));
  }
}

void bigSeeds(Corpus& corpus, const SandboxGame& game) {
  // flags, operation count, operations (kind, entry, length), image
  const Bytes ops = {3, 1, 0, 0, 100, 0, 0, 1, 0, 0, 0, 0x81, 2, 0, 0xB8, 0x0B};
  const Bytes none = {0};
  for (const SandboxArchive& archive : game.archives) {
    Bytes image = readAll(archive.path);
    for (uint8_t flags : {0, 2}) corpus.add("big", concat(concat(Bytes{flags}, ops), image));
    if (archive.kind != SandboxArchiveKind::WholeCompressed)
      corpus.add("big", concat(concat(Bytes{uint8_t(1)}, ops), image));
  }
  // Includes a name that occurs twice with different contents, and an entry of no bytes.
  std::vector<BigSourceEntry> entries = {{"a.fsh", sandboxBytes("a", 300, 1), false},
                                         {"b.rx2", sandboxBytes("b", 900, 2), true},
                                         {"a.fsh", sandboxBytes("dup", 40, 3), false},
                                         {"empty", {}, false}};
  BigBuildOptions packed;
  packed.alignment = 1;
  packed.trailingBytes = 64;
  corpus.add("big", concat(concat(Bytes{uint8_t(0)}, ops), buildBigImage(entries)));
  corpus.add("big", concat(concat(Bytes{uint8_t(0)}, ops), buildBigImage(entries, packed)));
  // An archive without entries gets no operations, as there is no entry for them to name.
  corpus.add("big", concat(concat(Bytes{uint8_t(0)}, none), buildBigImage({})));
}

// Layouts taken from the archive fuzz_big_layout puts them back into (the same entries, built
// the same way), so the seeds reach the restore itself.
void bigLayoutSeeds(Corpus& corpus) {
  auto filled = [](size_t n, uint8_t seed) {
    Bytes out(n);
    // The i / 300 term shifts the pattern, which would otherwise repeat every 256 bytes. The
    // second byte is seed + 7, so the seeds 1, 2 and 3 used here give 8, 9 and 10 and never meet
    // the 0xFB case below.
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + i * 7 + i / 300);
    if (n >= 2 && out[1] == 0xFB) out[1] = 0xFA;
    return out;
  };
  const std::vector<BigSourceEntry> entries = {
      {"a", filled(600, 1), false}, {"b", filled(900, 2), true}, {"c", filled(300, 3), false}};
  const sfs::path path = sfs::temp_directory_path() / "tw-corpus-layout.big";
  for (uint8_t whole : {0, 1}) {
    BigBuildOptions options;
    options.compressWhole = whole == 1;
    for (const std::vector<int32_t>& positions :
         {std::vector<int32_t>{0}, std::vector<int32_t>{0, 1}, std::vector<int32_t>{2, 1, 0}}) {
      // Written anew for every list of positions, so each layout is captured from a freshly built
      // archive. The previous one has been closed by then, as the path is the same.
      if (!writeBigArchive(path, entries, options)) throw std::runtime_error("cannot write");
      CBig big;
      if (!big.OpenBig(path)) throw std::runtime_error("cannot open " + path.string());
      if (auto layout = big.captureLayout(positions))
        corpus.add("big_layout", concat(Bytes{whole}, encodeBigLayout(*layout)));
      (void)big.CloseBig();
    }
  }
  std::error_code ec;
  sfs::remove(path, ec);
}

void fatSeeds(Corpus& corpus, const SandboxGame& game) {
  Bytes image = readAll(game.fatPath);
  Bytes head;
  const size_t n = std::min<size_t>(game.fatFiles.size(), 6);
  // One more than n, for the absent name added after the loop. At most 7, which the target's "% 9"
  // leaves unchanged.
  head.push_back(uint8_t(n + 1));
  for (size_t i = 0; i < n; ++i) {
    appendText(head, game.fatFiles[i].first);
    // 17 more than the sandbox lists, so that setting the size asks for a real change.
    appendU32le(head, game.fatFiles[i].second + 17);
  }
  appendText(head, "not in the index");
  appendU32le(head, 5);
  corpus.add("fat", concat(head, image));
  corpus.add("fat", concat(Bytes{0}, image));
}

void localeSeeds(Corpus& corpus) {
  std::error_code ec;
  // With the error code, a missing folder yields an empty loop instead of an exception; the
  // hand-made file below is still added.
  for (const auto& e :
       sfs::directory_iterator(sfs::path(TW_SOURCE_DIR) / "resources" / "Locale", ec))
    if (e.path().extension() == ".txt") corpus.add("locale", readAll(e.path()));
  corpus.add("locale",
             "@NAME = Tiny\r\n@LANGAUTHOR = x\r\n@REQVER = 26\r\n@MAXENTRIES = 4\r\n@BEGIN\r\n"
             "KEY1 = one %1 and %2%%\r\nKEY2 = two\r\n@END\r\n");
}

void casmSeeds(Corpus& corpus) {
  corpus.add("casm", readAll(sfs::path(TW_SOURCE_DIR) / "resources" / "FATHASH.CA"));
  // Returns its first parameter; adds its two parameters; writes into its text; loops forever.
  corpus.add("casm", ".name\r\nEcho\r\n\r\n.req 1\r\n\r\n.data\r\n8B442404C3\r\n");
  corpus.add(
      "casm",
      "# sum\r\n.name Sum\r\n.author me\r\n.req 2\r\n\r\n.data\r\n8B4424040344240889C2C3\r\n");
  corpus.add("casm", ".req 1\r\n\r\n.data\r\n8B442404C60041C3\r\n");
  corpus.add("casm", ".req 0\r\n\r\n.data\r\nEBFE\r\n");
}

void casmDiffSeeds(Corpus& corpus) {
  // Raw code: the shipped hash routine on a text and an integer; an endless loop.
  Bytes fathash = {4, 1, 13};
  // The 13 above is the length of this text and must change with it.
  for (char c : std::string("data\\fifa.fat")) fathash.push_back(uint8_t(c));
  // The integer parameter: a 0, then its four bytes. The generated seed below has the same shape,
  // with 0x12345678 stored low byte first.
  for (uint8_t b : {0, 0, 0, 0, 0}) fathash.push_back(b);
  const uint8_t code[] = {0x90, 0x8B, 0x54, 0x24, 0x04, 0xB9, 0x62, 0x2C, 0x02, 0x00, 0x56, 0x8D,
                          0x1B, 0x8A, 0x02, 0x6B, 0xC9, 0x21, 0x0F, 0xBE, 0xF0, 0x03, 0xCE, 0x42,
                          0x84, 0xC0, 0x75, 0xF1, 0x8B, 0x44, 0x24, 0x0C, 0x89, 0x08, 0x5E, 0xC3};
  fathash.insert(fathash.end(), std::begin(code), std::end(code));
  corpus.add("casm_diff", fathash);
  corpus.add("casm_diff", Bytes{0, 0xEB, 0xFE});
  // Made from instruction forms: a text and an integer, then the choices.
  Bytes generated = {5, 1, 6, 'S', 't', 'a', 'd', 'e', '1', 0, 0x78, 0x56, 0x34, 0x12, 40};
  // Without the i >> 3 term the bytes would repeat after 256. Example: i = 8 gives 296 + 1 = 297,
  // stored as 41.
  for (int i = 0; i < 400; ++i) generated.push_back(uint8_t(i * 37 + (i >> 3)));
  corpus.add("casm_diff", generated);
}

// A ustar member: a 512-byte header (name, mode, size in octal, checksum) and the data padded to
// 512 bytes.
void appendTarMember(Bytes& out, std::string_view name, ByteSpan data, char type = '0') {
  // Zero-filled, so fields not set below are empty and the shorter texts end in a zero byte.
  Bytes header(512, 0);
  auto put = [&](size_t at, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) header[at + i] = uint8_t(text[i]);
  };
  // The name field has 100 bytes; stopping at 99 keeps a zero at its end.
  put(0, name.substr(0, 99));
  put(100, "0000644");
  char size[16];
  // Eleven octal digits and the zero already in the header fill the 12-byte field: 2000 bytes
  // become 00000003720.
  std::snprintf(size, sizeof size, "%011o", unsigned(data.size()));
  put(124, size);
  put(136, "00000000000");
  header[156] = uint8_t(type);
  put(257, "ustar");
  put(263, "00");
  // The checksum is defined over the header with its own eight bytes as spaces, so they are
  // blanked first, and every other field must be set before the sum is taken.
  put(148, "        ");
  unsigned sum = 0;
  for (uint8_t b : header) sum += b;
  char check[8];
  // Six digits are enough: 512 bytes of 255 add up to 130560, octal 377000.
  std::snprintf(check, sizeof check, "%06o", sum);
  put(148, check);
  header[155] = ' ';
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), data.begin(), data.end());
  // Rounds up to whole blocks: a first member of 2000 bytes makes 2512, which becomes 2560. This
  // pads the member correctly only because out ended on a block boundary before the call.
  out.resize((out.size() + 511) / 512 * 512, 0);
}

void archiveSeeds(Corpus& corpus, const SandboxGame& game) {
  Bytes package = readAll(game.packages.front().path);
  package.resize(std::min<size_t>(package.size(), 2000));
  const Bytes readme = {'h', 'i', '\n'};
  Bytes tar;
  // Type '5' is a directory and '2', further down, a symbolic link; neither carries data. Between
  // them stands a name that climbs out of the target folder.
  appendTarMember(tar, "stadiums/", {}, '5');
  appendTarMember(tar, "stadiums/one.sti", package);
  appendTarMember(tar, "../../escape.sti", package);
  appendTarMember(tar, "readme.txt", readme);
  appendTarMember(tar, "link.sti", {}, '2');
  // Two zero blocks of 512 bytes mark the end of a tar archive.
  tar.resize(tar.size() + 1024, 0);
  corpus.add("archive_reader", tar);
  // A stored ZIP's first member alone (no central directory, no checksum).
  Bytes zip = {'P', 'K', 3, 4, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t n = uint32_t(readme.size());
  // Compressed and plain size, four bytes each, low byte first. They are equal because the member
  // is stored: 3, 0, 0, 0 twice.
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b) zip.push_back(uint8_t(n >> (8 * b)));
  // The name length, 10 for "readme.txt", and an extra field of length 0.
  zip.insert(zip.end(), {10, 0, 0, 0});
  for (char c : std::string_view("readme.txt")) zip.push_back(uint8_t(c));
  zip.insert(zip.end(), readme.begin(), readme.end());
  corpus.add("archive_reader", zip);
}

void databaseSeeds(Corpus& corpus, const SandboxGame& game) {
  Bytes nameHead = {0};
  // The length byte counts UTF-8 bytes, 20 here for 16 characters. As the name is not plain ASCII,
  // the target checks that it can be read back but not that it is equal.
  appendText(nameHead, "Stade de l'\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
  Bytes language = readAll(game.gameDir / "data" / "cmn" / "fe" / "eng.db");
  corpus.add("database", concat(nameHead, language));
  SampleLanguageDbLayout elsewhere;
  // Must stay above nameEntry, or the entry would lie outside the table.
  elsewhere.entryCount = 5000;
  elsewhere.nameEntry = 4990;  // not at byte 39032: found by the scan
  corpus.add("database", concat(nameHead, makeSampleLanguageDb("Old", elsewhere)));
  Bytes propsHead = {1};
  // Team, capacity and year, in the order the target reads them.
  appendU32le(propsHead, 21);
  appendU32le(propsHead, 45000);
  appendU32le(propsHead, 1998);
  corpus.add("database", concat(propsHead, readAll(game.mainDbPath)));
  corpus.add("database", concat(propsHead, makeSampleMainDb({1, 2, 3}, 40)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_corpus DIR\n");
    return 2;
  }
  const sfs::path dir = argv[1];
  const sfs::path work = dir / ".sandbox";
  try {
    std::error_code ec;
    // An exception skips the removal at the end, so an earlier run may have left its sandbox here.
    sfs::remove_all(work, ec);
    SandboxGame game = buildSandboxGame(work, kFifaEdition);
    Corpus corpus(dir);
    codecSeeds(corpus);
    pathSeeds(corpus);
    packageSeeds(corpus, game);
    bigSeeds(corpus, game);
    bigLayoutSeeds(corpus);
    fatSeeds(corpus, game);
    localeSeeds(corpus);
    casmSeeds(corpus);
    casmDiffSeeds(corpus);
    databaseSeeds(corpus, game);
    archiveSeeds(corpus, game);
    sfs::remove_all(work, ec);
    std::printf("fuzz_corpus: %zu seeds in %s\n", corpus.total(), dir.string().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_corpus: %s\n", e.what());
    return 1;
  }
}
