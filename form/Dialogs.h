#pragma once
// The questions the main window asks in windows of their own: which file to use, the notice
// that a profile action failed, and whether to stop a run. A front end answers them with its
// toolkit's dialogs; tests answer them in place of a person.

#include <optional>
#include <string>

namespace quindova::form {

// Settings of one file dialog of the main window.
struct FileDialog {
  enum class Mode { kOpen, kSave };

  Mode mode = Mode::kOpen;
  std::string filterName;        // the filter's description, such as "Profile"
  std::string filterMask;        // its mask, such as "*.profile"; "*" for every file
  std::string defaultExtension;  // added to a typed name without one, no dot; empty for none
  std::string initialFolder;     // where the dialog starts; empty lets the platform choose

  bool operator==(const FileDialog&) const = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Runs `dialog` modally over the main window: the chosen file's full path as the file
  // services take it, or none when the user cancels. Neither kind insists that the file
  // exists, and a save does not ask before an existing file is replaced.
  virtual std::optional<std::string> AskFileName(const FileDialog& dialog) = 0;

  // Tells the user, modally, that something failed; `text` names what and why.
  virtual void ShowFailure(const std::string& text) = 0;

  // Asks `question` modally with Yes and No; true for Yes. No is the default button. A
  // question cut short without an answer, as when the program is told to end while it is
  // open, gives `ifCutShort`: what the program does when nobody is left to answer.
  virtual bool AskYesNo(const std::string& question, bool ifCutShort) = 0;

  // Closes the question that AskYesNo has open, as if No were chosen: what it asked about
  // is over. Called on the window thread, from a task that runs while the question is open.
  virtual void CloseQuestion() {}
};

}  // namespace quindova::form
