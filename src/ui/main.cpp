// The desktop window of the population model.
//
// Usage: marlune [--seed N]
// --seed puts N (0..4294967295) into the window's seed box: every press of "Run" then starts the
// generator from N, so that a batch can be repeated; with the box empty each press seeds from
// the clock. The map name typed into the window is relative to the working directory, and so is
// output.txt. --help and --version print and leave.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <string_view>

#include "analysis/version_line.hpp"
#include "ui/marlune_form.hpp"
#include "ui/seed_option.hpp"

namespace {

// Whether the words ask only for the help or the version. Those are answered without a display,
// so that they work where the window cannot open (a build machine making the manual page).
bool AsksForTextOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "-h" || word == "-?" || word == "--help" || word == "--help-all" || word == "-v" ||
        word == "--version") {
      return true;
    }
  }
  return false;
}

// Reads the window's options; prints the help or the version and ends the program when asked.
void ReadOptions(QCommandLineParser& parser, const QCommandLineOption& seed_option,
                 const QCoreApplication& app) {
  parser.setApplicationDescription(QStringLiteral("Individual-based population model."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(seed_option);
  parser.process(app);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationVersion(QString::fromStdString(marlune::VersionText()));
  const QCommandLineOption seed_option(
      QStringLiteral("seed"),
      QStringLiteral("Put N (0..4294967295) in the seed box: every Run starts the generator "
                     "from it instead of seeding from the clock."),
      QStringLiteral("N"));
  if (AsksForTextOnly(argc, argv)) {
    const QCoreApplication text_only(argc, argv);
    QCommandLineParser parser;
    ReadOptions(parser, seed_option, text_only);
    return 0;  // not reached: the parser has printed and left
  }

  QApplication app(argc, argv);
  QCommandLineParser parser;
  ReadOptions(parser, seed_option, app);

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
