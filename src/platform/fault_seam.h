#pragma once
// The fault seam of the file layer: lets a test make the k-th file operation of the program fail
// once, fail from k on, or stop the program at k the way a crash or a power cut would.
//
// Every operation of the file layer (open, read, write, flush of a file or a folder, truncate,
// rename, remove) counts as one, numbered from 1 after the seam is armed. A test first runs the
// work once with FaultKind::CountOnly to learn how many operations it makes (K), then once per k
// in 1..K with a fault at k.
//
// What a stop models. The program dies just before operation k; what reaches the disk is what
// was made durable before that:
//   - data written into a file (write, truncate, a truncating open) is durable once that file was
//     flushed; later writes are lost: the file gets back the bytes and the size it had at its last
//     flush (or when the seam was armed);
//   - a file created, renamed or removed is durable once its folder was flushed; later ones are
//     undone: a new file disappears, a renamed file goes back under its old name and the file it
//     replaced comes back, a removed file comes back.
// The seam keeps an undo journal (old bytes of every region written since the file's last flush,
// hard links to replaced and removed files, kept in a stash folder of our own on the same file
// system, never in the folder the file was in) while it is armed, applies it in reverse at the stop
// and throws ProgramStopped, which the test catches where the process would have ended. From then
// on every file operation fails without touching anything, so code run while the stack unwinds
// (destructors closing archives) cannot write either. Operations that bypass the file layer are
// not seen.
//
// Kill is the crash of the program alone: everything written so far stays, flushed or not.
//
// One seam at a time, process-wide, not thread-safe: arm it around single-threaded work.
//
// The seam exists in the test programs only: they link the file layer built with it
// (tw_file_layer_seam, chosen by the target property TW_FAULT_SEAM); the shipped programs link
// the one without (tw_file_layer), which has none of this.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace tw::fs {

// When set, the hook is asked before every file operation; returning true makes that operation
// fail as if the system had refused it. Process-wide; tests set it and clear it.
using FaultHook = std::function<bool(FileOp op, const Path& path)>;
void setFaultHook(FaultHook hook);

enum class FaultKind {
  CountOnly,  // no fault: count operations (and journal, so the work behaves as in the runs below)
  FailOnce,   // operation k fails as if the system had refused it; the next ones work
  FailFrom,   // operation k and every later one fail (a disk that has become full or unplugged)
  Stop,       // the program stops before operation k (unflushed changes are lost: a power cut)
  Kill,       // the program stops before operation k; the system keeps everything it was given
};

const char* faultKindName(FaultKind kind);
const char* fileOpName(FileOp op);

class ProgramStopped : public std::exception {
 public:
  explicit ProgramStopped(uint64_t operation) : operation_(operation) {}
  const char* what() const noexcept override { return "program stopped by the fault seam"; }
  uint64_t operation() const { return operation_; }

 private:
  uint64_t operation_;
};

// Arms the seam for its lifetime. Destruction disarms it: whatever is on disk then stays (as
// after a program that ended normally), the journal's hard links are removed.
class FaultSeam {
 public:
  // at: the 1-based number of the operation the fault hits (ignored for CountOnly).
  explicit FaultSeam(FaultKind kind, uint64_t at = 0);
  ~FaultSeam();
  FaultSeam(const FaultSeam&) = delete;
  FaultSeam& operator=(const FaultSeam&) = delete;

  // Operations seen so far (after a stop: up to and including the one that was not carried out).
  uint64_t operations() const;
  // Operations made to fail.
  uint64_t faults() const;
  bool stopped() const;
  // "k Write data/cmn/fifa.db" per operation, for telling what a failing run hit.
  std::vector<std::string> trace() const;
};

// The part the file layer calls; nothing else needs it.
namespace seam {

bool active();
// Before every operation: true when it must fail. Throws ProgramStopped at a stop.
bool beforeOperation(FileOp op, const Path& path);
// Before data changes: keeps what they destroy. fd is open on path.
void willWrite(NativeFile fd, const Path& path, uint64_t offset, uint64_t length);
void willTruncate(NativeFile fd, const Path& path, uint64_t newSize);
// Around an open that may create or truncate: prepareOpen before it, openDone after it succeeded.
struct OpenNote {
  bool creates = false;
  bool existed = false;
  bool truncates = false;
  Bytes oldContent;
};
OpenNote prepareOpen(const Path& path, bool creates, bool truncates);
void openDone(const OpenNote& note, const Path& path, NativeFile fd);
// Around a rename or a removal: prepare before (keeps a hard link to what disappears), done after.
struct NameNote {
  Path stash;  // hard link to the replaced or removed file, empty when there was none
};
NameNote prepareRename(const Path& from, const Path& to);
void renameDone(NameNote note, const Path& from, const Path& to, bool ok);
NameNote prepareRemove(const Path& path);
void removeDone(NameNote note, const Path& path, bool ok);
// After a successful flush.
void fileFlushed(NativeFile fd);
void folderFlushed(const Path& folder);

}  // namespace seam

}  // namespace tw::fs
