#pragma once

#include <QString>
#include <string>

class QWidget;

namespace marlune {

// The text of the box that reports a run-time error: the message with a full stop (unless it
// already ends with one), an empty line and the two lines about OK and Cancel, each line break
// a carriage return and a line feed.
QString ErrorBoxText(const std::string& message);

// Shows the modal error box, captioned with the application's name, with the error icon and
// the buttons OK and Cancel. Returns when OK is pressed; Cancel ends the process with exit
// code 0.
void ShowErrorBox(QWidget* parent, const std::string& message);

// Ends the process at once with exit code 0, without returning to the event loop.
[[noreturn]] void EndProcess();

}  // namespace marlune
