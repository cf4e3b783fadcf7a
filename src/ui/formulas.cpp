// Draws the picture of the three density-dependent rate formulas shown beside the parameters:
// one formula a line, light bold letters on a grey ground, 387 x 223 pixels.
//
// Usage: marlune_formulas OUTPUT.png   (needs a Qt platform; QT_QPA_PLATFORM=offscreen will do)

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>

namespace {

constexpr int kWidth = 387;
constexpr int kHeight = 223;

const QColor kGround(128, 128, 128);
const QColor kLetters(240, 240, 240);

// Each exponent stands inline after N rather than raised.
const QString kFormulas[] = {
    QString::fromUtf8("S = Smax / (1 + \u03b1s N \u03b2s)"),
    QString::fromUtf8("R = Rmax / (1 + \u03b1r N \u03b2r)"),
    QString::fromUtf8("D = Dmax / (1 + \u03b1d N \u03b2d)"),
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: marlune_formulas OUTPUT.png\n", stderr);
    return 2;
  }

  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(kGround);

  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(24);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(kLetters);

  const int line_height = kHeight / 3;
  for (int line = 0; line < 3; ++line) {
    const QRect box(0, line * line_height, kWidth, line_height);
    painter.drawText(box, Qt::AlignCenter, kFormulas[line]);
  }
  painter.end();

  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "marlune_formulas: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
