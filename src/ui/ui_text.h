#pragma once
// Texts of the windows: every caption comes from the language file through the program's
// messenger (GetMsg), converted from the program's UTF-8 to QString.
#include <QString>
#include <string>
#include <string_view>

#include "core/app.h"

namespace tw::ui {

QString Msg(const App& app, std::string_view key, const MessageArgs& args = {});
QString FromUtf8(std::string_view text);
std::string ToUtf8(const QString& text);

}  // namespace tw::ui
