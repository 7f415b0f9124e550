// `turfwright codec compress IN OUT [--level fast|default|max]` and `codec decompress IN OUT`.
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "codec/codec.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace tw::cli {
namespace {

int usage(CliContext& ctx) {
  ctx.err << "usage: turfwright codec compress IN OUT [--level fast|default|max]\n"
             "       turfwright codec decompress IN OUT\n";
  return kExitUsage;
}

}  // namespace

int cmdCodec(CliContext& ctx, const CommandArgs& args) {
  if (args.empty()) return usage(ctx);
  const std::string& verb = args[0];
  std::vector<std::string> paths;
  codec::Level level = codec::Level::Default;
  bool levelGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--level") {
      if (i + 1 >= args.size() || levelGiven) return usage(ctx);
      const std::string& v = args[++i];
      if (v == "fast")
        level = codec::Level::Fast;
      else if (v == "default")
        level = codec::Level::Default;
      else if (v == "max")
        level = codec::Level::Max;
      else
        return usage(ctx);
      levelGiven = true;
    } else if (args[i].rfind("--level=", 0) == 0) {
      return usage(ctx);
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.size() != 2) return usage(ctx);
  if (verb != "compress" && verb != "decompress") return usage(ctx);
  if (verb == "decompress" && levelGiven) return usage(ctx);

  const fs::Path in = pathFromUtf8(paths[0]);
  const fs::Path out = pathFromUtf8(paths[1]);
  const auto data = fs::readFile(in);
  if (!data) {
    ctx.err << "error: cannot read " << in.string() << '\n';
    return kExitFailed;
  }
  Bytes result;
  if (verb == "compress") {
    if (data->size() > codec::kMaxInputSize) {
      ctx.err << "error: " << in.string() << " is too large for a 10FB block\n";
      return kExitFailed;
    }
    result = codec::compress(*data, level);
  } else {
    auto plain = codec::decompress(*data);
    if (!plain) {
      ctx.err << "error: " << in.string() << " is not a valid 10FB block (damaged or truncated)\n";
      return kExitFailed;
    }
    result = std::move(*plain);
  }
  if (!fs::writeFileAtomic(out, result)) {
    ctx.err << "error: cannot write " << out.string() << '\n';
    return kExitFailed;
  }
  if (!ctx.options.quiet) {
    ctx.out << in.string() << ": " << data->size() << " -> " << result.size() << " bytes\n";
  }
  return kExitOk;
}

}  // namespace tw::cli
