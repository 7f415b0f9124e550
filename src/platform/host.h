#pragma once
// How code deep inside the program talks to the user. The window programs show message boxes
// and let Qt process events; the command-line program prints to standard error; tests record.
#include <string_view>

namespace tw {

enum class Icon { Stop, Exclamation, Information, Question };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

class Host {
 public:
  virtual ~Host() = default;
  // Shows a message and waits for the user's answer.
  virtual Answer message(Icon icon, Buttons buttons, std::string_view title,
                         std::string_view text) = 0;
  // Lets the window system process pending events (repaint, timers) during long work.
  virtual void pumpEvents() = 0;
};

}  // namespace tw
