/*
 * Turns the program's icon and button kinds into Qt message boxes, turns the way a box was closed
 * back into an Answer, and lets a long operation process waiting events. message() runs the box
 * that makeMessageBox builds, so both share the same icon, buttons and default. Nothing is kept
 * between calls.
 */
#include "ui/qt_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

namespace tw::ui {

namespace {

QMessageBox::Icon qtIcon(Icon icon) {
  switch (icon) {
    case Icon::Stop:
      return QMessageBox::Critical;
    case Icon::Exclamation:
      return QMessageBox::Warning;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// A string_view need not end in a zero byte, so the length is passed along.
QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox(Icon icon, Buttons buttons, std::string_view title,
                                            std::string_view text, QWidget* owner) {
  auto box = std::make_unique<QMessageBox>(qtIcon(icon), fromUtf8(title), fromUtf8(text),
                                           QMessageBox::NoButton, owner);
  // The box starts with no buttons; a default can only be one it already holds, so the buttons are
  // set first.
  switch (buttons) {
    case Buttons::Ok:
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box->setDefaultButton(QMessageBox::Ok);
      break;
    case Buttons::YesNo:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box->setDefaultButton(QMessageBox::Yes);
      break;
    case Buttons::YesNoDefaultNo:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box->setDefaultButton(QMessageBox::No);
      break;
  }
  return box;
}

Answer QtHost::message(Icon icon, Buttons buttons, std::string_view title, std::string_view text) {
  const std::unique_ptr<QMessageBox> owned =
      makeMessageBox(icon, buttons, title, text, QApplication::activeWindow());
  QMessageBox& box = *owned;
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Cancel:
      return Answer::Cancel;
    default:
      break;
  }
  // Closing the box with its close button or Escape counts as the safe answer.
  if (asksYesOrNo(buttons)) return Answer::No;
  // For OK and Cancel, anything but a click on the OK button itself counts as Cancel.
  if (buttons == Buttons::OkCancel && box.clickedButton() != box.button(QMessageBox::Ok))
    return Answer::Cancel;
  return Answer::Ok;
}

void QtHost::pumpEvents() {
  // Timer and input handlers may run inside this call, so callers must expect re-entry.
  QCoreApplication::processEvents();
}

}  // namespace tw::ui
