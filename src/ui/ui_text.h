#pragma once
// Texts of the windows: every caption comes from the language file through the program's
// messenger (GetMsg), converted from the program's UTF-8 to QString.
#include <QString>
#include <string>
#include <string_view>

#include "core/program/app.h"

namespace tw::ui {

QString msg(const App& app, std::string_view key, const MessageArgs& args = {});
QString fromUtf8(std::string_view text);
// A caption without its mnemonic marker ("&Choose..." -> "Choose..."; "&&" is a plain "&"), for
// places that show it as plain text (list entries, accessible names).
QString withoutMnemonic(const QString& text);
// The language file's name of a phase of long work (core/phase_progress.h); a language file
// without it shows the name the work gives it.
QString phaseText(const App& app, const std::string& phase);
std::string toUtf8(const QString& text);

}  // namespace tw::ui
