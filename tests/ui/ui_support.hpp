#pragma once

// What the window's tests share: files in the working directory, the modal boxes the window
// shows while a test drives it, and the window itself in its own directory.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <vector>

#include "ui/marlune_form.hpp"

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

// A test object that drives the window in a fresh temporary working directory, and finds and
// presses its controls by their names.
class WindowFixture : public QObject {
 protected:
  // Makes the directory the working one and writes `map` into it as map.txt.
  void EnterFolder(const QByteArray& map) {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previous_dir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    WriteFile(QStringLiteral("map.txt"), map);
  }
  // Closes the window and leaves the directory, which is removed.
  void LeaveFolder() {
    form_.reset();
    QDir::setCurrent(previous_dir_);
    dir_.reset();
  }
  template <typename T = QWidget>
  T* Control(const char* name) const {
    T* control = form_->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  void Click(const char* name) const {
    QTest::mouseClick(Control<QPushButton>(name), Qt::LeftButton);
  }
  QString Folder() const { return dir_->path(); }

  std::unique_ptr<marlune::Tmarlune_Form> form_;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString previous_dir_;
};
