#pragma once
// Names for assistive technology. An edit field, a drop-down list or a spinner has no caption
// of its own, and Windows names one after the label that stands before it in tab order, which
// in the main window is usually the check box of the row or nothing at all. Such a control is
// given its name here: the accessible object it gives for its client area is Windows' standard
// one, which alone knows its role, value and states, but for its name.

#include <windows.h>

#include <string>

namespace quindova::win32ui {

// The calling thread, a window thread, in a single-threaded COM apartment for as long as this
// lives: the accessible objects of its windows go to assistive technology through COM. A
// thread that is already in an apartment stays in it.
class WindowThreadApartment {
 public:
  WindowThreadApartment();
  WindowThreadApartment(const WindowThreadApartment&) = delete;
  WindowThreadApartment& operator=(const WindowThreadApartment&) = delete;
  ~WindowThreadApartment();

 private:
  bool joined_ = false;
};

// From now on, assistive technology that asks `control` for its client object gets one named
// `name`. The name lasts as long as the control; a later call replaces it.
void SetAccessibleName(HWND control, std::wstring name);

}  // namespace quindova::win32ui
