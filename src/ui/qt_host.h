#pragma once
// The host of the window programs: message boxes (QMessageBox, owned by the active window) and
// Qt's event processing as the event pump of long operations.
#include <memory>

#include "platform/host.h"

class QMessageBox;
class QWidget;

namespace tw::ui {

// The box message() shows, owned by owner, with the buttons asked for and their default.
std::unique_ptr<QMessageBox> makeMessageBox(Icon icon, Buttons buttons, std::string_view title,
                                            std::string_view text, QWidget* owner);

class QtHost : public Host {
 public:
  Answer message(Icon icon, Buttons buttons, std::string_view title,
                 std::string_view text) override;
  void pumpEvents() override;
};

}  // namespace tw::ui
