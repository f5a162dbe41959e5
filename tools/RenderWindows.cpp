// Draws the main window, set up for a sample job, the log window, and the log window as F5's
// preview shows it, to three PNG files:
//   quindova-render FOLDER   writes FOLDER/main-window.png, FOLDER/log-window.png and
//                            FOLDER/preview-window.png
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen) to need no display.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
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

// The window with its title above it, as a window manager would show it (the offscreen
// platform draws no frame): the title is what tells a preview from a run's log.
bool SaveWithTitle(QWidget& window, const QDir& folder, const QString& name) {
  const QPixmap content = window.grab();
  const int band = window.fontMetrics().height() + 10;
  QPixmap whole(content.width(), content.height() + band);
  whole.fill(window.palette().color(QPalette::Window));
  QPainter painter(&whole);
  painter.fillRect(QRect(0, 0, whole.width(), band), window.palette().color(QPalette::Highlight));
  painter.setPen(window.palette().color(QPalette::HighlightedText));
  painter.drawText(QRect(8, 0, whole.width() - 16, band), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawPixmap(0, band, content);
  painter.end();
  const QString path = folder.filePath(name);
  if (!whole.save(path)) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
  }
  QTextStream(stdout) << path << " " << whole.width() << "x" << whole.height() << "\n";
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

  bool saved = Save(form1, folder, QStringLiteral("main-window.png")) &&
               Save(form2, folder, QStringLiteral("log-window.png"));

  // F5 before Apply: the same job's lines, with what Apply would change in the title.
  form2.Memo1().setPlainText(
      QStringLiteral("/home/me/photos/IMG_0004.JPG  renamed to 2024_img_0004.jpg\n"
                     "/home/me/photos/IMG_0005.JPG (hidden file) renamed to 2024_img_0005.jpg\n"
                     "/home/me/photos/IMG_0006.JPG  renamed to 2024_img_0006.jpg"));
  form2.setWindowTitle(QString::fromUtf8(quindova::form::PreviewTitle(3, 3)));
  QApplication::processEvents();
  saved = saved && SaveWithTitle(form2, folder, QStringLiteral("preview-window.png"));
  return saved ? 0 : 1;
}
