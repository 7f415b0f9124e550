/*
 * Tells whether the process already runs elevated, starts the program again through the shell's
 * elevation prompt, and tests a folder by creating a file in it. restartElevated joins the
 * arguments into one command line, quoted so that the new process splits it into the same
 * arguments.
 */
#include <windows.h>

#include "platform/elevation.h"
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <atomic>
#include <string>

#include "platform/program_text.h"
#include "platform/win32_text.h"

namespace tw {

namespace {

// A failed query counts as not elevated, so canRestartElevated then still offers the restart.
bool runsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
  CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

// One argument as CommandLineToArgvW reads it back: quoted, backslashes before a quote doubled.
std::wstring quoteArgument(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: a\"b is
    // written a\\\"b. Before other characters their number is unchanged.
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Doubled so that they do not escape the closing quote.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

bool canRestartElevated() {
  return !runsElevated();
}

bool restartElevated(const std::vector<std::string>& arguments) {
  const std::wstring program = executableFile().wstring();
  if (program.empty()) return false;
  std::wstring parameters;
  for (const std::string& argument : arguments) {
    if (!parameters.empty()) parameters.push_back(L' ');
    parameters += quoteArgument(win32::wideFromUtf8(argument));
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Makes the call finish its work before it returns, as the caller may end right after.
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != 0;
}

bool canCreateFilesIn(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep the probes of other processes and threads apart; CREATE_NEW
  // refuses a name that exists, so no present file is opened.
  const std::filesystem::path probe =
      folder / (L".tw-write-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter.fetch_add(1)));
  // FILE_FLAG_DELETE_ON_CLOSE: the probe goes with its handle, even if the program ends here.
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace tw
