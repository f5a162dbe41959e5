#pragma once
// The questions the main window asks the user in a window of their own: which file to use,
// whether to go ahead with an undo, and the notice that something failed. Tests answer them in
// place of a person.

#include <QString>
#include <optional>

class QWidget;

namespace quindova::ui {

// Settings of one file dialog of the main window.
struct FileDialog {
  enum class Mode { kOpen, kSave };

  Mode mode = Mode::kOpen;
  QString filter;         // one description with its mask, such as "Profile (*.profile)"
  QString defaultSuffix;  // added to a typed name without one; empty for none
  QString initialFolder;  // where the dialog starts; empty lets the platform choose
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Runs `dialog` modally over `parent`; the chosen file's full path, or none when cancelled.
  virtual std::optional<QString> AskFileName(QWidget* parent, const FileDialog& dialog) = 0;

  // Tells the user, modally, that something failed; `text` names what and why.
  virtual void ShowFailure(QWidget* parent, const QString& text) = 0;

  // Asks the user, modally, to confirm what `question` describes; true for yes.
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
};

// The toolkit's own file dialogs and message boxes.
Dialogs& ToolkitDialogs();

}  // namespace quindova::ui
