// Draws the main window, set up for a sample job, and the log window to two PNG files:
//   quindova-render FOLDER   writes FOLDER/main-window.png and FOLDER/log-window.png
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen) to need no display.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTextStream>

#include "ui/Dialogs.h"
#include "ui/LogView.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

// A job as a user would set it up: every JPEG of a folder gets a date prefix and a lower-case
// name, and loses every flag but archive.
void SetUpSampleJob(QWidget& form1) {
  form1.findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("/home/me/photos/*.JPG"));
  for (const char* box : {"CheckBox10", "CheckBox9", "CheckBox8", "CheckBox12", "CheckBox13"}) {
    form1.findChild<QCheckBox*>(box)->setChecked(true);
  }
  form1.findChild<QLineEdit*>("Edit2")->setText(QStringLiteral("2024_"));
  form1.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(2);
}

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
  quindova::ui::ToolkitDialogs dialogs;
  quindova::ui::TForm1 form1(form2, dialogs);
  SetUpSampleJob(form1);
  form1.show();
  form2.Memo1().setPlainText(
      QStringLiteral("/home/me/photos/IMG_0001.JPG  renamed to 2024_img_0001.jpg\n"
                     "/home/me/photos/IMG_0002.JPG (read only file) renamed to 2024_img_0002.jpg\n"
                     "/home/me/photos/IMG_0003.JPG (hidden file) renamed to 2024_img_0003.jpg"));
  form2.show();
  QApplication::processEvents();

  const bool saved = Save(form1, folder, QStringLiteral("main-window.png")) &&
                     Save(form2, folder, QStringLiteral("log-window.png"));
  return saved ? 0 : 1;
}
