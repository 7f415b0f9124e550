// `turfwright info FILE [--json]` and `turfwright pack MANIFEST.json OUT.sti [--compressed]`.
#include <ostream>

#include "cli/commands.h"
#include "cli/usage.h"
#include "packages/package_manifest.h"
#include "packages/pkg_reader.h"
#include "packages/pkg_writer.h"
#include "packages/stb_picture_decoder.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace tw::cli {

namespace {

// "1 script entry", "3 script entries".
std::string counted(size_t n, const char* one, const char* many) {
  // Only 1 takes the singular, so zero gives "0 data entries".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int cmdInfo(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "info", args, {{"--json"}}, status);
  if (!parsed) return status;
  if (parsed->positional.size() != 1 || parsed->positional[0].empty())
    return usageError(ctx, "info", "info needs one package file");
  const bool asJson = parsed->has("--json");
  const std::optional<std::string> file = parsed->positional[0];
  if (!fs::fileExists(pathFromUtf8(*file))) {
    ctx.messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_CANTFINDFILE", {*file});
    return kExitFailed;
  }

  StbPictureDecoder decoder;
  CPkgReader reader(&decoder);
  // Looking at a package must not change it: a compressed one stays compressed.
  reader.writeBackPlain = false;
  // Read whole, as add reads it: what info shows is a package add would take, and the sizes of
  // its data entries come from that read, none of them kept.
  const PackageCheck check = reader.loadWhole(pathFromUtf8(*file));
  if (!check.ok()) {
    ctx.messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_NOTVALIDPKG", {*file});
    return kExitFailed;
  }
  const CStadiumEntry& meta = *reader.StadiumEntry;
  ctx.out << (asJson ? packageInfoJson(meta, check.dataSizes) + "\n"
                     : packageInfoText(meta, check.dataSizes));
  return kExitOk;
}

// Builds the package in memory from the manifest and writes it in one step at the end, so a bad
// manifest or an oversized package leaves the output file alone.
int cmdPack(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "pack", args, {{"--compressed"}}, status);
  if (!parsed) return status;
  const bool compressed = parsed->has("--compressed");
  const std::vector<std::string>& paths = parsed->positional;
  if (paths.size() != 2) return usageError(ctx, "pack", "pack needs a manifest and an output file");

  StbPictureDecoder decoder;
  ManifestResult manifest = loadPackageManifest(pathFromUtf8(paths[0]), &decoder);
  // A missing record is the sign of failure, and manifest.error then says why. The record must be
  // tested before it is dereferenced below.
  if (!manifest.record) {
    ctx.err << "error: " << paths[0] << ": " << manifest.error << '\n';
    return kExitFailed;
  }
  // Gives no bytes when the result would pass the 2 GiB limit named in the message.
  auto bytes = writePackage(*manifest.record, compressed);
  if (!bytes) {
    ctx.err << "error: the package would be larger than 2 GiB\n";
    return kExitFailed;
  }
  if (!fs::writeFileAtomic(pathFromUtf8(paths[1]), *bytes)) {
    ctx.messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE", {paths[1]});
    return kExitFailed;
  }
  // The summary goes to the error stream as a note, so standard output stays empty on success;
  // --quiet drops it. Its byte count is the size of the file as written, after any compression.
  if (!ctx.options.quiet) {
    ctx.err << "note: wrote " << paths[1] << " (" << counted(bytes->size(), "byte", "bytes") << ", "
            << counted(manifest.record->Script.size(), "script entry", "script entries") << ", "
            << counted(manifest.record->data->size(), "data entry", "data entries")
            << (compressed ? ", compressed" : "") << ")\n";
  }
  return kExitOk;
}

}  // namespace tw::cli
