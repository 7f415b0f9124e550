#pragma once
// Texts of the windows: every caption comes from the language file through the program's
// messenger (GetMsg), converted from the program's UTF-8 to QString.
#include <QString>
#include <string>
#include <string_view>

#include "core/app.h"

namespace tw::ui {

QString msg(const App& app, std::string_view key, const MessageArgs& args = {});
QString fromUtf8(std::string_view text);
std::string toUtf8(const QString& text);

}  // namespace tw::ui
