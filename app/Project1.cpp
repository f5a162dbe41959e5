// The windowed program: the main window, shown, and the log window, hidden until a run ends.

#include <QApplication>

#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The name is also what the task bar shows. It is not set as the display name too, which
  // some window systems would append to every title ("Quindova – 12 entries — Quindova").
  QApplication::setApplicationName(QStringLiteral("Quindova"));

  // The log window is made first only because the main window refers to it; it stays hidden.
  quindova::ui::TForm2 form2;
  quindova::ui::TForm1 form1(form2, quindova::ui::ToolkitDialogs());
  form1.show();
  // Closing the main window ends the program, also while the log window is open.
  return application.exec();
}
