#pragma once
// Names that Windows cannot open. Linux drivers for Windows volumes may create them, and
// Windows then can neither open, rename nor delete the entry.

#include <string_view>

namespace quindova::platform::linux_fs {

// False for a name holding \ / : * ? " < > | or a character below 0x20, ending in a dot or
// a space, or naming a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any letter
// case, alone or before a dot).
bool IsValidWindowsName(std::string_view name);

}  // namespace quindova::platform::linux_fs
