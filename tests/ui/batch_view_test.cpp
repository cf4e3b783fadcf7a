// The landscape and the batch panel of the window, driven through the real widgets, headless,
// in a temporary working directory: the picture against the model's population, hovering a
// cell, the seed box, the summary, saving pictures and results, and the keyboard's way to the
// new controls.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "analysis/output_reader.hpp"
#include "analysis/report.hpp"
#include "common/world.hpp"
#include "model/batch.hpp"
#include "ui/batch_display.hpp"
#include "ui/batch_results.hpp"
#include "ui/display_adapter.hpp"
#include "ui/map_colours.hpp"
#include "ui/map_picture.hpp"
#include "ui/map_view.hpp"
#include "ui/marlune_form.hpp"
#include "ui_support.hpp"

namespace {

// Seed handed to the window by init(), so the batches of most tests come out the same each time;
// seedBoxRepeatsBatch expects it in the seed box, and landscapeShowsTheMapInForce gives it to a
// batch of its own.
constexpr uint32_t kSeed = 5;

// A map of `columns` x `rows` cells whose code is code(column, row), both from 1.
QByteArray MapText(int columns, int rows, const std::function<int(int, int)>& code) {
  // The first line holds the size, columns before rows, then comes one line per row with single
  // blanks between codes: MapText(2, 2, ...) with code 3 gives "2 2\n3 3\n3 3\n".
  QByteArray map = QByteArray::number(columns) + " " + QByteArray::number(rows) + "\n";
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      if (column > 1) map += ' ';
      map += QByteArray::number(code(column, row));
    }
    map += '\n';
  }
  return map;
}

// The map init() puts in the folder. Tests that write no map of their own count on it:
// hoverReportsCell expects "habitat 2", and saveResultsWritesReportAndTable expects 20 columns.
QByteArray AllHabitat() {
  return MapText(20, 20, [](int, int) { return 2; });
}

}  // namespace

// Drives a real window through its controls and checks what it shows and writes against figures
// worked out here from the model, the picture or output.txt. Qt Test calls init() and cleanup()
// around every test function and every data row, so each starts with a fresh folder and a fresh
// window. A test types into the boxes, clicks Run_Button and reads the results straight after the
// click, as the batch is over by then. References taken from form_ are good only until NewWindow
// replaces it.
class BatchViewTest : public WindowFixture {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void landscapeShowsPopulation_data();
  void landscapeShowsPopulation();
  void largeMapShowsBusiestCellOfEachPixel();
  void landscapeDrawnWhenMessagesAreProcessed();
  void pictureCountsAnimalsOnTheMap_data();
  void pictureCountsAnimalsOnTheMap();
  void pictureOfTheSameHabitatIsKept();
  void landscapeShowsTheMapInForce_data();
  void landscapeShowsTheMapInForce();
  void countScale_data();
  void countScale();
  void hoverReportsCell();
  void panelShowsSeedProgressAndSummary();
  void seedBoxRepeatsBatch_data();
  void seedBoxRepeatsBatch();
  void seedBoxTakesSeedsOnly_data();
  void seedBoxTakesSeedsOnly();
  void saveChartsWritesPicture_data();
  void saveChartsWritesPicture();
  void saveResultsWritesReportAndTable();
  void laterBatchReportSaysHowToRepeat();
  void keyboardReachesBatchControls();

 private:
  // Looks for a line edit of that name first and falls back on a label, so a test can read boxes
  // and labels the same way.
  QString Text(const char* name) const {
    if (auto* edit = form_->findChild<QLineEdit*>(QString::fromLatin1(name))) return edit->text();
    return Control<QLabel>(name)->text();
  }
  // Goes key by key, so that the box can refuse single characters, which seedBoxTakesSeedsOnly
  // depends on. The Delete key empties the box first; with an empty text the box therefore ends up
  // empty rather than unchanged.
  void Type(const char* name, const QString& text) const {
    auto* edit = Control<QLineEdit>(name);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  // With the old number selected, the first digit typed replaces it. The comparison catches a
  // value the spin box did not take as typed, for instance one outside its range.
  void TypeNumber(const char* name, int value) const {
    auto* spin = Control<QSpinBox>(name);
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    QCOMPARE(spin->value(), value);
  }
  // The new window is built before the assignment destroys the old one. Whatever was set on the
  // old window, such as its save path question, goes with it.
  void NewWindow(std::optional<uint32_t> seed) {
    form_ = std::make_unique<marlune::Tmarlune_Form>(seed);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  marlune::MapView* View() const { return Control<marlune::MapView>("Map_View"); }
  // A point of the view over the middle of a cell.
  QPoint PointOf(QPoint cell) const {
    // Searches line by line for the first 3 x 3 block of pixels whose upper left and lower right
    // corners both lie in the cell, and returns the block's middle pixel, which keeps it off the
    // cell's edge. The result is (-1, -1) if the cell is too small for such a block, so callers
    // check x before using it.
    marlune::MapView* view = View();
    QPoint found(-1, -1);
    // The break below leaves only the inner loop; the test of found.x() here ends the outer one.
    for (int y = 0; y < view->height() && found.x() < 0; ++y) {
      for (int x = 0; x < view->width(); ++x) {
        if (view->CellAt({x, y}) == cell && view->CellAt({x + 2, y + 2}) == cell) {
          found = {x + 1, y + 1};
          break;
        }
      }
    }
    return found;
  }
};

void BatchViewTest::init() {
  // The folder comes before the window, so that the window opens with the temporary directory and
  // its map already in place.
  EnterFolder(AllHabitat());
  NewWindow(kSeed);
}

// Qt Test calls this after a failed test too, so one failure does not leave the next test in the
// wrong folder.
void BatchViewTest::cleanup() {
  LeaveFolder();
}

void BatchViewTest::landscapeShowsPopulation_data() {
  QTest::addColumn<QByteArray>("map");
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("rows");

  QTest::newRow("all habitat, 20 x 20") << AllHabitat() << 20 << 20;
  // As 3 and 8 have no common factor, any eight neighbouring columns of a row go through the whole
  // table. Cell (1, 1) takes entry (3 + 1) % 8 = 4, which is code 7.
  QTest::newRow("every kind of cell, 31 x 16") << MapText(31, 16, [](int column, int row) {
    const int codes[] = {2, 0, 1, 3, 7, 255, 2, 40};
    return codes[(column * 3 + row) % 8];
  }) << 31 << 16;
  QTest::newRow("smallest map, 11 x 14") << MapText(11, 14, [](int, int) { return 3; }) << 11 << 14;
}

void BatchViewTest::landscapeShowsPopulation() {
  QFETCH(QByteArray, map);
  QFETCH(int, columns);
  QFETCH(int, rows);

  WriteFile(QStringLiteral("map.txt"), map);
  // Edit5 holds the number of runs: saveResultsWritesReportAndTable finds its text again as n-sim
  // in the report.
  Type("Edit5", QStringLiteral("2"));
  Click("Run_Button");

  // After the batch the view holds the model's last state: every animal of the population in
  // its cell, each cell in its habitat's colour or its count's.
  const marlune::Population& model = form_->batch().population();
  const marlune::MapPicture& picture = form_->map_view().picture();
  QCOMPARE(picture.columns(), columns);
  QCOMPARE(picture.rows(), rows);
  QCOMPARE(picture.image().size(), QSize(columns, rows));
  // Without animals the counts would all be 0 and the checks of the count colours below would pass
  // without testing anything.
  QVERIFY(!model.POPULATION.empty());

  // Counted afresh from the population, independently of the picture. Coordinates start at 1 and
  // the cells lie row by row: on the 31-column map an animal at column 3, row 2 adds to entry (2 -
  // 1) * 31 + 3 - 1 = 33.
  std::vector<int32_t> counts(static_cast<size_t>(columns * rows), 0);
  for (const marlune::AGENT& animal : model.POPULATION) {
    ++counts[static_cast<size_t>((animal.COOR_Y - 1) * columns + animal.COOR_X - 1)];
  }
  const int32_t largest = *std::max_element(counts.begin(), counts.end());
  QCOMPARE(picture.largest_count(), largest);
  QCOMPARE(picture.animals(), static_cast<int64_t>(model.POPULATION.size()));
  int wrong = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const int32_t count = counts[static_cast<size_t>((row - 1) * columns + column - 1)];
      const uint8_t code = form_->batch().landscape().HABITATMAP().at(column, row);
      // The colour of a count depends on the largest count of the same picture, so a wrong maximum
      // would shift the colours of other cells as well.
      const QRgb colour = count > 0
                              ? marlune::CountScaleColour(marlune::CountScaleIndex(count, largest))
                              : marlune::HabitatColour(code);
      // Image pixels start at 0 and cells at 1, hence the - 1 for the pixel alone. Mismatches are
      // added up and compared once, so a failure tells how many cells are wrong.
      if (picture.Count(column, row) != count || picture.Habitat(column, row) != code ||
          picture.image().pixel(column - 1, row - 1) != colour) {
        ++wrong;
      }
    }
  }
  QCOMPARE(wrong, 0);

  // On the screen each point over the map shows the colour of the cell under it.
  marlune::MapView* view = View();
  const QImage shown = view->grab().toImage();
  int points = 0;
  for (int y = 0; y < view->height(); y += 3) {
    for (int x = 0; x < view->width(); x += 3) {
      const std::optional<QPoint> cell = view->CellAt({x, y});
      // Points beside the map have no cell, and they do not count towards the area checked below.
      if (!cell) continue;
      ++points;
      QCOMPARE(shown.pixel(x, y), picture.image().pixel(cell->x() - 1, cell->y() - 1));
    }
  }
  // Small maps are enlarged to fill most of the view.
  QVERIFY2(points * 9 > view->width() * view->height() / 3, qPrintable(QString::number(points)));
}

void BatchViewTest::largeMapShowsBusiestCellOfEachPixel() {
  // The map must have more cells than the view has pixels in both directions, or no pixel would
  // stand for several cells; the check on the map area below makes sure of it.
  constexpr int kColumns = 900;
  constexpr int kRows = 700;
  WriteFile(QStringLiteral("map.txt"), MapText(kColumns, kRows, [](int, int) { return 2; }));
  Click("Run_Button");

  const marlune::MapPicture& picture = form_->map_view().picture();
  QVERIFY(picture.occupied().size() > 10);
  marlune::MapView* view = View();
  const QRect area = view->MapArea();
  QVERIFY(area.width() < kColumns && area.height() < kRows);
  // Many cells to a pixel, cell (column, row) in pixel ((column - 1) * width / columns, ...):
  // the pixel shows the busiest of its cells, or the habitat where none has animals.
  const auto width = static_cast<size_t>(area.width());
  // One entry per pixel of the map area, row by row. Entries left at 0 mark pixels whose cells are
  // all without animals, and the rest of the test uses them that way.
  std::vector<int32_t> busiest(width * static_cast<size_t>(area.height()), 0);
  for (const size_t cell : picture.occupied()) {
    // A cell's index counts from 0 along the rows, and multiplying before dividing keeps the
    // whole-number result exact. With an area 450 pixels wide and 350 high, cell 903 is column 3
    // of row 1, both from 0, and falls in pixel x = 3 * 450 / 900 = 1, y = 1 * 350 / 700 = 0.
    const size_t x = cell % kColumns * width / kColumns;
    const size_t y = cell / kColumns * static_cast<size_t>(area.height()) / kRows;
    busiest[y * width + x] = std::max(busiest[y * width + x], picture.CountAt(cell));
  }
  const QImage shown = view->grab().toImage();
  int wrong = 0;
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      const int32_t most = busiest[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
      const QRgb expected =
          most > 0
              ? marlune::CountScaleColour(marlune::CountScaleIndex(most, picture.largest_count()))
              : marlune::HabitatColour(2);
      // The alpha bits are set before comparing, so that only red, green and blue decide.
      if ((shown.pixel(area.left() + x, area.top() + y) | 0xff000000) != expected) ++wrong;
    }
  }
  QCOMPARE(wrong, 0);
  // Pointing at a pixel names one of its cells.
  const std::optional<QPoint> cell = view->CellAt(area.topLeft() + QPoint(100, 50));
  QVERIFY(cell.has_value());
  // Goes back from the cell to its pixel with the same formula as above. Which of the pixel's
  // cells CellAt names is left open; it only has to be one of them.
  QCOMPARE((cell->x() - 1) * area.width() / kColumns, 100);
  QCOMPARE((cell->y() - 1) * area.height() / kRows, 50);

  // The text of a pixel names all its cells and the busiest of them, whose count gives the
  // pixel its colour; the last pixel holds the map's last row and column.
  const auto cells_of = [&](int x, int y) {
    // The cells c, from 0, with c * pixels / cells the pixel, as Scaled places them.
    const auto span = [](int pixel, int pixels, int cells) {
      // Steps up to the first cell that falls in the pixel. For pixel 1 of 4 over 10 cells, cell 2
      // gives 8 / 10 = 0 and cell 3 gives 12 / 10 = 1, so first is 3.
      int first = 0;
      while (first * pixels / cells < pixel) ++first;
      // Goes on while the next cell still falls in the pixel, and stops at the last cell of the
      // map. In the same example cell 4 gives 1 and cell 5 gives 2, so last is 4 and the result,
      // counted from 1, is cells 4 to 5.
      int last = first;
      while (last + 1 < cells && (last + 1) * pixels / cells == pixel) ++last;
      return std::pair{first + 1, last + 1};
    };
    const auto [left, right] = span(x, area.width(), kColumns);
    const auto [top, bottom] = span(y, area.height(), kRows);
    // A QRect made of two points includes both corners, so its width is right - left + 1, the
    // number of columns.
    return QRect(QPoint(left, top), QPoint(right, bottom));
  };
  QCOMPARE(view->CellsAt(area.bottomRight()), cells_of(area.width() - 1, area.height() - 1));
  QCOMPARE(view->CellsAt(area.bottomRight())->bottomRight(), QPoint(kColumns, kRows));
  QCOMPARE(view->CellsAt(area.topLeft())->topLeft(), QPoint(1, 1));
  int wrong_cells = 0;
  QPoint busiest_pixel;
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      const int32_t most = busiest[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
      // Pixels without animals are passed over: cells_of walks up from cell 0 on every call, which
      // would add up over the whole area.
      if (most == 0) continue;
      if (view->CellsAt(area.topLeft() + QPoint(x, y)) != cells_of(x, y)) ++wrong_cells;
      // A later pixel with the same count replaces an earlier one. Some pixel must match, as the
      // cell with the largest count lies in one of them.
      if (most == picture.largest_count()) busiest_pixel = QPoint(x, y);
    }
  }
  QCOMPARE(wrong_cells, 0);
  const QRect cells = cells_of(busiest_pixel.x(), busiest_pixel.y());
  // The label expected below speaks of ranges of columns and rows, so the pixel must span at least
  // two of each.
  QVERIFY(cells.width() > 1 && cells.height() > 1);
  int64_t animals = 0;
  QPoint most;
  for (int row = cells.top(); row <= cells.bottom(); ++row) {
    for (int column = cells.left(); column <= cells.right(); ++column) {
      animals += picture.Count(column, row);
      // Cells count from 1, so the null point (0, 0) can only mean that none has been taken yet.
      // The strict comparison keeps the first of equally busy cells in reading order, and the
      // label has to name the same one.
      if (most.isNull() || picture.Count(column, row) > picture.Count(most.x(), most.y())) {
        most = QPoint(column, row);
      }
    }
  }
  // The window's text uses the singular for one animal, and a cell's count may well be 1.
  const auto animals_text = [](int64_t n) {
    return n == 1 ? QStringLiteral("1 animal") : QStringLiteral("%1 animals").arg(n);
  };
  QTest::mouseMove(view, area.topLeft() + busiest_pixel);
  // Tries again while events are processed, as the label may follow the mouse a little later. The
  // count of the busiest cell is the largest of the whole picture, because busiest_pixel was
  // chosen for it.
  QTRY_COMPARE(Text("Cell_Label"),
               QStringLiteral("columns %1 to %2, rows %3 to %4: %5; the busiest cell, column %6, "
                              "row %7: habitat 2, %8")
                   .arg(cells.left())
                   .arg(cells.right())
                   .arg(cells.top())
                   .arg(cells.bottom())
                   .arg(animals_text(animals))
                   .arg(most.x())
                   .arg(most.y())
                   .arg(animals_text(picture.largest_count())));
  // A pixel without animals names its cells and their habitat.
  QPoint empty_pixel(-1, -1);
  // Ends at the first pixel without animals, in reading order; the outer condition stops the
  // search once the inner loop has broken off.
  for (int y = 0; y < area.height() && empty_pixel.x() < 0; ++y) {
    for (int x = 0; x < area.width(); ++x) {
      if (busiest[static_cast<size_t>(y) * width + static_cast<size_t>(x)] == 0) {
        empty_pixel = QPoint(x, y);
        break;
      }
    }
  }
  const QRect bare = cells_of(empty_pixel.x(), empty_pixel.y());
  QTest::mouseMove(view, area.topLeft() + empty_pixel);
  QTRY_COMPARE(Text("Cell_Label"), QStringLiteral("columns %1 to %2, rows %3 to %4: no animals, "
                                                  "habitat 2")
                                       .arg(bare.left())
                                       .arg(bare.right())
                                       .arg(bare.top())
                                       .arg(bare.bottom()));
}

void BatchViewTest::landscapeDrawnWhenMessagesAreProcessed() {
  Type("Edit5", QStringLiteral("2"));
  Click("Run_Button");
  // Kept as a number, since the same picture object goes on to the next batch. Its generation
  // carries on from there, so the difference is the number of pictures the second batch made.
  const uint64_t before = form_->map_view().picture().generation();

  // Without reproduction no count beats the record of the first batch, so the batch lets the
  // window process its messages only after each run: one new picture a run, not one a year.
  Type("Edit2", QStringLiteral("0"));
  Type("Edit5", QStringLiteral("3"));
  Click("Run_Button");
  QCOMPARE(form_->map_view().picture().generation() - before, uint64_t{3});
}

void BatchViewTest::pictureCountsAnimalsOnTheMap_data() {
  QTest::addColumn<int>("dimension_x");  // MAPDIMX; the grid always has 12 + 1 columns
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("animals");
  QTest::addColumn<int>("largest");

  QTest::newRow("map as read") << 12 << 12 << 3 << 2;
  // MAPDIMX asks for 40 columns, but the grid of 13 has indices 0 to 12 and cells start at 1, so
  // 12 columns remain.
  QTest::newRow("map size beyond the grid") << 40 << 12 << 3 << 2;
  // With a width of 0 there is no cell an animal could stand in, so none of the six is counted.
  QTest::newRow("no map") << 0 << 0 << 0 << 0;
}

void BatchViewTest::pictureCountsAnimalsOnTheMap() {
  QFETCH(int, dimension_x);
  QFETCH(int, columns);
  QFETCH(int, animals);
  QFETCH(int, largest);

  marlune::World model;
  model.MAPDIMX() = dimension_x;
  model.MAPDIMY() = 14;
  // One more than the map in each direction, as index 0 is no cell of the map: the last cell is
  // at(12, 14).
  model.HABITATMAP().Resize(13, 15);
  model.HABITATMAP().at(12, 14) = 1;
  // Two animals in the last cell, one in the first, three off the map.
  for (const auto& [x, y] : {std::pair{12, 14}, {1, 1}, {0, 5}, {13, 1}, {5, 15}, {12, 14}}) {
    // Column 0, column 13 and row 15 lie just outside the cells 1 to 12 and 1 to 14, so three of
    // the six animals are left out of the count.
    marlune::AGENT animal;
    animal.COOR_X = static_cast<uint16_t>(x);
    animal.COOR_Y = static_cast<uint16_t>(y);
    model.POPULATION.push_back(animal);
  }

  marlune::MapPicture picture;
  picture.Build(model.landscape, model);
  QCOMPARE(picture.columns(), columns);
  QCOMPARE(picture.animals(), int64_t{animals});
  QCOMPARE(picture.largest_count(), largest);
  if (columns == 0) {
    QVERIFY(picture.empty());
    QVERIFY(picture.image().isNull());
    return;
  }
  QCOMPARE(picture.rows(), 14);
  QCOMPARE(picture.Count(12, 14), 2);
  QCOMPARE(picture.Count(1, 1), 1);
  QCOMPARE(picture.Habitat(12, 14), uint8_t{1});
  // The largest count here is 2, so the last cell takes the top of the scale and the single animal
  // in cell (1, 1) the bottom. Cell (2, 1) is empty and shows its habitat.
  QCOMPARE(picture.image().pixel(11, 13), marlune::CountScaleColour(marlune::kCountColours - 1));
  QCOMPARE(picture.image().pixel(0, 0), marlune::CountScaleColour(0));
  QCOMPARE(picture.image().pixel(1, 0), marlune::HabitatColour(0));

  // The animals move to one cell: the cells they left show their habitat again.
  for (marlune::AGENT& animal : model.POPULATION) animal.COOR_X = animal.COOR_Y = 2;
  // Takes only the animals anew, on the habitat of the last Build. All six now stand in cell (2,
  // 2), including those that were off the map before, so the total rises from 3 to 6.
  picture.UpdateAnimals(model.landscape, model);
  QCOMPARE(picture.animals(), int64_t{6});
  QCOMPARE(picture.Count(2, 2), 6);
  QCOMPARE(picture.Count(12, 14), 0);
  // Cells that the animals have left must drop out of the list too, not just fall to a count of 0.
  QCOMPARE(picture.occupied().size(), size_t{1});
  QCOMPARE(picture.image().pixel(11, 13), marlune::HabitatColour(1));
  QCOMPARE(picture.image().pixel(0, 0), marlune::HabitatColour(0));
  QCOMPARE(picture.image().pixel(1, 1), marlune::CountScaleColour(marlune::kCountColours - 1));
}

void BatchViewTest::pictureOfTheSameHabitatIsKept() {
  marlune::World model;
  model.MAPDIMX() = 12;
  model.MAPDIMY() = 14;
  model.HABITATMAP().Resize(13, 15);
  model.HABITATMAP().at(3, 4) = 1;
  marlune::AGENT animal;
  animal.COOR_X = 3;
  animal.COOR_Y = 4;
  model.POPULATION.push_back(animal);
  marlune::MapPicture picture;
  picture.Build(model.landscape, model);
  // This number stands for the habitat alone: it must stay while only animals move, whereas
  // generation() counts the pictures drawn.
  const uint64_t map_generation = picture.map_generation();

  // The next batch reads the same map: the animals are taken anew on the picture kept.
  model.POPULATION.front().COOR_X = 5;
  // The cell left behind, (3, 4), must get its habitat colour back even though the habitat is not
  // drawn again. The single animal takes the top of the scale, being the largest count as well.
  picture.Build(model.landscape, model);
  QCOMPARE(picture.map_generation(), map_generation);
  QCOMPARE(picture.Count(3, 4), 0);
  QCOMPARE(picture.Count(5, 4), 1);
  QCOMPARE(picture.image().pixel(2, 3), marlune::HabitatColour(1));
  QCOMPARE(picture.image().pixel(4, 3), marlune::CountScaleColour(marlune::kCountColours - 1));

  // A map of the same size with one cell changed is a new picture.
  model.HABITATMAP().at(12, 14) = 7;
  picture.Build(model.landscape, model);
  QVERIFY(picture.map_generation() != map_generation);
  QCOMPARE(picture.Habitat(12, 14), uint8_t{7});
  QCOMPARE(picture.image().pixel(11, 13), marlune::HabitatColour(7));
  QCOMPARE(picture.image().pixel(2, 3), marlune::HabitatColour(1));
  QCOMPARE(picture.Count(5, 4), 1);
  QCOMPARE(picture.animals(), int64_t{1});
}

// The window's batch keeps its map, but the view draws whatever landscape a batch holds: with
// the landscape changing in some years, the picture of a year shows the codes in force in that
// year, and the next run starts on the batch's map again. A display that draws every year.
class EveryYearDisplay : public marlune::BatchDisplay {
 public:
  using BatchDisplay::BatchDisplay;
  // Has to be set before the first year ends: calling an empty std::function throws.
  std::function<void(const marlune::YearView&)> drawn;
  void YearEnded(const marlune::YearView& view) override {
    // The base class takes the year first, then Refresh() brings the picture up to date, and only
    // then does the callback look at it. In another order it would check the picture of an earlier
    // year.
    BatchDisplay::YearEnded(view);
    Refresh();
    drawn(view);
  }
};

void BatchViewTest::landscapeShowsTheMapInForce_data() {
  QTest::addColumn<bool>("scheduled");
  QTest::addColumn<int>("map_changes");  // new pictures of the habitat after the first
  // The two runs show the batch's map, stripes and bare west, then the batch's map, stripes and
  // bare west again: six habitats one after another, thus five after the first.
  QTest::newRow("stripes from year 30, the west bare from year 60") << true << 5;
  QTest::newRow("the batch's map throughout") << false << 0;
}

void BatchViewTest::landscapeShowsTheMapInForce() {
  QFETCH(bool, scheduled);
  QFETCH(int, map_changes);
  // The code of a cell in a year: all habitat (the map file), stripes of sink habitat from
  // year 30, and from year 60 the western half without habitat.
  const auto code_in = [scheduled](int year, int column, int) {
    // Years 1 to 29 show the map file, as does every year when nothing is scheduled.
    if (!scheduled || year < 30) return 2;
    if (year < 60) return column % 2 == 1 ? 1 : 2;
    return column <= 10 ? 0 : 2;
  };
  // Builds the scheduled maps from the same rule that the check uses, so the two cannot drift
  // apart. The codes go in row by row.
  const auto codes_of = [&](int year) {
    marlune::HabitatCodes map;
    map.columns = map.rows = 20;
    for (int row = 1; row <= 20; ++row) {
      for (int column = 1; column <= 20; ++column) {
        map.codes.push_back(static_cast<uint8_t>(code_in(year, column, row)));
      }
    }
    return map;
  };

  // Parent of all the widgets below, which it deletes. Being declared before the display, the
  // adapter and the batch, it is destroyed after them, so none of them outlives a widget it uses.
  QWidget host;
  host.resize(900, 500);
  auto* view = new marlune::MapView(&host);
  view->setGeometry(0, 0, 400, 400);
  EveryYearDisplay display(new QChartView(&host), new QChartView(&host), new QPlainTextEdit(&host),
                           view, new QLabel(&host));
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));

  int wrong_years = 0;
  int wrong_counts = 0;
  int generations = 0;
  uint64_t last_generation = 0;
  display.drawn = [&](const marlune::YearView& year) {
    const marlune::MapPicture& picture = view->picture();
    // Goes first because of the cells read next: with a picture of another size both loops are
    // skipped and the year counts as wrong.
    bool right = picture.columns() == 20 && picture.rows() == 20;
    for (int row = 1; row <= 20 && right; ++row) {
      for (int column = 1; column <= 20 && right; ++column) {
        // A cell with animals shows the colour of its count, so the habitat colour is compared
        // only where the count is 0; the code itself is compared everywhere.
        right = picture.Habitat(column, row) == code_in(year.year, column, row) &&
                (picture.Count(column, row) > 0 ||
                 picture.image().pixel(column - 1, row - 1) ==
                     marlune::HabitatColour(static_cast<uint8_t>(code_in(year.year, column, row))));
      }
    }
    if (!right) ++wrong_years;
    if (picture.animals() != year.count) ++wrong_counts;
    // The first picture counts as new whatever its number, as last_generation holds nothing
    // meaningful yet.
    if (generations == 0 || picture.map_generation() != last_generation) ++generations;
    last_generation = picture.map_generation();
  };

  marlune::DisplayAdapter adapter(display);
  marlune::Batch batch;
  // The adapter passes the batch's events on to the display, so it is attached before RUN;
  // BeginBatch() also comes first, to prepare the display for the batch.
  batch.Attach(adapter);
  if (scheduled) batch.parameters().LANDSCAPE = {{30, "", codes_of(30)}, {60, "", codes_of(60)}};
  marlune::ParameterTexts texts;
  // Parameters are given as texts, the way the window's boxes hold them; those not set here keep
  // their defaults.
  texts.N_INI = "50";
  texts.N_SIM = "2";
  display.BeginBatch();
  batch.SEED(kSeed);
  batch.RUN(texts);

  QCOMPARE(display.run(), 2);
  QCOMPARE(display.year(), 100);
  QCOMPARE(wrong_years, 0);
  QCOMPARE(wrong_counts, 0);
  // The habitat is taken anew when it changes, and only then.
  QCOMPARE(generations - 1, map_changes);
}

void BatchViewTest::countScale_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("largest");
  QTest::addColumn<int>("index");

  // With a largest count of 1 the distance from 1 to the largest is 0 and cannot be divided by, so
  // this case has a fixed answer, the top.
  QTest::newRow("one animal at most: top") << 1 << 1 << 255;
  QTest::newRow("1 at the bottom") << 1 << 50 << 0;
  QTest::newRow("largest at the top") << 50 << 50 << 255;
  // (26 - 1) * 255 / (51 - 1) is 127.5, cut down to 127.
  QTest::newRow("evenly between") << 26 << 51 << 127;
}

void BatchViewTest::countScale() {
  QFETCH(int, count);
  QFETCH(int, largest);
  QFETCH(int, index);
  QCOMPARE(marlune::CountScaleIndex(count, largest), index);
  // Darkest to lightest along the scale, habitat colours apart from the dark end.
  QVERIFY(qGray(marlune::CountScaleColour(0)) < qGray(marlune::CountScaleColour(128)));
  // Comparing the grey values at both ends and in the middle shows that the scale runs from dark
  // to light without turning back at its middle.
  QVERIFY(qGray(marlune::CountScaleColour(128)) < qGray(marlune::CountScaleColour(255)));
}

void BatchViewTest::hoverReportsCell() {
  Click("Run_Button");
  const marlune::MapPicture& picture = form_->map_view().picture();
  QPoint busiest;
  for (int row = 1; row <= picture.rows(); ++row) {
    for (int column = 1; column <= picture.columns(); ++column) {
      // Of several cells with the largest count the last one in reading order is taken; any of
      // them would do, as the text depends only on the cell and its count.
      if (picture.Count(column, row) == picture.largest_count()) busiest = {column, row};
    }
  }
  // The expected text says "animals", which is right only for a count above 1.
  QVERIFY(picture.largest_count() > 1);
  const QString expected = QStringLiteral("column %1, row %2: habitat 2, %3 animals")
                               .arg(busiest.x())
                               .arg(busiest.y())
                               .arg(picture.largest_count());

  marlune::MapView* view = View();
  const QPoint point = PointOf(busiest);
  // PointOf gives -1 if it found no room in the cell, and the mouse would then be moved outside
  // the view.
  QVERIFY(point.x() >= 0);
  QTest::mouseMove(view, point);
  QTRY_COMPARE(Text("Cell_Label"), expected);

  // Sent directly, so the test need not wait for the pointer to rest. The event carries the
  // position both in the view and on the screen.
  QHelpEvent help(QEvent::ToolTip, point, view->mapToGlobal(point));
  QApplication::sendEvent(view, &help);
  QTRY_COMPARE(QToolTip::text(), expected);

  // Off the map, over the legend.
  QTest::mouseMove(view, QPoint(view->width() - 2, view->height() / 2));
  QTRY_COMPARE(Text("Cell_Label"), QString());
}

void BatchViewTest::panelShowsSeedProgressAndSummary() {
  // No habitat to settle in: small populations die out, at different times.
  WriteFile(QStringLiteral("map.txt"), MapText(20, 20, [](int column, int) { return column % 2; }));
  Type("Seed_Edit", QStringLiteral("42"));
  Type("Edit5", QStringLiteral("4"));
  Type("Edit1", QStringLiteral("3"));
  QStringList progress;
  // Ends the connection when the test returns. Declared after progress, it is destroyed first, so
  // the lambda cannot write to a list that is gone.
  QObject context;
  // Memo1 changes once after each run, which makes it the moment to note the progress text. The
  // final "batch of 4 runs done" must come after the last change, or it would show up in the list.
  connect(Control<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged, &context,
          [&] { progress << Text("Progress_Label"); });
  Click("Run_Button");

  QCOMPARE(progress, QStringList({"run 1 of 4, year 100", "run 2 of 4, year 100",
                                  "run 3 of 4, year 100", "run 4 of 4, year 100"}));
  QCOMPARE(Text("Progress_Label"), QStringLiteral("batch of 4 runs done"));
  QCOMPARE(Text("LastSeed_Edit"), QStringLiteral("42"));
  QVERIFY(Control<QLineEdit>("LastSeed_Edit")->isReadOnly());

  // The figures of the runs in output.txt.
  const std::vector<marlune::YearCounts> runs = marlune::ReadOutputFile("output.txt");
  QCOMPARE(runs.size(), size_t{4});
  int extinct = 0;
  double years = 0;
  for (const marlune::YearCounts& run : runs) {
    // A run whose last yearly count is above 0 survived and adds nothing to the mean time.
    if (run.back() != 0) continue;
    ++extinct;
    // The first year with a count of 0, counted from 1: for counts 3, 1, 0, 0 the position is 2
    // and the time is 3 years.
    years += static_cast<double>(std::find(run.begin(), run.end(), 0) - run.begin() + 1);
  }
  // Also keeps the division by extinct below from dividing by 0.
  QVERIFY(extinct > 0);
  const marlune::Proportion p = marlune::WilsonProportion(extinct, 4);
  const QString expected =
      QStringLiteral(
          "extinct in %1 of 4 runs\nextinction probability %2\n95 % interval %3 to %4\n"
          "mean time to extinction %5 years")
          .arg(extinct)
          .arg(Control<QPlainTextEdit>("Memo1")->toPlainText())
          .arg(p.lower, 0, 'f', 2)
          .arg(p.upper, 0, 'f', 2)
          .arg(years / extinct, 0, 'f', 1);
  QCOMPARE(Text("Summary_Label"), expected);

  // A Run that fails leaves no results.
  Type("Edit10", QStringLiteral("missing.txt"));
  // Set up before the click, so that it is there when the error box opens during the batch.
  BoxWatcher watcher;
  Click("Run_Button");
  QCOMPARE(watcher.seen().size(), size_t{1});
  QCOMPARE(Text("Summary_Label"), QStringLiteral("No results: the batch ended with an error."));
  QVERIFY(!Control("SaveResults_Button")->isEnabled());
}

void BatchViewTest::seedBoxRepeatsBatch_data() {
  QTest::addColumn<QString>("seed");
  QTest::newRow("typed seed") << "123";
  QTest::newRow("clock seed, copied") << "";
}

void BatchViewTest::seedBoxRepeatsBatch() {
  QFETCH(QString, seed);

  // --seed fills the box; without it the box is empty and Run seeds from the clock.
  QCOMPARE(Text("Seed_Edit"), QString::number(kSeed));
  NewWindow(std::nullopt);
  QCOMPARE(Text("Seed_Edit"), QString());
  if (!seed.isEmpty()) Type("Seed_Edit", seed);
  Type("Edit5", QStringLiteral("2"));
  Click("Run_Button");
  // Kept as bytes: the batches repeated below must give the very same file, not merely the same
  // figures.
  const QByteArray first = ReadFile(QStringLiteral("output.txt"));
  // With an empty seed box this is where the seed drawn from the clock can be read, and so the
  // only way to repeat that batch.
  const QString used = Text("LastSeed_Edit");
  if (!seed.isEmpty()) QCOMPARE(used, seed);

  // A new window starts from empty grids, as a new process does: the seed repeats the batch.
  NewWindow(std::nullopt);
  Type("Seed_Edit", used);
  Type("Edit5", QStringLiteral("2"));
  Click("Run_Button");
  QCOMPARE(ReadFile(QStringLiteral("output.txt")), first);

  // So does the command line.
  QProcess cli;
  // Started in the same temporary folder, so it reads the same map.txt. It writes to cli.txt to
  // leave the window's output.txt alone, and options not given must default to what the window's
  // boxes hold.
  cli.start(QStringLiteral(MARLUNE_CLI), {"--seed", used, "--n-sim", "2", "--output", "cli.txt"});
  QVERIFY(cli.waitForFinished());
  QCOMPARE(cli.exitCode(), 0);
  QCOMPARE(ReadFile(QStringLiteral("cli.txt")), first);
}

void BatchViewTest::seedBoxTakesSeedsOnly_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  QTest::addColumn<QString>("note");  // on the last text refused, until the box takes one

  const QString refused = QStringLiteral(
      "Seed of next Run: \"%1\" is refused, as the seed is a whole number from 0 to 4294967295; ");
  QTest::newRow("digits") << "4294967295"
                          << "4294967295"
                          << "";
  // The tenth digit would take the number beyond 4294967295, so that key is refused and the nine
  // digits before it stay.
  QTest::newRow("beyond the largest seed")
      << "4294967296"
      << "429496729" << refused.arg("4294967296") + "the box keeps 429496729";
  // Refused characters are dropped one by one. The note stays empty at the end because the last
  // key, 3, is taken again.
  QTest::newRow("letters, signs and blanks between digits") << "-1 2x3"
                                                            << "123"
                                                            << "";
  QTest::newRow("a letter last") << "12x"
                                 << "12" << refused.arg("12x") + "the box keeps 12";
  QTest::newRow("a sign alone") << "-"
                                << ""
                                << refused.arg("-") +
                                       "the box stays empty, and each Run seeds from the clock";
}

void BatchViewTest::seedBoxTakesSeedsOnly() {
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  QFETCH(QString, note);
  // The note is about single keys, so it is compared after the whole text has been typed: only a
  // refusal at the very end leaves one behind.
  Type("Seed_Edit", typed);
  QCOMPARE(Text("Seed_Edit"), kept);
  QCOMPARE(Text("Notes_Label"), note);
  // A Run starts from the seed kept, and the note goes.
  if (!note.isEmpty()) {
    Type("Edit5", QStringLiteral("1"));
    Click("Run_Button");
    QCOMPARE(Text("Notes_Label"), QString());
    // With an empty box the seed comes from the clock and cannot be foretold, so it is not
    // compared.
    if (!kept.isEmpty()) QCOMPARE(Text("LastSeed_Edit"), kept);
  }
}

void BatchViewTest::saveChartsWritesPicture_data() {
  QTest::addColumn<QString>("answer");  // of the question where to save; empty: cancelled
  QTest::addColumn<QString>("kind");    // what is written: png, svg or nothing
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");

  QTest::newRow("PNG") << "charts.png"
                       << "png" << 1200 << 700;
  // The suffix in capitals must choose the same format as the small one.
  QTest::newRow("PNG, small") << "charts.PNG"
                              << "png" << 300 << 200;
  QTest::newRow("SVG") << "charts.svg"
                       << "svg" << 1600 << 900;
  QTest::newRow("cancelled") << ""
                             << "nothing" << 800 << 500;
  QTest::newRow("no such folder") << "missing/charts.png"
                                  << "nothing" << 800 << 500;
}

void BatchViewTest::saveChartsWritesPicture() {
  QFETCH(QString, answer);
  QFETCH(QString, kind);
  QFETCH(int, width);
  QFETCH(int, height);

  Type("Edit5", QStringLiteral("2"));
  Click("Run_Button");
  TypeNumber("PictureWidth_Edit", width);
  TypeNumber("PictureHeight_Edit", height);
  QStringList asked;
  // Stands in for the file dialog, which would wait for a user. It notes the caption and file
  // types offered and returns the row's answer.
  form_->SetSavePathQuestion([&](const QString& caption, const QString&, const QString& types) {
    asked << caption << types;
    return answer;
  });
  const QStringList files_before = QDir().entryList(QDir::Files);
  BoxWatcher watcher;
  Click("SaveCharts_Button");
  QCOMPARE(asked, QStringList({"Save charts", "PNG image (*.png);;SVG drawing (*.svg)"}));

  if (kind == "nothing") {
    QCOMPARE(QDir().entryList(QDir::Files), files_before);
    // Cancelling is no error and shows no box; a path that cannot be written shows exactly one.
    QCOMPARE(watcher.seen().size(), size_t{answer.isEmpty() ? 0u : 1u});
    if (!answer.isEmpty())
      QVERIFY(watcher.seen().front().text.startsWith("cannot write " + answer));
    return;
  }
  QVERIFY(watcher.seen().empty());
  const QByteArray data = ReadFile(answer);
  if (kind == "png") {
    QImage image;
    QVERIFY(image.loadFromData(data, "PNG"));
    QCOMPARE(image.size(), QSize(width, height));
    // The landscape is in it: the colour of the busiest cell, drawn without blending.
    const QRgb busiest = marlune::CountScaleColour(marlune::kCountColours - 1);
    bool found = false;
    for (int y = 0; y < height && !found; ++y) {
      for (int x = 0; x < width && !found; ++x) found = (image.pixel(x, y) | 0xff000000) == busiest;
    }
    QVERIFY(found);
  } else {
    QXmlStreamReader svg(data);
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name().toString(), QStringLiteral("svg"));
    QCOMPARE(svg.attributes().value("viewBox").toString(),
             QStringLiteral("0 0 %1 %2").arg(width).arg(height));
    int images = 0;
    // Reads on to the end even after an image is found, so that the error check below covers the
    // whole file.
    while (!svg.atEnd()) {
      if (svg.readNext() == QXmlStreamReader::StartElement &&
          svg.name() == QLatin1String("image")) {
        ++images;
      }
    }
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
    QVERIFY(images >= 1);  // the map's cells
  }
}

void BatchViewTest::saveResultsWritesReportAndTable() {
  QVERIFY(!Control("SaveResults_Button")->isEnabled());
  Type("Seed_Edit", QStringLiteral("42"));
  Type("Edit5", QStringLiteral("3"));
  Click("Run_Button");
  QVERIFY(Control("SaveResults_Button")->isEnabled());

  // The question returns this variable by reference, so changing it later changes the answer of
  // the next click.
  QString answer;
  form_->SetSavePathQuestion(
      [&](const QString&, const QString&, const QString&) { return answer; });
  Click("SaveResults_Button");  // cancelled
  QCOMPARE(QDir().entryList({"report*"}, QDir::Files), QStringList());

  answer = QStringLiteral("report.json");
  // One click writes two files: the report under the name given, and the table beside it with the
  // suffix .csv.
  Click("SaveResults_Button");
  const nlohmann::json report = nlohmann::json::parse(ReadFile(answer).toStdString());
  QCOMPARE(report["seed"].get<uint32_t>(), 42u);
  QCOMPARE(report["runs"].get<int>(), 3);
  QCOMPARE(report["map"]["columns"].get<int>(), 20);
  QCOMPARE(report["map"]["file"].get<std::string>(), std::string("map.txt"));
  QCOMPARE(report["parameters"]["n-sim"]["text"].get<std::string>(), std::string("3"));

  // The per-year table of the runs written to output.txt.
  const marlune::BatchSummary summary =
      marlune::Summarize(marlune::ReadOutputFile("output.txt"), 0);
  const QByteArray table = ReadFile(QStringLiteral("report.csv"));
  QVERIFY(table.startsWith("year,"));
  QCOMPARE(table.toStdString(), marlune::SummaryCsv(summary));
  QCOMPARE(report["extinction"]["runs_extinct"].get<int>(), summary.extinction.k);
  // Where the animals lived, one animal-year for each animal of each yearly count.
  int64_t counted = 0;
  for (const marlune::YearCounts& run : marlune::ReadOutputFile("output.txt")) {
    for (const int32_t n : run) counted += n;
  }
  QCOMPARE(report["habitat_use"]["animal_years"].get<int64_t>(), counted);
}

void BatchViewTest::laterBatchReportSaysHowToRepeat() {
  QString answer;
  // Gives the file name and clicks in one step; answer lies outside the lambda because the
  // question refers to it after being set.
  const auto save_results = [&](const QString& name) {
    answer = name;
    form_->SetSavePathQuestion(
        [&](const QString&, const QString&, const QString&) { return answer; });
    Click("SaveResults_Button");
  };
  // The first batch since the window opened: the command line's report, to the byte.
  Type("Seed_Edit", QStringLiteral("42"));
  Type("Edit5", QStringLiteral("2"));
  Click("Run_Button");
  save_results(QStringLiteral("first.json"));
  QProcess cli;
  cli.start(QStringLiteral(MARLUNE_CLI),
            {"--seed", "42", "--n-sim", "2", "--output", "cli.txt", "--report", "cli.json"});
  QVERIFY(cli.waitForFinished());
  QCOMPARE(cli.exitCode(), 0);
  QCOMPARE(ReadFile(QStringLiteral("first.json")), ReadFile(QStringLiteral("cli.json")));

  // A batch that fails, then a third: the model keeps its grids from one batch to the next, so
  // the third's report names the batches before it.
  Type("Edit10", QStringLiteral("missing.txt"));
  // Stays in place to the end of the test, as the missing map opens an error box here and once
  // more when the batches are repeated in the new window.
  BoxWatcher watcher;
  Click("Run_Button");
  Type("Edit10", QStringLiteral("map.txt"));
  Type("Edit1", QStringLiteral("30"));
  Type("Edit5", QStringLiteral("3"));
  Click("Run_Button");
  // Read at once, since each later batch writes output.txt anew.
  const QByteArray third_output = ReadFile(QStringLiteral("output.txt"));
  save_results(QStringLiteral("third.json"));
  const QByteArray text = ReadFile(QStringLiteral("third.json"));
  // Checked in the raw text, because nlohmann::json sorts the keys of an object when parsing and
  // the order in the file would be lost.
  QVERIFY2(text.contains("\n  \"seed\": 42,\n  \"window_batch\": {\n    \"number\": 3,\n"),
           text.left(600).constData());
  const nlohmann::json report = nlohmann::json::parse(text.toStdString());
  const nlohmann::json& window = report["window_batch"];
  QVERIFY(window["repeat"].get<std::string>().find("start the window again") != std::string::npos);
  // The failed batch counts as well: it is listed with its error, and the third batch has number
  // 3.
  QCOMPARE(window["before"].size(), size_t{2});
  const nlohmann::json& first = window["before"][0];
  const nlohmann::json& failed = window["before"][1];
  QCOMPARE(first["seed"].get<uint32_t>(), 42u);
  QCOMPARE(first["map"].get<std::string>(), std::string("map.txt"));
  QCOMPARE(first["parameters"]["n-sim"].get<std::string>(), std::string("2"));
  QCOMPARE(first["parameters"]["n-ini"].get<std::string>(), std::string("100"));
  QCOMPARE(first["parameters"].size(), size_t{14});
  QVERIFY(!first.contains("error"));
  QCOMPARE(failed["map"].get<std::string>(), std::string("missing.txt"));
  QCOMPARE(failed["error"].get<std::string>(), std::string("missing.txt: File not found"));
  QCOMPARE(report["parameters"]["n-ini"]["text"].get<std::string>(), std::string("30"));

  // The seed alone gives other results...
  cli.start(QStringLiteral(MARLUNE_CLI),
            {"--seed", "42", "--n-ini", "30", "--n-sim", "3", "--output", "cli.txt"});
  QVERIFY(cli.waitForFinished());
  // The command line starts from empty grids, whereas the third batch of the window started from
  // those its earlier batches left, so the same seed leads elsewhere.
  QVERIFY(ReadFile(QStringLiteral("cli.txt")) != third_output);
  // ...the batches before it, as the report names them, repeat it.
  NewWindow(std::nullopt);
  // Goes through the earlier batches in their order, the failed one included. Only the seed, the
  // map and the two numbers are typed, as the other boxes were never changed.
  for (const nlohmann::json& batch : window["before"]) {
    Type("Seed_Edit", QString::number(batch["seed"].get<uint32_t>()));
    Type("Edit10", QString::fromStdString(batch["map"].get<std::string>()));
    Type("Edit1", QString::fromStdString(batch["parameters"]["n-ini"].get<std::string>()));
    Type("Edit5", QString::fromStdString(batch["parameters"]["n-sim"].get<std::string>()));
    Click("Run_Button");
  }
  Type("Seed_Edit", QStringLiteral("42"));
  Type("Edit10", QStringLiteral("map.txt"));
  Type("Edit1", QStringLiteral("30"));
  Type("Edit5", QStringLiteral("3"));
  Click("Run_Button");
  QCOMPARE(ReadFile(QStringLiteral("output.txt")), third_output);
}

void BatchViewTest::keyboardReachesBatchControls() {
  // A batch must be done first: until then SaveResults_Button is disabled, and Tab passes over
  // disabled controls.
  Click("Run_Button");
  // The name of the control that has the focus (a spin box's, not its line edit's).
  const auto focused = [this] {
    // Inside a spin box the line edit may hold the focus; its parent is then the spin box, whose
    // name is the one the test knows.
    QWidget* widget = form_->focusWidget();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget->parentWidget())) widget = spin;
    return widget->objectName();
  };
  Control("Edit10")->setFocus();
  QStringList forward;
  // Each key goes to whichever control has the focus by then, so the list follows the real tab
  // order. LastSeed_Edit is read-only but not disabled, so it is still a stop on the way.
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(form_->focusWidget(), Qt::Key_Tab);
    forward << focused();
  }
  QCOMPARE(forward,
           QStringList({"Seed_Edit", "LastSeed_Edit", "PictureWidth_Edit", "PictureHeight_Edit",
                        "SaveCharts_Button", "SaveResults_Button", "Run_Button"}));
  QStringList back;
  // Starts from Run_Button, where the seven Tabs ended, and must meet the same controls in
  // reverse.
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(form_->focusWidget(), Qt::Key_Backtab);
    back << focused();
  }
  QCOMPARE(back, QStringList({"SaveResults_Button", "SaveCharts_Button", "PictureHeight_Edit"}));
}

// Supplies main() with a QApplication and runs the tests. The .moc file is included after it
// because the class with Q_OBJECT is declared in this source file; without it the class would lack
// its meta-object code and fail to link.
QTEST_MAIN(BatchViewTest)
#include "batch_view_test.moc"
