#include "packages/pkg_writer.h"

#include <zlib.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <limits>
#include <new>
#include <sstream>

#include "platform/codepage.h"
#include "platform/file_io.h"

namespace tw {

namespace {

constexpr size_t kMaxChunkLength = size_t(std::numeric_limits<int32_t>::max());
constexpr size_t kMaxStringBytes = 32767;

}  // namespace

void ChunkWriter::Begin(std::string_view tag) {
  if (!ok_) return;
  try {
    open_.push_back(out_.size());
    for (size_t i = 0; i < 4; ++i) out_.push_back(i < tag.size() ? uint8_t(tag[i]) : uint8_t(' '));
    // Placeholder until End knows the length.
    appendU32le(out_, 0);
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

void ChunkWriter::End() {
  if (open_.empty()) {
    ok_ = false;
    return;
  }
  size_t header = open_.back();
  open_.pop_back();
  if (!ok_) return;
  size_t length = out_.size() - header - 8;
  if (length > kMaxChunkLength) {
    ok_ = false;
    return;
  }
  storeU32le(out_.data() + header + 4, uint32_t(length));
}

void ChunkWriter::Int32(int32_t value) {
  if (!ok_) return;
  try {
    appendU32le(out_, uint32_t(value));
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

void ChunkWriter::String(std::string_view utf8) {
  std::string text = utf8ToCp1252(utf8);
  if (text.size() > kMaxStringBytes) ok_ = false;
  if (!ok_) return;
  try {
    appendU16le(out_, uint16_t(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

void ChunkWriter::Raw(ByteSpan bytes) {
  if (!ok_) return;
  try {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

namespace {

void writeDataEntries(ChunkWriter& w, const DataCollection* data) {
  w.Begin("DATA");
  if (data) {
    for (const auto& entry : *data) {
      w.Begin("DAEN");
      if (entry) w.Raw(entry->View());
      w.End();
    }
  }
  w.End();
}

void writeScript(ChunkWriter& w, const ScriptCollection& script) {
  w.Begin("SCRP");
  for (const auto& entry : script) {
    if (!entry) continue;
    w.Begin(entry->FSHScript ? "SCFS" : "SCFL");
    w.String(entry->BigFilename);
    w.String(entry->Filename);
    if (entry->FSHScript) w.String(entry->FSHName);
    w.Int32(entry->ReplaceIndex);
    w.Int32(entry->flags);
    w.End();
  }
  w.End();
}

std::string localTimeText() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  std::ostringstream text;
  text << std::put_time(&local, "%x %X");
  return text.str();
}

}  // namespace

std::optional<Bytes> CompressPackageImage(ByteSpan plainImage) {
  try {
    if (plainImage.size() > kMaxChunkLength) return std::nullopt;
    uLongf bound = ::compressBound(uLong(plainImage.size()));
    Bytes out(16 + size_t(bound));
    uLongf streamSize = bound;
    if (::compress2(out.data() + 16, &streamSize, plainImage.data(), uLong(plainImage.size()),
                    Z_BEST_COMPRESSION) != Z_OK ||
        streamSize > kMaxChunkLength) {
      return std::nullopt;
    }
    out.resize(16 + size_t(streamSize));
    std::memcpy(out.data(), "STIC", 4);
    storeU32le(out.data() + 4, uint32_t(streamSize));
    storeU32le(out.data() + 8, uint32_t(plainImage.size()));
    storeU32le(out.data() + 12, 0);
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<Bytes> WritePackage(const CStadiumEntry& record, bool compressed) {
  ChunkWriter w;
  w.Begin("STIX");
  w.Begin("VERS");
  w.Int32(record.ReqVersion);
  w.End();
  w.Begin("STNF");
  w.String(record.Name);
  w.String(record.Location);
  w.String(record.Copyright);
  w.String(record.Replaces);
  w.Int32(record.UniqueD1);
  w.Int32(record.UniqueD2);
  w.End();
  if (record.HasExtended) {
    w.Begin("STNE");
    w.Int32(record.Capacity);
    w.Int32(record.yearbuilt);
    w.Int32(record.HomeTeamId);
    w.End();
  }
  w.Begin("PICT");
  if (record.Picture) {
    w.Begin("PI40");
    w.Raw(record.Picture->bytes);
    w.End();
  }
  if (record.PictureBig) {
    w.Begin("PI80");
    w.Raw(record.PictureBig->bytes);
    w.End();
  }
  w.End();
  writeDataEntries(w, record.data.get());
  writeScript(w, record.Script);
  w.End();
  if (!w.ok()) return std::nullopt;
  if (!compressed) return w.take();
  return CompressPackageImage(w.bytes());
}

bool SavePackage(const std::filesystem::path& path, const CStadiumEntry& record, bool compressed) {
  auto bytes = WritePackage(record, compressed);
  return bytes && fs::writeFileAtomic(path, *bytes);
}

std::optional<Bytes> CPkgBackupWriter::Build() const {
  if (!OrigEntry || !BackupData) return std::nullopt;
  ChunkWriter w;
  w.Begin("STIX");
  w.Begin("VERS");
  w.Int32(0);
  w.Int32(0);
  w.String(SaveTime.empty() ? localTimeText() : SaveTime);
  w.End();
  w.Begin("STNF");
  w.String("BACKUP");
  w.String("BACKUP");
  w.String("BACKUP");
  w.String("alpicd");
  w.Int32(-1);
  w.Int32(-1);
  w.End();
  w.Begin("PICT");
  w.End();
  writeDataEntries(w, BackupData.get());
  writeScript(w, OrigEntry->Script);
  w.End();
  if (!w.ok()) return std::nullopt;
  return w.take();
}

bool CPkgBackupWriter::Save(const std::filesystem::path& Filename) const {
  auto bytes = Build();
  return bytes && fs::writeFileAtomic(Filename, *bytes);
}

}  // namespace tw
