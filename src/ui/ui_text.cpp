/*
 * Carries texts between UTF-8 and QString by explicit length, so a string_view needs no
 * terminating zero at its end.
 */
#include "ui/ui_text.h"

namespace tw::ui {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

QString msg(const App& app, std::string_view key, const MessageArgs& args) {
  return fromUtf8(app.messenger().text(key, args));
}

}  // namespace tw::ui
