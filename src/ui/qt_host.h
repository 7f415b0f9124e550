#pragma once
// The host of the window programs: message boxes (QMessageBox, owned by the active window) and
// Qt's event processing as the event pump of long operations.
#include "platform/host.h"

namespace tw::ui {

class QtHost : public Host {
 public:
  Answer message(Icon icon, Buttons buttons, std::string_view title,
                 std::string_view text) override;
  void pumpEvents() override;
};

}  // namespace tw::ui
