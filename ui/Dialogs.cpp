#include "ui/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <utility>

namespace quindova::ui {

QString FromBytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) { return text.toUtf8().toStdString(); }

std::string FileNameBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

QtFileDialog ToQt(const form::FileDialog& dialog) {
  const QByteArray folder = QByteArray::fromStdString(dialog.initialFolder);
  return {dialog.mode,
          QStringLiteral("%1 (%2)").arg(FromBytes(dialog.filterName), FromBytes(dialog.filterMask)),
          FromBytes(dialog.defaultExtension), QFile::decodeName(folder)};
}

QWidget* ToolkitDialogs::Parent() const { return parent_ ? parent_ : QApplication::activeWindow(); }

std::optional<std::string> ToolkitDialogs::AskFileName(const form::FileDialog& asked) {
  const QtFileDialog settings = ToQt(asked);
  QFileDialog dialog(Parent());
  const bool save = settings.mode == form::FileDialog::Mode::kSave;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Neither kind insists that the file exists; a load reports a missing file itself.
  dialog.setFileMode(QFileDialog::AnyFile);
  // Saving over an earlier profile replaces it without a question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilter(settings.filter);
  dialog.setDefaultSuffix(settings.defaultSuffix);
  if (!settings.initialFolder.isEmpty()) dialog.setDirectory(settings.initialFolder);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return FileNameBytes(chosen.front());
}

void ToolkitDialogs::ShowFailure(const std::string& text) {
  QMessageBox::warning(Parent(), QStringLiteral("Quindova"), FromBytes(text));
}

bool ToolkitDialogs::AskYesNo(const std::string& question, bool ifCutShort) {
  // Modal over its window, so it stays above it. No is the default: a stray Enter lets the
  // run go on.
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quindova"), FromBytes(question),
                  QMessageBox::Yes | QMessageBox::No, Parent());
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  QMessageBox* const outer = std::exchange(question_, &box);
  const int answer = box.exec();
  question_ = outer;
  if (answer == QMessageBox::Yes) return true;
  if (answer == QMessageBox::No) return false;
  // Neither button: the program was told to quit, which ends every event loop, this one too.
  return ifCutShort;
}

void ToolkitDialogs::CloseQuestion() {
  if (question_ != nullptr) question_->done(QMessageBox::No);
}

}  // namespace quindova::ui
