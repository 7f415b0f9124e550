#pragma once
// Archives made by the tests themselves with libarchive's writer: no sample archive is checked
// in. Each entry is a file with its bytes, a folder or a symbolic link; an entry may be written
// without its size (a ZIP entry then carries it only after its data) or with a password.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

enum class ArchiveFormat { Zip, SevenZip, TarGzip, TarBzip2, TarXz };

struct ArchiveItem {
  enum class Kind { File, Folder, Link };
  ArchiveItem(std::string n, std::vector<uint8_t> b) : name(std::move(n)), bytes(std::move(b)) {}
  ArchiveItem(std::string n, Kind k, std::string target = {})
      : name(std::move(n)), kind(k), linkTarget(std::move(target)) {}

  std::string name;
  std::vector<uint8_t> bytes;
  Kind kind = Kind::File;
  std::string linkTarget;    // Link
  bool sizeUnknown = false;  // File: written without its size (ZIP only)
};

struct ArchiveMaking {
  std::string password;  // ZIP: the entries are encrypted (traditional PKWARE encryption)
};

inline bool makeArchive(const std::filesystem::path& path, ArchiveFormat format,
                        const std::vector<ArchiveItem>& items, const ArchiveMaking& making = {}) {
  archive* a = archive_write_new();
  switch (format) {
    case ArchiveFormat::Zip:
      archive_write_set_format_zip(a);
      break;
    case ArchiveFormat::SevenZip:
      archive_write_set_format_7zip(a);
      break;
    case ArchiveFormat::TarGzip:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_gzip(a);
      break;
    case ArchiveFormat::TarBzip2:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_bzip2(a);
      break;
    case ArchiveFormat::TarXz:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_xz(a);
      break;
  }
  bool ok = true;
  if (!making.password.empty())
    ok = archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK &&
         archive_write_set_passphrase(a, making.password.c_str()) == ARCHIVE_OK;
  ok = ok && archive_write_open_filename(a, path.string().c_str()) == ARCHIVE_OK;
  for (const auto& item : items) {
    if (!ok) break;
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, item.name.c_str());
    archive_entry_set_perm(e, 0644);
    switch (item.kind) {
      case ArchiveItem::Kind::File:
        archive_entry_set_filetype(e, AE_IFREG);
        if (!item.sizeUnknown)
          archive_entry_set_size(e, static_cast<la_int64_t>(item.bytes.size()));
        break;
      case ArchiveItem::Kind::Folder:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case ArchiveItem::Kind::Link:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, item.linkTarget.c_str());
        break;
    }
    ok = archive_write_header(a, e) == ARCHIVE_OK;
    if (ok && item.kind == ArchiveItem::Kind::File && !item.bytes.empty())
      ok = archive_write_data(a, item.bytes.data(), item.bytes.size()) ==
           static_cast<la_ssize_t>(item.bytes.size());
    archive_entry_free(e);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

}  // namespace tw::test
