#pragma once
// The main window's questions as Windows asks them: the common file dialogs and message
// boxes, modal over the main window.

#include <windows.h>

#include "form/Dialogs.h"

namespace quindova::win32ui {

class NativeDialogs final : public form::Dialogs {
 public:
  // The window the dialogs are modal over; set once it exists.
  void SetOwner(HWND owner) { owner_ = owner; }

  std::optional<std::string> AskFileName(const form::FileDialog& dialog) override;
  void ShowFailure(const std::string& text) override;
  bool AskYesNo(const std::string& question, bool ifCutShort) override;
  void CloseQuestion() override;

 private:
  HWND owner_ = nullptr;
  HWND question_ = nullptr;  // the message box open now
};

}  // namespace quindova::win32ui
