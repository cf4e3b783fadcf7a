// The desktop window of the population model.
//
// Usage: marlune [--seed N]
// --seed puts N (0..4294967295) into the window's seed box: every press of "Run" then starts the
// generator from N, so that a batch can be repeated; with the box empty each press seeds from
// the clock. The map name typed into the window is relative to the working directory, and so is
// output.txt.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "ui/marlune_form.hpp"
#include "ui/seed_option.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Individual-based population model."));
  parser.addHelpOption();
  const QCommandLineOption seed_option(
      QStringLiteral("seed"),
      QStringLiteral("Put N (0..4294967295) in the seed box: every Run starts the generator "
                     "from it instead of seeding from the clock."),
      QStringLiteral("N"));
  parser.addOption(seed_option);
  parser.process(app);

  std::optional<uint32_t> seed;
  if (parser.isSet(seed_option)) {
    seed = marlune::ParseSeed(parser.value(seed_option));
    if (!seed) {
      std::fprintf(stderr, "%s: --seed needs an integer from 0 to 4294967295, not '%s'\n",
                   qPrintable(QCoreApplication::applicationName()),
                   qPrintable(parser.value(seed_option)));
      return 1;
    }
  }

  marlune::Tmarlune_Form marlune_Form(seed);
  marlune_Form.show();
  return app.exec();
}
