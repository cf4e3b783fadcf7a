/*
 * Draws a habitat map with its animal counts and a legend into a widget or another painter, and
 * says in words which cells lie under the mouse. Show and ShowAnimals refresh the one MapPicture
 * that painting and pointing both read, then ask for a repaint. Painting goes from Place, which
 * settles the rectangles, through Scaled, which makes the pixels, to PaintLegend. Pointing goes
 * back from a pixel to its cells with CellsAt, so its arithmetic has to stay the inverse of the
 * one in Scaled and ReducedHabitat. The scaled images are kept between paints and are valid only
 * for the picture's generation numbers they were made from.
 */
#include "ui/map_view.hpp"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/map_colours.hpp"

namespace marlune {

namespace {

// Must stay wider than the one-pixel frame around the map: ShowAnimals redraws the map with that
// frame, and the legend is left out only while that part does not touch it.
constexpr int kGap = 8;              // between the map and the legend
constexpr int kBarWidth = 14;        // of the count scale and the habitat swatches
constexpr QRgb kFrame = 0xff808080;  // around the map and the legend's boxes

// The count scale as a one-pixel-wide column, the largest count at the top.
QImage CountScaleColumn() {
  QImage column(1, kCountColours, QImage::Format_RGB32);
  for (int i = 0; i < kCountColours; ++i) {
    // Index 0 goes to row 255 and index 255 to row 0, because image rows count downwards.
    column.setPixel(0, kCountColours - 1 - i, CountScaleColour(i));
  }
  return column;
}

// The habitat greens from code 2 at the bottom to 255 at the top.
QImage HabitatColumn() {
  // 254 rows for the codes 2 to 255: code 2 lands in row 253, code 255 in row 0. Codes 0 and 1
  // have swatches of their own in the legend.
  QImage column(1, 254, QImage::Format_RGB32);
  for (int code = 2; code <= 255; ++code) {
    column.setPixel(0, 255 - code, HabitatColour(static_cast<uint8_t>(code)));
  }
  return column;
}

QString Animals(int64_t count) {
  return count == 1 ? QStringLiteral("1 animal") : QStringLiteral("%1 animals").arg(count);
}

}  // namespace

MapView::MapView(QWidget* parent) : QWidget(parent) {}

void MapView::Show(const Landscape& landscape, const Population& population) {
  picture_.Build(landscape, population);
  // The mouse may rest on a cell whose contents have just changed, and no mouse event would tell.
  // An empty text means that no cell is being reported, so there is nothing to renew.
  if (!hovered_.isEmpty()) ReportCell(mapFromGlobal(QCursor::pos()));
  update();
}

void MapView::ShowAnimals(const Landscape& landscape, const Population& population) {
  // Both values are noted before the update, which may overwrite them; the comparison below needs
  // the old ones.
  const uint64_t map_generation = picture_.map_generation();
  const int32_t largest = picture_.largest_count();
  picture_.UpdateAnimals(landscape, population);
  if (!hovered_.isEmpty()) ReportCell(mapFromGlobal(QCursor::pos()));
  // The legend and the map's place follow the largest count alone: while it stays, the map is
  // all there is to draw anew.
  if (picture_.map_generation() == map_generation && picture_.largest_count() == largest) {
    // One pixel more on each side takes in the frame, which Paint draws just outside the map.
    update(MapArea().adjusted(-1, -1, 1, 1));
  } else {
    update();
  }
}

int MapView::LegendWidth(const QFont& font) const {
  const QFontMetrics metrics(font);
  int legend_width = kBarWidth + 4;
  // Every largest count up to 100000 is measured as 100000, so the legend keeps its width, and the
  // map its place, while the counts grow and shrink below that.
  for (const QString& text : {QStringLiteral("animals per"), QStringLiteral("no habitat"),
                              QString::number(std::max(picture_.largest_count(), 100000))}) {
    legend_width = std::max(legend_width, kBarWidth + 4 + metrics.horizontalAdvance(text));
  }
  return legend_width;
}

int MapView::LegendMinimumHeight(const QFont& font) {
  // Two lines of heading, a count scale three lines high with a line below it, and three
  // habitat swatches (see PaintLegend).
  const int line = QFontMetrics(font).height();
  // In lines: 2 of heading, a half as a gap, 3 of scale, 1 below it and 3 of swatches make 9 1/2;
  // the 6 pixels are the 2 added to each swatch. A line of 16 pixels gives 152 + 6 = 158.
  return line * 19 / 2 + 6;
}

int MapView::WidthFor(int height, const QFont& font) const {
  // The exact proportion, without the rounding down to whole pixels per cell that Place does. A
  // map of 200 by 100 cells at height 550 asks for 1100 pixels, of which Place then fills 1000 by
  // 500. An empty picture is tested first, as its row count may be zero.
  const double map_width = picture_.empty()
                               ? height
                               : static_cast<double>(height) * picture_.columns() / picture_.rows();
  return static_cast<int>(std::ceil(map_width)) + kGap + LegendWidth(font);
}

int MapView::HeightFor(int width, const QFont& font) const {
  const int map_width = std::max(0, width - kGap - LegendWidth(font));
  const double map_height =
      picture_.empty() ? map_width
                       : static_cast<double>(map_width) * picture_.rows() / picture_.columns();
  return std::max(static_cast<int>(std::ceil(map_height)), LegendMinimumHeight(font));
}

MapView::Placement MapView::Place(const QRect& area, const QFont& font) const {
  const int legend_width = LegendWidth(font);
  Placement place;
  // The legend's width is taken off first, so in a narrow area the map gives way and may be left
  // with no width at all.
  const QRect room(area.left(), area.top(), std::max(0, area.width() - legend_width - kGap),
                   area.height());
  const auto legend_beside = [&](const QRect& map) {
    // Centred on the map's middle, then pushed back inside the area: a low map near an edge would
    // otherwise send a taller legend beyond it. The area's height is the upper limit even where
    // the texts need more.
    const int height = std::min(area.height(), std::max(map.height(), LegendMinimumHeight(font)));
    const int top =
        std::max(area.top(), std::min(map.center().y() - height / 2, area.bottom() - height + 1));
    return QRect(area.right() - legend_width + 1, top, legend_width, height);
  };
  if (picture_.empty() || room.isEmpty()) {
    place.map = room;
    place.legend = QRect(area.right() - legend_width + 1, area.top(), legend_width, area.height());
    return place;
  }
  double scale = std::min(static_cast<double>(room.width()) / picture_.columns(),
                          static_cast<double>(room.height()) / picture_.rows());
  // 200 columns in 700 pixels would give 3.5 pixels per cell and cells of unequal width; 3 gives
  // 600 pixels, with 50 left free on either side. Below 1 the scale stays fractional, as rounding
  // down would give 0.
  if (scale >= 1) scale = std::floor(scale);
  // At least one pixel each way: a map of 2000 by 1 cells at scale 0.25 would otherwise round to a
  // height of 0.
  const QSize size(std::max(1, static_cast<int>(std::lround(picture_.columns() * scale))),
                   std::max(1, static_cast<int>(std::lround(picture_.rows() * scale))));
  place.map = QRect(QPoint(room.left() + (room.width() - size.width()) / 2,
                           room.top() + (room.height() - size.height()) / 2),
                    size);
  place.legend = legend_beside(place.map);
  return place;
}

const QImage& MapView::Scaled(QSize size) {
  // Expects a picture that is not empty. There is room for one size only, so drawing a picture
  // file at another size replaces the widget's image, which is made again at the next paint. The
  // reference holds until the next call.
  if (scaled_generation_ == picture_.generation() && scaled_.size() == size) return scaled_;
  scaled_generation_ = picture_.generation();
  const QImage& cells = picture_.image();
  if (size.width() >= cells.width() && size.height() >= cells.height()) {
    // The nearest cell, so that cells keep sharp edges.
    scaled_ = cells.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return scaled_;
  }
  // Reduced: the habitat is reduced once a map; the animals are placed on it each time, the
  // busiest cell of a pixel giving its colour, so that no animal is lost from sight.
  scaled_ = ReducedHabitat(size).copy();
  const auto width = static_cast<size_t>(size.width());
  std::vector<int32_t> busiest(width * static_cast<size_t>(size.height()), 0);
  const auto columns = static_cast<size_t>(picture_.columns());
  for (const size_t cell : picture_.occupied()) {
    // Multiplied before dividing, in whole numbers: with 1000 columns on 400 pixels, the column at
    // offset 5 goes to 5 * 400 / 1000 = pixel 2. ReducedHabitat places its cells by the same rule,
    // so animals and habitat stay aligned.
    const size_t x = cell % columns * width / columns;
    const size_t y =
        cell / columns * static_cast<size_t>(size.height()) / static_cast<size_t>(picture_.rows());
    int32_t& most = busiest[y * width + x];
    most = std::max(most, picture_.CountAt(cell));
  }
  // Counts are ranked against the largest of the whole map, so a colour means the same number here
  // as on the legend's scale.
  const int32_t largest = picture_.largest_count();
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(scaled_.scanLine(y));
    const int32_t* most = &busiest[static_cast<size_t>(y) * width];
    for (int x = 0; x < size.width(); ++x) {
      if (most[x] > 0) line[x] = CountScaleColour(CountScaleIndex(most[x], largest));
    }
  }
  return scaled_;
}

const QImage& MapView::ReducedHabitat(QSize size) {
  // Keyed on the map's generation, not the picture's: new animals on the same map cost no new pass
  // over all its cells.
  if (reduced_map_generation_ == picture_.map_generation() && reduced_habitat_.size() == size) {
    return reduced_habitat_;
  }
  reduced_map_generation_ = picture_.map_generation();
  // The mean colour of the habitat of the cells of each pixel.
  const int columns = picture_.columns();
  const int rows = picture_.rows();
  const auto width = static_cast<size_t>(size.width());
  std::vector<int> pixel_x(static_cast<size_t>(columns));
  // Worked out once for a row and reused for every row. The product is taken in 64 bits, since
  // columns times pixels can exceed an int.
  for (int column = 0; column < columns; ++column) {
    pixel_x[static_cast<size_t>(column)] =
        static_cast<int>(static_cast<int64_t>(column) * size.width() / columns);
  }
  struct Sum {
    uint64_t red = 0, green = 0, blue = 0, cells = 0;
  };
  std::vector<Sum> sums(width * static_cast<size_t>(size.height()));
  for (int row = 1; row <= rows; ++row) {
    Sum* line =
        &sums[static_cast<size_t>(static_cast<int64_t>(row - 1) * size.height() / rows) * width];
    for (int column = 1; column <= columns; ++column) {
      const QRgb colour = picture_.HabitatColourOf(picture_.Habitat(column, row));
      Sum& sum = line[pixel_x[static_cast<size_t>(column - 1)]];
      sum.red += static_cast<uint64_t>(qRed(colour));
      sum.green += static_cast<uint64_t>(qGreen(colour));
      sum.blue += static_cast<uint64_t>(qBlue(colour));
      ++sum.cells;
    }
  }
  reduced_habitat_ = QImage(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(reduced_habitat_.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const Sum& sum = sums[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
      // Adding half the divisor rounds to the nearest value: a sum of 7 over 2 cells gives (7 + 1)
      // / 2 = 4. The lower limit of 1 keeps a pixel without cells from dividing by zero.
      const uint64_t n = std::max<uint64_t>(sum.cells, 1);
      line[x] =
          qRgb(static_cast<int>((sum.red + n / 2) / n), static_cast<int>((sum.green + n / 2) / n),
               static_cast<int>((sum.blue + n / 2) / n));
    }
  }
  return reduced_habitat_;
}

void MapView::Paint(QPainter& painter, const QRect& area) {
  Paint(painter, area, font(), area);
}

void MapView::Paint(QPainter& painter, const QRect& area, const QFont& font) {
  Paint(painter, area, font, area);
}

// The placement follows from the whole area, and the exposed part decides only about the legend.
// Without a map there is a framed hint and no legend.
void MapView::Paint(QPainter& painter, const QRect& area, const QFont& font, const QRect& exposed) {
  const Placement place = Place(area, font);
  painter.save();
  painter.setFont(font);
  if (picture_.empty()) {
    painter.setPen(QColor(kFrame));
    painter.drawRect(place.map.adjusted(0, 0, -1, -1));
    painter.drawText(place.map, Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("The landscape appears here when a batch runs."));
    painter.restore();
    return;
  }
  // The cells at the resolution of the device, so that a picture file holds them sharp too.
  const QRectF device = painter.transform().mapRect(QRectF(place.map));
  // A place 300 pixels wide under a painter scaled by 4 asks Scaled for 1200 pixels. Smoothing is
  // then switched off, as it would blend the colours of neighbouring cells.
  const QSize pixels(std::max(1, static_cast<int>(std::lround(device.width()))),
                     std::max(1, static_cast<int>(std::lround(device.height()))));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRectF(place.map), Scaled(pixels));
  painter.setPen(QColor(kFrame));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(place.map).adjusted(-0.5, -0.5, 0.5, 0.5));
  if (exposed.intersects(place.legend)) PaintLegend(painter, place.legend);
  painter.restore();
}

void MapView::PaintLegend(QPainter& painter, const QRect& legend) const {
  const QFontMetrics metrics(painter.font());
  const int line = metrics.height();
  const int text_left = legend.left() + kBarWidth + 4;
  const auto text_at = [&](int centre_y, const QString& text) {
    painter.drawText(QRect(text_left, centre_y - line / 2, legend.right() - text_left + 1, line),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(legend.left(), legend.top(), legend.width(), 2 * line),
                   Qt::AlignLeft | Qt::AlignTop, QStringLiteral("animals per\ncell"));

  // The count scale, 1 at the bottom and the largest count at the top.
  const int swatches = 3 * (line + 2);
  const int bar_top = legend.top() + 2 * line + line / 2;
  // The scale takes what the heading, the swatches and one free line leave. In a legend 158 pixels
  // high with lines of 16, it starts at 40 and gets 157 - 54 - 16 - 40 = 47 pixels, about three
  // lines. In a lower legend it keeps one line.
  const int bar_height = std::max(line, legend.bottom() - swatches - line - bar_top);
  const QRect bar(legend.left(), bar_top, kBarWidth, bar_height);
  const int32_t largest = picture_.largest_count();
  if (largest > 0) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(bar, CountScaleColumn());
    painter.setPen(QColor(kFrame));
    painter.drawRect(QRectF(bar).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setPen(palette().color(QPalette::WindowText));
    text_at(bar.top() + line / 2, QString::number(largest));
    // From 3 on there is a whole number between the ends; for 2 the middle would be 1 again. With
    // a largest count of 9 the middle is 5, placed (5 - 1) / (9 - 1) = half way up, the same even
    // spacing as the colours. One line is taken off the height so that the labels stay within the
    // bar.
    if (largest >= 3) {
      const int32_t middle = (largest + 1) / 2;
      const int y =
          bar.bottom() - static_cast<int>(std::lround(static_cast<double>(middle - 1) /
                                                      (largest - 1) * (bar.height() - line)));
      text_at(y - line / 2, QString::number(middle));
    }
    if (largest > 1) text_at(bar.bottom() - line / 2, QStringLiteral("1"));
  } else {
    text_at(bar.top() + line / 2, QStringLiteral("none"));
  }

  // The habitat under the cells without animals.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Counted up from the bottom edge; each call of swatch draws one row and moves y down to the
  // next.
  int y = legend.bottom() - swatches + 1;
  const auto swatch = [&](const QImage& colours, const QString& text) {
    const QRect box(legend.left(), y + 1, kBarWidth, line - 2);
    painter.drawImage(box, colours);
    painter.setPen(QColor(kFrame));
    painter.drawRect(QRectF(box).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setPen(palette().color(QPalette::WindowText));
    text_at(y + line / 2, text);
    y += line + 2;
  };
  QImage none(1, 1, QImage::Format_RGB32);
  none.fill(HabitatColour(0));
  QImage sink(1, 1, QImage::Format_RGB32);
  sink.fill(HabitatColour(1));
  swatch(none, QStringLiteral("no habitat"));
  swatch(sink, QStringLiteral("sink"));
  // The quarter turn clockwise lays the column on its side, with code 2 at the left and 255 at the
  // right.
  swatch(HabitatColumn().transformed(QTransform().rotate(90)), QStringLiteral("habitat"));
}

std::optional<QRect> MapView::CellsAt(QPoint position) const {
  if (picture_.empty()) return std::nullopt;
  const QRect map = MapArea();
  if (!map.contains(position)) return std::nullopt;
  // Enlarged, a pixel lies in one cell. Reduced, cell c (from 0) lies in pixel c * pixels /
  // cells (see Scaled): the pixel holds the cells from the first whose pixel it is up to the
  // first of the next pixel, the last pixel the map's last cells.
  const auto first_cell = [](int64_t pixel, int pixels, int cells) {
    const int64_t scaled = pixel * cells;
    // Rounded up when reduced: with 1000 cells on 400 pixels, pixel 2 starts at cell 5 and pixel 3
    // at cell 8, so pixel 2 holds cells 5 to 7, reported as 6 to 8. Rounding down would claim
    // cells that Scaled draws in the pixel before.
    return static_cast<int>(pixels >= cells ? scaled / pixels : (scaled + pixels - 1) / pixels);
  };
  const auto span = [&](int pixel, int pixels, int cells) {
    const int first = first_cell(pixel, pixels, cells);
    const int last = pixels >= cells ? first : first_cell(int64_t{pixel} + 1, pixels, cells) - 1;
    return std::pair{first + 1, last + 1};
  };
  const auto [left, right] = span(position.x() - map.left(), map.width(), picture_.columns());
  const auto [top, bottom] = span(position.y() - map.top(), map.height(), picture_.rows());
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<QPoint> MapView::CellAt(QPoint position) const {
  const std::optional<QRect> cells = CellsAt(position);
  if (!cells) return std::nullopt;
  return cells->topLeft();
}

QString MapView::CellText(QPoint cell) const {
  return QStringLiteral("column %1, row %2: habitat %3, %4")
      .arg(cell.x())
      .arg(cell.y())
      .arg(picture_.Habitat(cell.x(), cell.y()))
      .arg(Animals(picture_.Count(cell.x(), cell.y())));
}

// The cells must lie within the map, as those from CellsAt do; nothing is checked here.
QString MapView::CellsText(const QRect& cells) const {
  if (cells.width() == 1 && cells.height() == 1) return CellText(cells.topLeft());
  // The busiest cell gives the pixel its colour; without animals the pixel shows the mean
  // colour of the cells' habitat.
  int64_t animals = 0;
  QPoint busiest;
  int32_t most = 0;
  uint8_t lowest = 255;
  uint8_t highest = 0;
  for (int row = cells.top(); row <= cells.bottom(); ++row) {
    for (int column = cells.left(); column <= cells.right(); ++column) {
      const int32_t count = picture_.Count(column, row);
      animals += count;
      // Of equally busy cells the first is named, row by row from the top.
      if (count > most) {
        most = count;
        busiest = QPoint(column, row);
      }
      lowest = std::min(lowest, picture_.Habitat(column, row));
      highest = std::max(highest, picture_.Habitat(column, row));
    }
  }
  const QString block = QStringLiteral("columns %1 to %2, rows %3 to %4: ")
                            .arg(cells.left())
                            .arg(cells.right())
                            .arg(cells.top())
                            .arg(cells.bottom());
  if (most > 0) {
    return block + QStringLiteral("%1; the busiest cell, ").arg(Animals(animals)) +
           CellText(busiest);
  }
  return block + (lowest == highest
                      ? QStringLiteral("no animals, habitat %1").arg(lowest)
                      : QStringLiteral("no animals, habitat %1 to %2").arg(lowest).arg(highest));
}

void MapView::ReportCell(QPoint position) {
  const std::optional<QRect> cells = CellsAt(position);
  const QString text = cells ? CellsText(*cells) : QString();
  // Moving within one cell, or a new year that leaves it as it was, sends no signal.
  if (text == hovered_) return;
  hovered_ = text;
  emit CellHovered(text);
}

bool MapView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<QRect> cells = CellsAt(help->pos());
    if (cells) {
      QToolTip::showText(help->globalPos(), CellsText(*cells), this);
    } else {
      QToolTip::hideText();
      // Off the map the event is ignored, which lets the parent widget answer it.
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void MapView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Laid out on the whole widget even when only a part is exposed, or a partial repaint would put
  // the map elsewhere.
  Paint(painter, rect(), font(), event->rect());
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  ReportCell(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void MapView::leaveEvent(QEvent* event) {
  // A point outside the widget is never on the map, so this clears the reported text.
  ReportCell(QPoint(-1, -1));
  QWidget::leaveEvent(event);
}

}  // namespace marlune
