#pragma once
// A host for tests: records every message and answers from a script (default: OK / No).
#include <deque>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/messenger.h"

namespace tw::test {

struct RecordedMessage {
  Icon icon;
  Buttons buttons;
  std::string title;
  std::string text;
};

class RecordingHost : public Host {
 public:
  Answer message(Icon icon, Buttons buttons, std::string_view title,
                 std::string_view text) override {
    messages.push_back({icon, buttons, std::string(title), std::string(text)});
    if (!answers.empty()) {
      Answer a = answers.front();
      answers.pop_front();
      return a;
    }
    return asksYesOrNo(buttons)           ? Answer::No
           : buttons == Buttons::OkCancel ? Answer::Cancel
                                          : Answer::Ok;
  }
  void pumpEvents() override { ++pumps; }

  // The texts of all messages; with a key-formatting messenger these are "KEY: arg, arg".
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }

  std::vector<RecordedMessage> messages;
  std::deque<Answer> answers;
  int pumps = 0;
};

// A messenger without a language: texts read "KEY" or "KEY: arg1, arg2".
inline Messenger keyMessenger(RecordingHost& host) {
  return Messenger(host, {}, "Turfwright");
}

}  // namespace tw::test
