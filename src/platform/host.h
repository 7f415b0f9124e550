#pragma once
// How code deep inside the program talks to the user. The window programs show message boxes
// and let Qt process events; the command-line program prints to standard error; tests record.
#include <string_view>

namespace tw {

enum class Icon { Stop, Exclamation, Information, Question };
// YesNoDefaultNo: a question whose Yes cannot be taken back (deleting a file); Enter answers No.
enum class Buttons { Ok, OkCancel, YesNo, YesNoDefaultNo };
inline bool asksYesOrNo(Buttons buttons) {
  return buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo;
}
enum class Answer { Ok, Cancel, Yes, No };
// What a message is about: a step that failed, something the user should know, or a plain note.
// Message boxes show it through their icon; the command line prints it as "error:", "warning:"
// or "note:".
enum class Severity { Error, Warning, Note };

class Host {
 public:
  virtual ~Host() = default;
  // Shows a message and waits for the user's answer.
  virtual Answer message(Icon icon, Buttons buttons, std::string_view title,
                         std::string_view text) = 0;
  // The program's way in: message() told what the message is about. A host that shows the
  // severity differently from the icon overrides this.
  virtual Answer report(Severity, Icon icon, Buttons buttons, std::string_view title,
                        std::string_view text) {
    return message(icon, buttons, title, text);
  }
  // Lets the window system process pending events (repaint, timers) during long work.
  virtual void pumpEvents() = 0;
};

}  // namespace tw
