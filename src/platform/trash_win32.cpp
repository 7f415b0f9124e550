#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>

#include "platform/trash.h"

namespace tw::fs {

Status moveToTrash(const std::filesystem::path& given) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(given, ec);
  // The list of files ends with two zero characters.
  std::wstring from = file.wstring();
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const int result = ::SHFileOperationW(&op);
  if (result != 0) return Error{"trash", given, result};
  if (op.fAnyOperationsAborted) return Error{"trash", given, ERROR_CANCELLED};
  return {};
}

}  // namespace tw::fs
