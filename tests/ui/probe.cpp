// A child process for the window tests: opens the real window and drives it into a situation
// that ends the process, or takes a picture of it.
//
//   marlune_ui_probe abort              Run a five-run batch and press Abort after the first run
//   marlune_ui_probe cancel             Run with a missing map and press Cancel in the error box
//   marlune_ui_probe screenshot FILE [RUNS]
//                                       Run a batch of RUNS (default 10) with the map in the
//                                       working directory, point at the busiest cell of the
//                                       landscape and save the window's picture
//
// The first two print "returned" and exit with code 3 if the click handler comes back.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ui/map_view.hpp"
#include "ui/marlune_form.hpp"

namespace {

template <typename T>
T* Child(QWidget* form, const char* name) {
  return form->findChild<T*>(QString::fromLatin1(name));
}

int Returned() {
  std::puts("returned");
  return 3;
}

// Moves the mouse over the cell of the landscape with the most animals.
void PointAtBusiestCell(marlune::MapView* view) {
  const marlune::MapPicture& picture = view->picture();
  if (picture.largest_count() == 0) return;
  for (int y = 0; y < view->height(); ++y) {
    for (int x = 0; x < view->width(); ++x) {
      const std::optional<QPoint> cell = view->CellAt({x, y});
      if (!cell || picture.Count(cell->x(), cell->y()) != picture.largest_count()) continue;
      const QPointF at(x + 1, y + 1);
      QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QApplication::sendEvent(view, &move);
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("usage: marlune_ui_probe abort|cancel|screenshot FILE [RUNS]\n", stderr);
    return 2;
  }
  const char* mode = argv[1];
  marlune::Tmarlune_Form form(7);
  form.show();
  auto* run = Child<QPushButton>(&form, "Run_Button");

  if (std::strcmp(mode, "abort") == 0) {
    Child<QLineEdit>(&form, "Edit5")->setText(QStringLiteral("5"));
    // Abort is pressed when the window next handles its events: after the first run's rows
    // have been written.
    auto* abort = Child<QPushButton>(&form, "Abort_Button");
    QObject::connect(Child<QPlainTextEdit>(&form, "Memo1"), &QPlainTextEdit::textChanged, abort,
                     &QAbstractButton::click, Qt::QueuedConnection);
    run->click();
    return Returned();
  }
  if (std::strcmp(mode, "cancel") == 0) {
    Child<QLineEdit>(&form, "Edit10")->setText(QStringLiteral("no such map.txt"));
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->button(QMessageBox::Cancel)->click();
      }
    });
    run->click();
    return Returned();
  }
  if (std::strcmp(mode, "screenshot") == 0 && argc >= 3) {
    Child<QLineEdit>(&form, "Edit5")->setText(QString::fromLocal8Bit(argc >= 4 ? argv[3] : "10"));
    run->click();
    PointAtBusiestCell(Child<marlune::MapView>(&form, "Map_View"));
    QApplication::processEvents();
    if (!form.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode);
  return 2;
}
