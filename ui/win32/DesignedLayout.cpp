#include "ui/win32/DesignedLayout.h"

namespace quindova::win32ui {

namespace {

// The designed font's dialog base units at 96 dpi: a horizontal dialog unit is a quarter of
// the first, a vertical one an eighth of the second.
constexpr int kBaseWidth = 6;
constexpr int kBaseHeight = 13;

// Pixels back to the units that gave them: the units were whole and a unit is more than one
// pixel, so the nearest whole number of units is the one.
LONG UnitsOf(LONG pixels, int base, int parts) { return ::MulDiv(pixels, parts, base); }

LONG PixelsX(LONG units, UINT dpi) {
  return ::MulDiv(units, kBaseWidth * static_cast<int>(dpi), 4 * 96);
}
LONG PixelsY(LONG units, UINT dpi) {
  return ::MulDiv(units, kBaseHeight * static_cast<int>(dpi), 8 * 96);
}

bool IsComboBox(HWND item) {
  wchar_t name[16] = {};
  ::GetClassNameW(item, name, 16);
  return ::lstrcmpiW(name, L"ComboBox") == 0;
}

}  // namespace

DesignedLayout::DesignedLayout(HWND dialog) : dialog_(dialog) {
  // The base units that Windows used for this dialog's font.
  RECT base{0, 0, 4, 8};
  ::MapDialogRect(dialog, &base);
  // Like the template, a place is its left, top, width and height, each mapped alone.
  const auto toUnits = [&base](RECT pixels) {
    return RECT{UnitsOf(pixels.left, base.right, 4), UnitsOf(pixels.top, base.bottom, 8),
                UnitsOf(pixels.right - pixels.left, base.right, 4),
                UnitsOf(pixels.bottom - pixels.top, base.bottom, 8)};
  };

  RECT client{};
  ::GetClientRect(dialog, &client);
  const RECT clientUnits = toUnits(client);
  clientUnits_ = {clientUnits.right, clientUnits.bottom};  // its left and top are 0

  for (HWND item = ::GetWindow(dialog, GW_CHILD); item != nullptr;
       item = ::GetWindow(item, GW_HWNDNEXT)) {
    RECT place{};
    ::GetWindowRect(item, &place);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    // A drop-down list's template height is that of its open list.
    RECT dropped{};
    if (IsComboBox(item) &&
        ::SendMessageW(item, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped))) {
      place.bottom = place.top + (dropped.bottom - dropped.top);
    }
    parts_.push_back({item, toUnits(place)});
  }
}

void DesignedLayout::Apply(UINT dpi) const {
  RECT frame{};
  RECT client{};
  ::GetWindowRect(dialog_, &frame);
  ::GetClientRect(dialog_, &client);
  const LONG width = (frame.right - frame.left) - client.right + PixelsX(clientUnits_.cx, dpi);
  const LONG height = (frame.bottom - frame.top) - client.bottom + PixelsY(clientUnits_.cy, dpi);
  ::SetWindowPos(dialog_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  for (const Part& part : parts_) {
    ::SetWindowPos(part.item, nullptr, PixelsX(part.units.left, dpi), PixelsY(part.units.top, dpi),
                   PixelsX(part.units.right, dpi), PixelsY(part.units.bottom, dpi),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace quindova::win32ui
