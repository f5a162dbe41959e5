#pragma once
// The window logic's questions answered with Qt's own file dialogs and message boxes.

#include <QString>
#include <optional>
#include <string>

#include "form/Dialogs.h"

class QMessageBox;
class QWidget;

namespace quindova::ui {

// A file dialog's settings as Qt's file dialog takes them.
struct QtFileDialog {
  form::FileDialog::Mode mode = form::FileDialog::Mode::kOpen;
  QString filter;         // one description with its mask, such as "Profile (*.profile)"
  QString defaultSuffix;  // added to a typed name without one; empty for none
  QString initialFolder;  // where the dialog starts; empty lets the platform choose
};
QtFileDialog ToQt(const form::FileDialog& dialog);

// Texts between the logic's bytes (UTF-8) and Qt's strings, and file names between Qt's
// strings and the bytes the file services take.
QString FromBytes(std::string_view bytes);
std::string ToBytes(const QString& text);
std::string FileNameBytes(const QString& path);

class ToolkitDialogs final : public form::Dialogs {
 public:
  // The dialogs stand over `parent`, or over the active window while it is none.
  explicit ToolkitDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  std::optional<std::string> AskFileName(const form::FileDialog& dialog) override;
  void ShowFailure(const std::string& text) override;
  bool AskYesNo(const std::string& question, bool ifCutShort) override;
  void CloseQuestion() override;

 private:
  QWidget* Parent() const;

  QWidget* parent_;
  QMessageBox* question_ = nullptr;  // the question open now
};

}  // namespace quindova::ui
