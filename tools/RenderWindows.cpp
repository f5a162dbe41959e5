// Draws the main window and the log window, as they stand at start-up, to two PNG files:
//   quindova-render FOLDER   writes FOLDER/main-window.png and FOLDER/log-window.png
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen) to need no display.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextStream>

#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

bool Save(QWidget& window, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!window.grab().save(path)) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
  }
  QTextStream(stdout) << path << " " << window.width() << "x" << window.height() << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quindova"));
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 2) {
    QTextStream(stderr) << "usage: quindova-render FOLDER\n";
    return 2;
  }
  const QDir folder(arguments[1]);

  quindova::ui::TForm2 form2;
  quindova::ui::TForm1 form1(form2, quindova::ui::ToolkitDialogs());
  form1.show();
  form2.Memo1().setPlainText(
      QStringLiteral("/home/me/photos/IMG_0001.JPG  renamed to IMG_0001.JPG\n"
                     "/home/me/photos/IMG_0002.JPG (read only file) renamed to IMG_0002.JPG\n"
                     "/home/me/photos/holiday  renamed to holiday\n"
                     "/home/me/photos/holiday/IMG_0101.JPG (hidden file) renamed to IMG_0101.JPG"));
  form2.show();
  QApplication::processEvents();

  const bool saved = Save(form1, folder, QStringLiteral("main-window.png")) &&
                     Save(form2, folder, QStringLiteral("log-window.png"));
  return saved ? 0 : 1;
}
