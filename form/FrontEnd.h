#pragma once
// What the window logic tells the front end that shows it. The front end reads the new state
// from the logic (Form1Logic::State, Title, Log, ...) and shows it; it keeps no state of
// its own that the logic does not hold.

#include "form/Controls.h"

namespace quindova::form {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // `aspect` of `control` changed. Called once per change, right after the logic's state
  // changed and before any event that the change fires runs.
  virtual void ControlChanged(Control control, Aspect aspect) = 0;

  // The main window's title changed (progress during a run, back to the name after it).
  virtual void TitleChanged() = 0;

  // A run started or ended: show the busy pointer while Running().
  virtual void RunningChanged() = 0;

  // The log's text changed (emptied when a run starts, the run's lines when it ends).
  virtual void LogChanged() = 0;

  // A preview's lines replaced the log's: show them where the old ones were, keeping the
  // scroll position.
  virtual void LogRefreshed() { LogChanged(); }

  // Lines were added at the end of the log shown (a preview filling in); the rest is as it
  // was.
  virtual void LogGrew() { LogChanged(); }

  // A line of the log shown is to be selected and scrolled into view (SelectedLogLine(): the
  // first that reports a failure, when a run or an undo has ended).
  virtual void LogLineSelected() {}

  // The log window's title changed (LogTitle()).
  virtual void LogTitleChanged() {}

  // Apply's run is over, and Apply commits the edit fields: each field's own undo history
  // starts afresh from the text it holds now.
  virtual void FieldsCommitted() {}

  // The keyboard is to go to `control` in the main window (the pattern field, when a run or
  // an undo has ended and its controls are back), or to come back there to it.
  virtual void MoveFocus(Control /*control*/) {}

  // The log window is to be shown or hidden (LogWindowVisible()).
  virtual void LogWindowChanged() = 0;

  // The user asked to close the main window during a run and chose to stop it; the run has
  // now ended and its log is shown: close the main window, as the user asked.
  virtual void CloseMainWindow() = 0;
};

}  // namespace quindova::form
