#pragma once
// The program's two windows on Windows: Form1 and Form2 made from their dialog templates, the
// main window's logic behind them, and the binding between the two: every state the logic
// holds is shown in the controls, and every action of the user is reported to the logic,
// which alone decides what follows.

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "form/Form1Logic.h"
#include "ui/win32/AccessibleName.h"
#include "ui/win32/DesignedLayout.h"
#include "ui/win32/NativeDialogs.h"
#include "ui/win32/ThreadRunner.h"

namespace quindova::win32ui {

// The dialog item identifier of `control` (its resource name is IDC_ and the designer name).
int IdOf(form::Control control);

class Forms final : public form::FrontEnd {
 public:
  struct Options {
    // The dialogs that ask the user; none for Windows' own.
    form::Dialogs* dialogs = nullptr;
    // The file services of the runs; none for the system's own.
    platform::FileServices* files = nullptr;
    // Whether closing the main window ends the message loop (the program).
    bool quitWhenClosed = true;
  };

  // Creates both windows, hidden, with every control as the logic starts it.
  explicit Forms(HINSTANCE instance, Options options);
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;
  ~Forms() override;

  // Shows the main window, as at start-up.
  void Show();

  HWND Form1() const { return form1_; }
  HWND Form2() const { return form2_; }
  // The log window's memo.
  HWND LogMemo() const;
  HWND Item(form::Control control) const { return ::GetDlgItem(form1_, IdOf(control)); }
  form::Form1Logic& Logic() { return *logic_; }

  // Gives a message of the message loop to the window it belongs to when it is a dialog's
  // keyboard navigation (Tab, Escape, ...); true when it was handled.
  bool TranslateDialogMessage(MSG& message);

  // form::FrontEnd
  void ControlChanged(form::Control control, form::Aspect aspect) override;
  void TitleChanged() override;
  void RunningChanged() override;
  void LogChanged() override;
  void LogRefreshed() override;
  void LogGrew() override;
  void LogTitleChanged() override;
  void LogLineSelected() override;
  void LogWindowChanged() override;
  void FieldsCommitted() override;
  void MoveFocus(form::Control control) override;

  // The log's context menu as it opens: Copy, Select All, and "Undo this run". The caller
  // destroys it.
  HMENU MakeLogMenu() const;
  // The command ids of its items, as WM_COMMAND brings them to the log window.
  static constexpr int kCopyCommand = 40001;
  static constexpr int kSelectAllCommand = 40002;
  static constexpr int kUndoRunCommand = 40003;
  void CloseMainWindow() override;

 private:
  static INT_PTR CALLBACK Form1Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  static INT_PTR CALLBACK Form2Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK SpinnerProcedure(HWND window, UINT message, WPARAM w, LPARAM l,
                                           UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK MemoProcedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                        DWORD_PTR data);

  INT_PTR OnForm1Message(UINT message, WPARAM w, LPARAM l);
  void OnCommand(int id, int code, HWND control);
  void OnLogCommand(int id);
  bool OnKey(const MSG& message);
  std::optional<form::Control> FocusedControl() const;
  void ShowLogMenu(LPARAM at);
  void ShowLog(bool keepPlace);
  bool OnNotify(const NMHDR& header, LRESULT& result);

  void PrepareControls();
  void NameForAssistiveTechnology();
  void AddTooltips();
  void PlaceTooltips();
  HFONT DesignedFont(UINT dpi, int points, bool bold, bool italic, bool underlined) const;
  void MakeMainWindowFonts(UINT dpi);
  void MakeLogWindowFont(UINT dpi);
  void ShowEveryState();
  void ShowAspect(form::Control control, form::Aspect aspect);
  void ShowCaseText();

  // First made and last gone: the windows live in it.
  WindowThreadApartment apartment_;
  HINSTANCE instance_;
  Options options_;
  NativeDialogs nativeDialogs_;
  ThreadRunner runner_;
  std::unique_ptr<form::Form1Logic> logic_;
  HWND form1_ = nullptr;
  HWND form2_ = nullptr;
  std::unique_ptr<DesignedLayout> layout1_;
  std::unique_ptr<DesignedLayout> layout2_;
  HWND tooltip_ = nullptr;
  // The windows' font as designed, and the fonts made from it for each window's dpi.
  LOGFONTW designedFont_{};
  std::vector<HFONT> mainFonts_;
  HFONT logFont_ = nullptr;
  bool logWindowPlaced_ = false;
  // How many of the log's lines the memo shows, so that a growing preview only adds lines.
  std::size_t shownLines_ = 0;
  std::size_t shownBytes_ = 0;
  // Set while the window shows a state of the logic, so that the notifications that the
  // controls send about it are not taken for the user's actions.
  bool showing_ = false;
};

}  // namespace quindova::win32ui
