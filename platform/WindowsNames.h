#pragma once
// Names that Windows cannot open: one rule for the Windows build and for the Linux stores of
// Windows volumes. Windows itself creates such a name when asked through an extended-length
// path, and Linux drivers for Windows volumes create it too; Explorer and most programs can
// then neither open, rename nor delete the entry.

#include <string_view>

namespace quindova::platform {

// The reason a rename gives for a name that Windows cannot open.
inline constexpr const char* kNotAValidWindowsName = "not a valid name on this volume";

// Whether `name` names a device: CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any
// letter case, alone or before a dot (spaces before that dot are dropped by Windows too).
bool IsWindowsDeviceName(std::string_view name);

// False for a name holding \ / : * ? " < > | or a character below 0x20, ending in a dot or
// a space, or naming a device.
bool IsValidWindowsName(std::string_view name);

}  // namespace quindova::platform
