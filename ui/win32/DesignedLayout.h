#pragma once
// Places a dialog and its controls in pixels as their dialog units mean with the designed
// font, "MS Sans Serif" 8 points: 6 x 13 pixels of base units at 96 dpi, scaled to the
// window's dpi. Windows itself maps dialog units with the font it actually finds, whose
// metrics may differ (a substituted font, or Wine without a display), and a layout measured in
// pixels would then drift from its design.

#include <windows.h>

#include <vector>

namespace quindova::win32ui {

class DesignedLayout {
 public:
  // Takes the dialog units of `dialog`'s client area and of each control as its template gave
  // them; call it before anything has moved or resized them.
  explicit DesignedLayout(HWND dialog);

  // Sizes the dialog's client area and places every control for `dpi` dots per inch.
  void Apply(UINT dpi) const;

 private:
  struct Part {
    HWND item;
    RECT units;  // left, top, width, height in dialog units
  };

  HWND dialog_;
  SIZE clientUnits_{};
  std::vector<Part> parts_;
};

}  // namespace quindova::win32ui
