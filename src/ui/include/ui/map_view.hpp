#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/map_picture.hpp"

class QPainter;

namespace marlune {

class Landscape;
class Population;

// The landscape of the last batch: the habitat map with the animals of each cell over it, kept
// to the map's proportions and scaled to the widget, and a legend beside it as high as the map.
// Pointing at a cell reports its column, row, habitat code and count; on a reduced map, where a
// pixel shows several cells, the cells of the pixel and the busiest of them.
class MapView : public QWidget {
  Q_OBJECT

 public:
  explicit MapView(QWidget* parent = nullptr);

  // Takes the landscape and the population as they are now and redraws.
  void Show(const Landscape& landscape, const Population& population);
  // Takes the animals anew on the map last shown, and the habitat too when the landscape's
  // codes changed since (see MapPicture::UpdateAnimals).
  void ShowAnimals(const Landscape& landscape, const Population& population);
  const MapPicture& picture() const { return picture_; }

  // Draws the map and its legend into `area` of any painter, the widget's or a picture file's,
  // the legend in the widget's font or in `font`. The cells are drawn sharp at the painter's
  // resolution.
  void Paint(QPainter& painter, const QRect& area);
  void Paint(QPainter& painter, const QRect& area, const QFont& font);
  // The width the map and its legend fill when they are given `height`, in `font`: the map at
  // its proportions (square while there is none) and the legend beside it.
  int WidthFor(int height, const QFont& font) const;
  // The height they fill when given `width`: the map at its proportions, or the height the
  // legend's texts need where that is more.
  int HeightFor(int width, const QFont& font) const;

  // Where the map and the legend go in an area, their texts in `font`: whole-number pixels per
  // cell when the cells are larger than a pixel. The legend is as high as the map, or as high
  // as its texts need where the map is lower.
  struct Placement {
    QRect map;
    QRect legend;
  };
  Placement Place(const QRect& area, const QFont& font) const;
  // The height the legend's texts need.
  static int LegendMinimumHeight(const QFont& font);
  // Where the map is drawn on the widget.
  QRect MapArea() const { return Place(rect(), font()).map; }
  // The cells, columns and rows from 1, that the pixel under a point of the widget shows: one
  // cell where the map is enlarged, a block of them where it is reduced; nothing off the map.
  std::optional<QRect> CellsAt(QPoint position) const;
  // The first of them.
  std::optional<QPoint> CellAt(QPoint position) const;
  QString CellText(QPoint cell) const;
  // What a pixel showing these cells shows: the cell's text for one cell; for a block, the
  // block, its animals and the busiest of its cells, or its habitat when it has none.
  QString CellsText(const QRect& cells) const;

 signals:
  // The text of the cell under the mouse; empty when the mouse leaves the map.
  void CellHovered(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int LegendWidth(const QFont& font) const;
  // Paint, leaving out the legend when it lies outside `exposed`, the part to be drawn.
  void Paint(QPainter& painter, const QRect& area, const QFont& font, const QRect& exposed);
  // The map's image at `size` device pixels, kept until the picture or the size changes.
  // Enlarged, each pixel shows its cell; reduced, each pixel the busiest of its cells, or
  // the mean colour of their habitat when none has animals.
  const QImage& Scaled(QSize size);
  const QImage& ReducedHabitat(QSize size);
  void PaintLegend(QPainter& painter, const QRect& legend) const;
  void ReportCell(QPoint position);

  MapPicture picture_;
  QImage scaled_;
  uint64_t scaled_generation_ = 0;
  QImage reduced_habitat_;
  uint64_t reduced_map_generation_ = 0;
  QString hovered_;
};

}  // namespace marlune
