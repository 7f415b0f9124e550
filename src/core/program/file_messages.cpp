/*
 * Turns the results of index, archive, write and language-file work into messages for the user.
 * Most functions pass a message key and a path to the Messenger, which supplies the text. The
 * language-file problems go straight to the Host in fixed words instead, as the texts behind the
 * keys come from such a file. recordEntrySize is the exception that also does work: it changes the
 * index's size record first and reports only if that fails.
 */
#include "core/program/file_messages.h"

namespace tw {

void showIndexLoadError(const Messenger& messenger, const FatError& error) {
  if (error.fault == FatFault::NotLoaded) return;
  if (error.fault == FatFault::NotAnIndex) {
    messenger.show(Severity::Error, Icon::Stop, Buttons::Ok, "CHECK_INDEXDAMAGED",
                   {error.error.path.string()});
    return;
  }
  // Every fault not handled above, a damaged index included, reads as an unreadable file.
  showIndexUnreadable(messenger, error.error.path);
}

void showIndexUnreadable(const Messenger& messenger, const std::filesystem::path& path) {
  messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_READFILE", {path.string()});
}

void showIndexSaveError(const Messenger& messenger, const FatError& error) {
  if (error.fault == FatFault::NotLoaded) return;
  messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE", {error.error.path.string()});
}

bool recordEntrySize(const Messenger& messenger, CFat& fat, std::string_view name, uint64_t size) {
  switch (fat.SetFileSize(name, size)) {
    case FatSizeResult::Set:
    case FatSizeResult::NoRecord:
    case FatSizeResult::NotLoaded:
      return true;
    case FatSizeResult::NoHash:
    case FatSizeResult::TooLarge:
      // Leaves the switch for the message below. A result not listed here would end up there too
      // and count as a failure.
      break;
  }
  messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE", {fat.path().string()});
  return false;
}

void showArchiveOpenError(const Messenger& messenger, const BigOpenError& error,
                          Severity severity) {
  if (error.fault != BigOpenFault::NotBig) return;
  messenger.show(severity, Icon::Stop, Buttons::Ok, "ERR_OPENBIG", {error.error.path.string()});
}

void showArchiveCloseErrors(const Messenger& messenger, const BigCloseResult& result) {
  // The message carries no path, so the failures are told apart only by their number: three of
  // them show three equal messages.
  for (size_t i = 0; i < result.failures.size(); ++i)
    messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_CLOSEBIG");
}

void showWriteError(const Messenger& messenger, const Error& error) {
  messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE", {error.path.string()});
}

namespace {

std::string lineProblemWords(const LocaleProblem& problem) {
  switch (problem.fault) {
    case LocaleFault::UnknownProperty:
      return "Unknown property: " + problem.property;
    case LocaleFault::OutsideSegment:
      return "Element outside of @Begin/@End segment.";
    // The caller handles Unreadable before it asks for words. NoSlot has none, so its message ends
    // after the line's text.
    case LocaleFault::Unreadable:
    case LocaleFault::NoSlot:
      break;
  }
  return {};
}

}  // namespace

void showLanguageFileProblems(Host& host, const std::filesystem::path& file,
                              const LocaleLoad& load) {
  const std::string shownPath = file.string();
  for (const LocaleProblem& problem : load.problems) {
    if (problem.fault == LocaleFault::Unreadable) {
      host.message(Icon::Exclamation, Buttons::Ok, kLocaleErrorTitle,
                   "An error occurred while loading " + shownPath);
      // No line belongs to this problem, so the line message below is skipped; the remaining
      // problems are still shown.
      continue;
    }
    host.message(Icon::Stop, Buttons::Ok, kLocaleErrorTitle,
                 "Error in language file: " + shownPath + "\r\nLine " +
                     std::to_string(problem.line) + " --> " + problem.lineText + "\r\n\r\n" +
                     lineProblemWords(problem));
  }
}

}  // namespace tw
