// `turfwright info FILE [--json]` and `turfwright pack MANIFEST.json OUT.sti [--compressed]`.
#include <ostream>

#include "cli/commands.h"
#include "packages/package_manifest.h"
#include "packages/pkg_reader.h"
#include "packages/pkg_writer.h"
#include "packages/stb_picture_decoder.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace tw::cli {

namespace {

int usage(CliContext& ctx, const char* text) {
  ctx.err << "turfwright: " << text << "\n(see turfwright --help)\n";
  return kExitUsage;
}

}  // namespace

int cmdInfo(CliContext& ctx, const CommandArgs& args) {
  bool asJson = false;
  std::optional<std::string> file;
  for (const auto& arg : args) {
    if (arg == "--json") {
      asJson = true;
    } else if (!file && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else {
      return usage(ctx, "usage: info FILE [--json]");
    }
  }
  if (!file) return usage(ctx, "usage: info FILE [--json]");
  if (!fs::fileExists(pathFromUtf8(*file))) {
    ctx.messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_CANTFINDFILE", {*file});
    return kExitFailed;
  }

  StbPictureDecoder decoder;
  CPkgReader reader(&decoder);
  // Looking at a package must not change it: a compressed one stays compressed.
  reader.writeBackPlain = false;
  if (!reader.Load(pathFromUtf8(*file), PackageRead::Metadata)) {
    ctx.messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_NOTVALIDPKG", {*file});
    return kExitFailed;
  }
  StadiumEntryRef meta = reader.StadiumEntry;
  if (!reader.Load(pathFromUtf8(*file), PackageRead::Data)) {
    ctx.messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_NOTVALIDPKG", {*file});
    return kExitFailed;
  }
  const DataCollection& data = *reader.StadiumEntry->data;
  ctx.out << (asJson ? packageInfoJson(*meta, data) + "\n" : packageInfoText(*meta, data));
  return kExitOk;
}

int cmdPack(CliContext& ctx, const CommandArgs& args) {
  bool compressed = false;
  std::vector<std::string> paths;
  for (const auto& arg : args) {
    if (arg == "--compressed") {
      compressed = true;
    } else if (!arg.empty() && arg[0] != '-') {
      paths.push_back(arg);
    } else {
      return usage(ctx, "usage: pack MANIFEST.json OUT.sti [--compressed]");
    }
  }
  if (paths.size() != 2) return usage(ctx, "usage: pack MANIFEST.json OUT.sti [--compressed]");

  StbPictureDecoder decoder;
  ManifestResult manifest = loadPackageManifest(pathFromUtf8(paths[0]), &decoder);
  if (!manifest.record) {
    ctx.err << "error: " << paths[0] << ": " << manifest.error << '\n';
    return kExitFailed;
  }
  auto bytes = writePackage(*manifest.record, compressed);
  if (!bytes) {
    ctx.err << "error: the package would be larger than 2 GiB\n";
    return kExitFailed;
  }
  if (!fs::writeFileAtomic(pathFromUtf8(paths[1]), *bytes)) {
    ctx.messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE", {paths[1]});
    return kExitFailed;
  }
  if (!ctx.options.quiet) {
    ctx.err << "note: wrote " << paths[1] << " (" << bytes->size() << " bytes, "
            << manifest.record->Script.size() << " script entries, "
            << manifest.record->data->size() << " data entries"
            << (compressed ? ", compressed" : "") << ")\n";
  }
  return kExitOk;
}

}  // namespace tw::cli
