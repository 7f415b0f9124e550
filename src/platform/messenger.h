#pragma once
// Messenger: what every subsystem holds to report to the user. It turns a message key and its
// arguments into the text of the chosen language (the formatter is the language lookup, bound by
// the application at start-up) and shows it through the host under the application's title.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace tw {

using MessageArgs = std::vector<std::string>;
using MessageFormatter = std::function<std::string(std::string_view key, const MessageArgs& args)>;

class Messenger {
 public:
  // Without a formatter the key itself and its arguments are shown ("KEY: a, b").
  explicit Messenger(Host& host, MessageFormatter formatter = {}, std::string title = "Turfwright");

  Answer show(Icon icon, Buttons buttons, std::string_view key, const MessageArgs& args = {}) const;
  // The same with the severity given instead of the one the key implies: a step that failed
  // while the operation goes on without it (a place passed over, left as it is) is a warning,
  // even though its text is that of a failure.
  Answer show(Severity severity, Icon icon, Buttons buttons, std::string_view key,
              const MessageArgs& args = {}) const;
  // The formatted text of a key, as show() would display it.
  std::string text(std::string_view key, const MessageArgs& args = {}) const;
  void pumpEvents() const { host_->pumpEvents(); }

  Host& host() const { return *host_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  void setFormatter(MessageFormatter formatter) { formatter_ = std::move(formatter); }

  // The plain "KEY: a, b" form used when no language is loaded.
  static std::string plainText(std::string_view key, const MessageArgs& args);
  // Whether the message of key reports a failed step, a warning or a note.
  static Severity severityOf(std::string_view key, Icon icon);

 private:
  Host* host_;
  MessageFormatter formatter_;
  std::string title_;
};

}  // namespace tw
