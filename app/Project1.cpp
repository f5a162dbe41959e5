// The windowed program: the main window, shown, and the log window, hidden until a run ends.
// A profile named on the command line (as a file manager's "Open with" passes it) is loaded
// as soon as the main window shows; a folder named there (a file manager's "Rename with
// Quindova") starts the pattern with every file of that folder.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "platform/ProcessLimits.h"
#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) {
  quindova::platform::RaiseOpenFileLimit();
  QApplication application(argc, argv);
  // The name is also what the task bar shows. It is not set as the display name too, which
  // some window systems would append to every title ("Quindova – 12 entries — Quindova").
  QApplication::setApplicationName(QStringLiteral("Quindova"));
  QApplication::setApplicationVersion(QStringLiteral(QUINDOVA_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Renames and re-flags a group of files in one pass."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      QStringLiteral("PROFILE|FOLDER"),
      QStringLiteral("A profile to load at start, as Load profile would; or a folder, whose "
                     "files the pattern then names (FOLDER/*.*)."),
      QStringLiteral("[PROFILE|FOLDER]"));
  parser.process(application);  // answers --help and --version, and ends on a bad option
  const QStringList arguments = parser.positionalArguments();
  if (arguments.size() > 1) {
    std::fprintf(stderr, "quindova: more than one profile or folder given (see --help)\n");
    return 2;
  }

  // The log window is made first only because the main window refers to it; it stays hidden.
  quindova::ui::TForm2 form2;
  quindova::ui::ToolkitDialogs dialogs;
  quindova::ui::TForm1 form1(form2, dialogs);
  dialogs.SetParent(&form1);
  form1.show();
  // After show, so that a notice that the profile cannot be loaded stands over the window.
  if (!arguments.isEmpty()) form1.StartWith(arguments.first());
  // Closing the main window ends the program, also while the log window is open.
  return application.exec();
}
