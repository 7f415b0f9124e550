/*
 * Turns a system error number into a cause a user can be told, and a cause into the key of its
 * text. cause() does the mapping, diskFailed() judges by its answer, and causeKey() takes the same
 * enumeration.
 */
#include "platform/error.h"

#include <system_error>

namespace tw {

ErrorCause Error::cause() const {
  if (code == 0) return ErrorCause::Damaged;
  const std::error_condition c = std::generic_category().default_error_condition(code);
  if (c == std::errc::no_space_on_device || c == std::errc::file_too_large)
    return ErrorCause::DiskFull;
#ifdef EDQUOT
  // std::errc has no name for an exceeded quota, so the raw number is compared, and only where the
  // platform defines it.
  if (code == EDQUOT) return ErrorCause::DiskFull;
#endif
  if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
    return ErrorCause::PermissionDenied;
  if (c == std::errc::is_a_directory) return ErrorCause::IsFolder;
  if (c == std::errc::no_such_file_or_directory || c == std::errc::not_a_directory)
    return ErrorCause::NotFound;
  if (c == std::errc::read_only_file_system) return ErrorCause::ReadOnly;
  if (c == std::errc::io_error) return ErrorCause::InputOutput;
  return ErrorCause::Other;
}

bool Error::diskFailed() const {
  // Other counts as a disk failure too, so a number that cause() does not recognise gives true.
  const ErrorCause c = cause();
  return c != ErrorCause::Damaged && c != ErrorCause::NotFound && c != ErrorCause::IsFolder;
}

const char* causeKey(ErrorCause cause) {
  switch (cause) {
    case ErrorCause::DiskFull:
      return "CAUSE_DISKFULL";
    case ErrorCause::PermissionDenied:
      return "CAUSE_DENIED";
    case ErrorCause::IsFolder:
      return "CAUSE_ISFOLDER";
    case ErrorCause::NotFound:
      return "CAUSE_NOTFOUND";
    case ErrorCause::ReadOnly:
      return "CAUSE_READONLY";
    case ErrorCause::InputOutput:
      return "CAUSE_IO";
    case ErrorCause::Damaged:
      return "CAUSE_DAMAGED";
    case ErrorCause::Other:
      break;
  }
  return "CAUSE_OTHER";
}

}  // namespace tw
