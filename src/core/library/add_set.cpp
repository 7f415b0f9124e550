/*
 * Takes a list of paths, finds the packages in them and records one result for each, with notes
 * for what gave none. addPackageSet runs one SetAdder over the paths in order; a folder is
 * flattened into its files, and the first bytes and name of a file decide between a plain package
 * and a look at it as an archive. Both routes end in addPackageQuietly, whose outcome judge turns
 * into a result line. Everything gathers in the adder's report_, which is moved out once at the
 * end and only then gets its summary.
 */
#include "core/library/add_set.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/file_io.h"
#include "platform/path_text.h"
#include "platform/text_case.h"

namespace tw {

namespace {

// The name needs something before the extension: "a.STI" passes, ".sti" alone does not.
bool hasPackageName(std::string_view name) {
  return name.size() > 4 && equalsIgnoringCase(name.substr(name.size() - 4), ".sti");
}

// The size is tested first because std::equal reads as many bytes of head as the tag has, here
// four; a shorter file is then simply no package.
bool isPackageHead(std::span<const uint8_t> head) {
  auto is = [&](std::string_view tag) {
    return head.size() >= 4 && std::equal(tag.begin(), tag.end(), head.begin(),
                                          [](char c, uint8_t b) { return uint8_t(c) == b; });
  };
  return is("STIX") || is("STIC");
}

// The first bytes of a file, as the message about a file of no known kind shows them: printable
// ASCII as it is, every other byte as \xNN.
std::string shownHead(std::span<const uint8_t> head) {
  std::string text;
  for (uint8_t b : head.first(std::min<size_t>(head.size(), 8))) {
    // The backslash is escaped too, so a backslash in the result always starts an escaped byte.
    // The bytes 50 4B 03 04 come out as "PK\x03\x04".
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      text += static_cast<char>(b);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
  }
  return "\"" + text + "\"";
}

class SetAdder {
 public:
  SetAdder(App& app, const AddSetOptions& options) : app_(app), options_(options) {}

  void addGiven(const std::filesystem::path& path);
  // Moves the report out, so it is called once, after the last addGiven.
  AddSetReport take() { return std::move(report_); }

 private:
  std::string text(std::string_view key, const MessageArgs& args = {}) const {
    return app_.messenger().text(key, args);
  }
  // The callback gets a reference into the vector, which the next note may move: a receiver that
  // keeps it longer must copy it.
  void note(const std::filesystem::path& source, std::string line) {
    report_.notes.push_back({source, std::move(line)});
    if (options_.onNote) options_.onNote(report_.notes.back());
  }
  void found(FoundPackage package) {
    report_.found.push_back(std::move(package));
    if (options_.onFound) options_.onFound(report_.found.back());
  }
  void addFolder(const std::filesystem::path& folder);
  // A file: a package, an archive or neither. inFolder: a file met inside a folder given,
  // where what is neither is only counted.
  void addFile(const std::filesystem::path& file, bool inFolder);
  void addPlainPackage(const std::filesystem::path& file);
  void addArchive(const std::filesystem::path& file, const bundles::ArchiveRead& peek,
                  bool inFolder);
  // stream may be null, for an entry that cannot be read; packages counts the entries named like a
  // package, whatever becomes of them.
  bundles::Visit addEntry(const std::filesystem::path& archive, const bundles::ArchiveEntry& entry,
                          bundles::EntryStream* stream, size_t& packages);
  FoundPackage judge(std::string source, const AddOutcome& added) const;

  App& app_;
  // Held by reference: the options must outlive the adder, as they do within addPackageSet.
  const AddSetOptions& options_;
  AddSetReport report_;
};

// The outcome starts as Refused, so the cases below that set only a text are refusals.
FoundPackage SetAdder::judge(std::string source, const AddOutcome& added) const {
  FoundPackage package;
  package.source = std::move(source);
  // The parameter has been moved from by now; the texts must use the name as the package holds it.
  const std::string& s = package.source;
  switch (added.result) {
    case AddResult::Added:
      package.outcome = FoundOutcome::Added;
      package.target = added.target;
      package.text = text("ADD_RESULT_ADDED", {s, added.target.string()});
      break;
    case AddResult::Duplicate:
    case AddResult::AlreadyInLibrary:
      package.outcome = FoundOutcome::AlreadyThere;
      package.text = text("ADD_RESULT_THERE", {s});
      break;
    case AddResult::NotValid:
      // Asked before the fault: a package marked as too new is reported as that even if a fault is
      // set as well.
      if (added.tooNew) {
        package.outcome = FoundOutcome::TooNew;
        package.text = text("ADD_RESULT_TOONEW", {s, app_.language.AppTitle});
      } else if (added.fault != PackageFault::None) {
        package.outcome = FoundOutcome::Damaged;
        package.text = text("ADD_RESULT_DAMAGED", {s, packageFaultText(added.fault)});
      } else {
        package.text = text("ADD_RESULT_REFUSED", {s, text(added.key, added.args)});
      }
      break;
    case AddResult::Busy:
      package.text = text("ADD_RESULT_REFUSED", {s, text("ERR_RUNNING", {app_.language.AppTitle})});
      break;
    case AddResult::NotFound:
    case AddResult::CopyFailed:
      package.text = text("ADD_RESULT_REFUSED", {s, text(added.key, added.args)});
      break;
  }
  return package;
}

void SetAdder::addPlainPackage(const std::filesystem::path& file) {
  const AddOutcome added = addPackageQuietly(app_, file, utf8FromPath(file.filename()),
                                             AddSource::Copy, options_.random);
  found(judge(file.string(), added));
}

bundles::Visit SetAdder::addEntry(const std::filesystem::path& archive,
                                  const bundles::ArchiveEntry& entry, bundles::EntryStream* stream,
                                  size_t& packages) {
  using bundles::EntryKind, bundles::EntryState;
  // Folders are not files, so they do not add to the skipped count.
  if (entry.kind == EntryKind::Folder) return bundles::Visit::Next;
  // Only the base name can name a library file: folders, "..", drive letters and absolute paths
  // of the entry's name fall away. A link is no package.
  const std::string base = bundles::entryBaseName(entry.name);
  // Entries are judged by name alone, without the look at the first bytes that addFile takes. An
  // archive inside the archive is therefore skipped and counted, not opened.
  if (entry.kind != EntryKind::File || !hasPackageName(base)) {
    ++report_.skippedFiles;
    return bundles::Visit::Next;
  }
  // Counted before the entry's state is looked at: an archive with only an encrypted package must
  // not be noted as holding none.
  ++packages;
  const std::string source = archive.string() + "/" + entry.name;
  if (entry.state == EntryState::Encrypted) {
    found({source, FoundOutcome::Encrypted, {}, text("ADD_RESULT_ENCRYPTED", {source})});
    return bundles::Visit::Next;
  }
  // Has to come before the first read, as the stream may be null here.
  if (entry.state == EntryState::TooLarge || !stream) {
    found({source,
           FoundOutcome::Damaged,
           {},
           text("ADD_RESULT_DAMAGED",
                {source, bundles::archiveFaultText(bundles::ArchiveFault::TooLarge)})});
    return bundles::Visit::Next;
  }
  // Streamed into the library folder under a temporary name (never "*.sti": a scan meanwhile
  // does not see it), then checked and renamed there like any package.
  const fs::Path staged = fs::siblingTempPath(libraryFolder(app_) / pathFromUtf8(base));
  // A library folder that cannot be made and a file that cannot be opened both leave out empty and
  // give the same refusal.
  auto out = ensureLibraryFolder(app_) ? fs::File::open(staged, fs::File::Mode::CreateNew).take()
                                       : std::nullopt;
  if (!out) {
    found({source,
           FoundOutcome::Refused,
           {},
           text("ADD_RESULT_REFUSED", {source, text("ERR_WRITEFILE", {staged.string()})})});
    return bundles::Visit::Next;
  }
  std::vector<uint8_t> chunk(size_t{256} * 1024);
  uint64_t offset = 0;
  bool written = true;
  // After a failed write nothing more is written, but the entry is still read to its end, so
  // damage further on is still met and stops the archive.
  for (;;) {
    const std::optional<size_t> n = stream->read(chunk);
    if (!n) {
      // The archive's read has stopped (damaged, or past the limits): it says why.
      out.reset();
      (void)fs::removeFile(staged);
      // No result is recorded for this package; the fault that readArchive returns becomes the
      // archive's note in addArchive.
      return bundles::Visit::Stop;
    }
    if (*n == 0) break;
    written = written && out->writeAt(offset, std::span(chunk.data(), *n));
    offset += *n;
  }
  // The file must be closed before addPackageQuietly renames it. After a failed write the flush
  // and close are passed over, and the reset below lets go of the file.
  written = written && out->flush() && out->close();
  out.reset();
  if (!written) {
    (void)fs::removeFile(staged);
    found({source,
           FoundOutcome::Refused,
           {},
           text("ADD_RESULT_REFUSED", {source, text("ERR_WRITEFILE", {staged.string()})})});
    return bundles::Visit::Next;
  }
  // The entry's base name is handed over separately, because the staged file carries only a
  // temporary one.
  const AddOutcome added =
      addPackageQuietly(app_, staged, base, AddSource::Staged, options_.random);
  // Only an added package has become a library file. After any other result, a duplicate for
  // example, the temporary file would stay behind in the library folder.
  if (added.result != AddResult::Added) (void)fs::removeFile(staged);
  found(judge(source, added));
  return bundles::Visit::Next;
}

void SetAdder::addArchive(const std::filesystem::path& file, const bundles::ArchiveRead& peek,
                          bool inFolder) {
  size_t packages = 0;
  // The first look stopped at one entry. If it already met a fault, that is reported as it is and
  // the archive is not read again.
  bundles::ArchiveRead read = peek;
  if (read.ok()) {
    read = bundles::readArchive(file, options_.limits,
                                [&](const bundles::ArchiveEntry& entry, bundles::EntryStream* s) {
                                  return addEntry(file, entry, s, packages);
                                });
  }
  const std::string format = read.format.empty() ? "archive" : read.format;
  using bundles::ArchiveFault;
  // Packages added before a fault stay in the report; the note comes in addition to their results.
  switch (read.fault) {
    case ArchiveFault::None:
      // In a folder, an archive of something else is one more file that is no package.
      if (packages == 0 && inFolder)
        ++report_.skippedFiles;
      else if (packages == 0)
        note(file, text("ADD_NOTE_ARCHIVE_NONE", {file.string(), format}));
      return;
    case ArchiveFault::Unsupported:
      note(file, text("ADD_NOTE_ARCHIVE_UNSUPPORTED", {file.string(), format}));
      return;
    case ArchiveFault::Encrypted:
      note(file, text("ADD_NOTE_ARCHIVE_ENCRYPTED", {file.string(), format}));
      return;
    case ArchiveFault::TooLarge:
    case ArchiveFault::Bomb:
    case ArchiveFault::TooManyEntries:
      note(file, text("ADD_NOTE_ARCHIVE_STOPPED",
                      {file.string(), format, read.entry, bundles::archiveFaultText(read.fault)}));
      return;
    // Every remaining fault is reported as damage, with the reader's detail in brackets when there
    // is one.
    default: {
      std::string why = bundles::archiveFaultText(read.fault);
      if (!read.detail.empty()) why += " (" + read.detail + ")";
      note(file, text("ADD_NOTE_ARCHIVE_DAMAGED", {file.string(), format, why}));
      return;
    }
  }
}

void SetAdder::addFile(const std::filesystem::path& file, bool inFolder) {
  auto opened = fs::File::open(file, fs::File::Mode::Read);
  const std::optional<uint64_t> size = opened ? opened->size() : std::nullopt;
  if (!size) {
    note(file, text("ERR_CANTFINDFILE", {file.string()}));
    return;
  }
  std::array<uint8_t, 512> headBytes{};
  // Never asks for more than the file holds: 512 bytes of a large file, 100 of one with 100 bytes,
  // none of an empty one.
  const auto got = static_cast<size_t>(std::min<uint64_t>(*size, headBytes.size()));
  if (!opened->readAt(0, std::span(headBytes.data(), got))) {
    note(file, text("ERR_CANTFINDFILE", {file.string()}));
    return;
  }
  (void)opened->close();  // only the head was wanted
  const std::span<const uint8_t> head(headBytes.data(), got);
  // Either sign is enough. A package under another extension is known by its tag, and a "*.sti"
  // with a broken head still goes through the package check, which can say what is wrong with it.
  if (isPackageHead(head) || hasPackageName(utf8FromPath(file.filename()))) {
    // An empty file can only have come here by its name. Given directly it gets a note; inside a
    // folder it goes on and becomes a result of its own.
    if (*size == 0 && !inFolder) {
      note(file, text("ADD_NOTE_EMPTY", {file.string()}));
      return;
    }
    addPlainPackage(file);
    return;
  }
  if (*size == 0) {
    if (inFolder)
      ++report_.skippedFiles;
    else
      note(file, text("ADD_NOTE_EMPTY", {file.string()}));
    return;
  }
  // A look at the archive's first entry says whether it is one at all.
  bundles::ArchiveRead peek = bundles::readArchive(
      file, options_.limits,
      [](const bundles::ArchiveEntry&, bundles::EntryStream*) { return bundles::Visit::Stop; });
  // Only this fault means a file of another kind. Any other one belongs to an archive and is left
  // for addArchive to report.
  if (peek.fault == bundles::ArchiveFault::NotAnArchive) {
    if (inFolder)
      ++report_.skippedFiles;
    else
      note(file, text("ADD_NOTE_NOT_PACKAGE", {file.string(), shownHead(head)}));
    return;
  }
  addArchive(file, peek, inFolder);
}

void SetAdder::addFolder(const std::filesystem::path& folder) {
  // Ordered by name, so that the same folder gives its results in the same order.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // A separate error code: a file whose type cannot be read is passed over without ending the
    // walk.
    std::error_code typeEc;
    if (it->is_regular_file(typeEc) && !typeEc) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  const size_t before = report_.found.size();
  // The list is complete before the first package is added, so files written into the library
  // meanwhile are not picked up, even if the folder contains it.
  for (const auto& file : files) addFile(file, /*inFolder=*/true);
  // A package already in the library or refused counts as found too; the note is only for a folder
  // that gave no result at all.
  if (report_.found.size() == before) note(folder, text("ADD_NOTE_FOLDER_NONE", {folder.string()}));
}

void SetAdder::addGiven(const std::filesystem::path& path) {
  std::error_code ec;
  // With an error code a path that cannot be looked at is no directory rather than an exception,
  // and falls through to the tests below.
  if (std::filesystem::is_directory(path, ec))
    addFolder(path);
  else if (!fs::fileExists(path))
    note(path, text("ERR_CANTFINDFILE", {path.string()}));
  else
    addFile(path, /*inFolder=*/false);
}

}  // namespace

bool AddSetReport::allAdded() const {
  // all_of is true for an empty range, so the test for empty is needed. Skipped files do not count
  // against success.
  return !found.empty() && notes.empty() &&
         std::all_of(found.begin(), found.end(), [](const FoundPackage& p) {
           return p.outcome == FoundOutcome::Added || p.outcome == FoundOutcome::AlreadyThere;
         });
}

void showAddSetReport(App& app, const AddSetReport& report) {
  std::string text;
  for (const auto& found : report.found) text += found.text + "\n";
  for (const auto& note : report.notes) text += note.text + "\n";
  // Each line above ends with a line break, so this one leaves a blank line before the summary.
  text += "\n" + report.summary;
  app.host().message(report.allAdded() ? Icon::Information : Icon::Exclamation, Buttons::Ok,
                     app.messenger().title(), text);
}

// Goes by the name alone; the file need not exist.
bool namesPackageFile(const std::filesystem::path& path) {
  return hasPackageName(utf8FromPath(path.filename()));
}

AddSetReport addPackageSet(App& app, const std::vector<std::filesystem::path>& given,
                           const AddSetOptions& options) {
  SetAdder adder(app, options);
  if (options.progress) options.progress(0, given.size());
  for (size_t i = 0; i < given.size(); ++i) {
    adder.addGiven(given[i]);
    if (options.progress) options.progress(i + 1, given.size());
  }
  AddSetReport report = adder.take();
  // Every result has exactly one outcome, so the subtraction below cannot go under zero: of 10
  // found, 6 added and 3 already there, 1 is left for all the other outcomes.
  size_t added = 0, there = 0;
  for (const auto& p : report.found) {
    added += p.outcome == FoundOutcome::Added;
    there += p.outcome == FoundOutcome::AlreadyThere;
  }
  report.summary = app.messenger().text(
      "ADD_SUMMARY",
      {std::to_string(report.found.size()), std::to_string(added), std::to_string(there),
       std::to_string(report.found.size() - added - there), std::to_string(report.skippedFiles)});
  return report;
}

}  // namespace tw
