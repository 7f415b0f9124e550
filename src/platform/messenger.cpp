/*
 * Resolves a message key to its text and passes it to the host's report() with a severity that is
 * either given by the caller or worked out from the key and icon.
 */
#include "platform/messenger.h"

namespace tw {

Messenger::Messenger(Host& host, MessageFormatter formatter, std::string title)
    : host_(&host), formatter_(std::move(formatter)), title_(std::move(title)) {}

std::string Messenger::plainText(std::string_view key, const MessageArgs& args) {
  std::string out(key);
  for (size_t i = 0; i < args.size(); ++i) {
    out += i == 0 ? ": " : ", ";
    out += args[i];
  }
  return out;
}

// An empty std::function throws when called, so it is tested first and the plain form stands in.
std::string Messenger::text(std::string_view key, const MessageArgs& args) const {
  return formatter_ ? formatter_(key, args) : plainText(key, args);
}

// The key is weighed before the icon: ERR_RUNNING shown with Icon::Exclamation is still an Error,
// not a Warning.
Severity Messenger::severityOf(std::string_view key, Icon icon) {
  // The texts of failed steps: ERR_* (their cause, ERR_CAUSE, included) and *_FAILED.
  if (key.starts_with("ERR_") || key.ends_with("_FAILED") || icon == Icon::Stop)
    return Severity::Error;
  if (icon == Icon::Exclamation) return Severity::Warning;
  return Severity::Note;
}

Answer Messenger::show(Icon icon, Buttons buttons, std::string_view key,
                       const MessageArgs& args) const {
  return host_->report(severityOf(key, icon), icon, buttons, title_, text(key, args));
}

Answer Messenger::show(Severity severity, Icon icon, Buttons buttons, std::string_view key,
                       const MessageArgs& args) const {
  return host_->report(severity, icon, buttons, title_, text(key, args));
}

}  // namespace tw
