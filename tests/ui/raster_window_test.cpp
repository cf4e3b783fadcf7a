// The window on a GIS raster: a GeoTIFF holding the codes of the bundled map runs the batch the
// map text runs, as the command line does.

#include <QFile>
#include <QLineEdit>
#include <QtTest>
#include <string>
#include <utility>
#include <vector>

#include "gis/raster_files.hpp"
#include "ui/map_view.hpp"
#include "ui/marlune_form.hpp"
#include "ui_support.hpp"

namespace {

constexpr uint32_t kSeed = 11;

// The codes of a map text, row after row, the first row the north one, in a raster of its size.
RasterContent RasterOf(const QByteArray& map) {
  RasterContent raster;
  const QList<QByteArray> lines = map.split('\n');
  const QList<QByteArray> size = lines.front().simplified().split(' ');
  raster.columns = size[0].toInt();
  raster.rows = size[1].toInt();
  for (int row = 1; row <= raster.rows; ++row) {
    for (const QByteArray& code : lines[row].simplified().split(' ')) {
      raster.values.push_back(code.toInt());
    }
  }
  return raster;
}

}  // namespace

class RasterWindowTest : public WindowFixture {
  Q_OBJECT

 private slots:
  void geoTiffRunsTheBatchOfItsMapText();

 private:
  // Runs a batch of three runs on the map named in a window just opened, as the batch of a
  // window depends on the batches it ran before; returns its output.txt.
  QByteArray RunOn(const QString& map) {
    form_ = std::make_unique<marlune::Tmarlune_Form>(kSeed);
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get())) return {};
    for (const auto& [name, text] : {std::pair{"Edit5", QStringLiteral("3")}, {"Edit10", map}}) {
      QLineEdit* edit = Control<QLineEdit>(name);
      edit->selectAll();
      QTest::keyClicks(edit, text);
    }
    QFile::remove(QStringLiteral("output.txt"));
    Click("Run_Button");
    return ReadFile(QStringLiteral("output.txt"));
  }
};

void RasterWindowTest::geoTiffRunsTheBatchOfItsMapText() {
  const QByteArray map = ReadFile(QStringLiteral(MARLUNE_MAP));
  EnterFolder(map);
  const RasterContent raster = RasterOf(map);
  QCOMPARE(raster.values.size(), static_cast<size_t>(raster.columns * raster.rows));
  WriteRaster("map.tif", "GTiff", raster);

  BoxWatcher watcher;
  const QByteArray from_text = RunOn(QStringLiteral("map.txt"));
  const QByteArray from_raster = RunOn(QStringLiteral("map.tif"));
  QVERIFY(watcher.seen().empty());
  QCOMPARE(from_text.count('\n'), 400);
  QCOMPARE(from_raster, from_text);
  // The landscape is the raster's.
  QCOMPARE(form_->map_view().picture().columns(), raster.columns);
  QCOMPARE(form_->map_view().picture().rows(), raster.rows);
  LeaveFolder();
}

QTEST_MAIN(RasterWindowTest)
#include "raster_window_test.moc"
