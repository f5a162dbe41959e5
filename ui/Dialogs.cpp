#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quindova::ui {

namespace {

class ToolkitDialogsImpl final : public Dialogs {
 public:
  std::optional<QString> AskFileName(QWidget* parent, const FileDialog& settings) override {
    QFileDialog dialog(parent);
    const bool save = settings.mode == FileDialog::Mode::kSave;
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
    return chosen.front();
  }

  void ShowFailure(QWidget* parent, const QString& text) override {
    QMessageBox::warning(parent, QStringLiteral("Quindova"), text);
  }

  bool Confirm(QWidget* parent, const QString& question) override {
    return QMessageBox::question(parent, QStringLiteral("Quindova"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  }
};

}  // namespace

Dialogs& ToolkitDialogs() {
  static ToolkitDialogsImpl dialogs;
  return dialogs;
}

}  // namespace quindova::ui
