#include "ui/error_box.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace marlune {

QString ErrorBoxText(const std::string& message) {
  QString text = QString::fromStdString(message);
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  const QString line_break = QStringLiteral("\r\n");
  return text + line_break + line_break +
         QStringLiteral("Press OK to ignore and risk data corruption.") + line_break +
         QStringLiteral("Press Cancel to kill the program.");
}

void ShowErrorBox(QWidget* parent, const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ErrorBoxText(message),
                  QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  if (box.exec() != QMessageBox::Ok) EndProcess();
}

void EndProcess() {
  // Nothing that runs at a normal exit is wanted here: no window is closed and no pending event
  // delivered. Only what the C streams still buffer is written out.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace marlune
