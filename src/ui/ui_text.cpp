/*
 * Turns the messenger's UTF-8 answers into QString for the windows, and QString back into UTF-8.
 */
#include "ui/ui_text.h"

#include "core/program/phase_progress.h"
#include "locale/locale.h"

namespace tw::ui {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

QString withoutMnemonic(const QString& text) {
  QString plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The character after a marker is copied untested, so "&&&Go" gives "&Go"; a lone '&' at the
    // end stays.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

QString phaseText(const App& app, const std::string& phase) {
  const std::string key = phaseTextKey(phase);
  const std::string text = app.messenger().text(key);
  // An answer that is empty, undefined or begins with the key itself counts as missing.
  return fromUtf8(text.empty() || text == kUndefinedText || text.starts_with(key) ? phase : text);
}

QString msg(const App& app, std::string_view key, const MessageArgs& args) {
  return fromUtf8(app.messenger().text(key, args));
}

}  // namespace tw::ui
