// `turfwright codec compress IN OUT [--level fast|default|max] [--threads N]` and
// `codec decompress IN OUT`.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/usage.h"
#include "codec/codec.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace tw::cli {
namespace {

// Compresses a file into a 10FB block or turns such a block back into the plain file. cmdCodec
// settles the verb, the two paths and the options before it touches a file, using levelNamed and
// threadCount to turn option text into values. The input is then read whole, converted in memory
// and written in one step, so a failure before the write leaves OUT alone.
std::optional<codec::Level> levelNamed(std::string_view name) {
  if (name == "fast") return codec::Level::Fast;
  if (name == "default") return codec::Level::Default;
  if (name == "max") return codec::Level::Max;
  return std::nullopt;
}

// A thread count from 1 to 1024 in plain decimal digits.
std::optional<unsigned> threadCount(const std::string& text) {
  // Four characters at most keep n at 9999 or below, so the sum in the loop cannot overflow;
  // "00064" is refused for its length though its value would fit.
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "128" n goes 1, 12, 128.
    n = n * 10 + unsigned(c - '0');
  }
  // The digits alone still let through 0 and 1025 to 9999. Leading zeros are fine within four
  // characters: "0064" gives 64.
  if (n == 0 || n > 1024) return std::nullopt;
  return n;
}

}  // namespace

int cmdCodec(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed =
      parseCommandArgs(ctx, "codec", args, {{"--level", true}, {"--threads", true}}, status);
  if (!parsed) return status;
  const std::vector<std::string>& words = parsed->positional;
  if (words.empty() || (words[0] != "compress" && words[0] != "decompress"))
    return usageError(ctx, "codec", "codec needs compress or decompress");
  const std::string& verb = words[0];
  if (words.size() != 3) return usageError(ctx, "codec", "codec " + verb + " needs IN and OUT");
  const std::vector<std::string> paths(words.begin() + 1, words.end());
  codec::Level level = codec::Level::Default;
  if (auto name = parsed->value("--level")) {
    // Both options are declared for the whole command, so decompress must turn them down itself
    // rather than ignore them.
    if (verb == "decompress") return usageError(ctx, "codec", "codec decompress takes no --level");
    auto named = levelNamed(*name);
    if (!named)
      return usageError(ctx, "codec",
                        "the option --level takes fast, default or max, not " + *name);
    level = *named;
  }
  // Used when --threads is not given; decompress never reads it.
  unsigned threads = codec::machineThreads();
  if (auto text = parsed->value("--threads")) {
    if (verb == "decompress")
      return usageError(ctx, "codec", "codec decompress takes no --threads");
    auto n = threadCount(*text);
    if (!n)
      return usageError(ctx, "codec",
                        "the option --threads takes a number from 1 to 1024, not " + *text);
    threads = *n;
  }

  const fs::Path in = pathFromUtf8(paths[0]);
  const fs::Path out = pathFromUtf8(paths[1]);
  const auto data = fs::readFile(in);
  if (!data) {
    ctx.err << "error: cannot read " << in.string() << '\n';
    return kExitFailed;
  }
  Bytes result;
  if (verb == "compress") {
    // Checked before compressing, so the user gets a message that names the limit's cause; a file
    // of exactly kMaxInputSize bytes is accepted.
    if (data->size() > codec::kMaxInputSize) {
      ctx.err << "error: " << in.string() << " is too large for a 10FB block\n";
      return kExitFailed;
    }
    result = codec::compress(*data, level, threads);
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
  // The sizes are those of the input and then the output, so decompressing normally shows the
  // number growing.
  if (!ctx.options.quiet) {
    ctx.out << in.string() << ": " << data->size() << " -> " << result.size() << " bytes\n";
  }
  return kExitOk;
}

}  // namespace tw::cli
