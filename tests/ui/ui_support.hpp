#pragma once

// What the window's tests share: files in the working directory and the modal boxes the
// window shows while a test drives it.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QtTest>
#include <vector>

inline void WriteFile(const QString& name, const QByteArray& data) {
  QFile file(name);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(data);
}

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// What a box showed, and the buttons it offered.
struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Watches for a modal box at every pass of the event loop while it lives, notes what it shows
// and closes it with OK.
class BoxWatcher {
 public:
  BoxWatcher() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start();
  }
  const std::vector<BoxSeen>& seen() const { return seen_; }

 private:
  QTimer timer_;
  std::vector<BoxSeen> seen_;
};
