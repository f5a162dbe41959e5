#pragma once
// The window logic's UTF-8 texts as the UTF-16 that windows show, and back.

#include <string>
#include <string_view>

namespace quindova::win32ui {

// `text` as UTF-16. A name's lone surrogates come back as they were; bytes that are not
// UTF-8 show as replacement characters rather than vanish.
std::wstring Wide(std::string_view text);

// The UTF-8 form of `units`, lone surrogates kept (WTF-8), as the file services take it.
std::string Narrow(std::wstring_view units);

}  // namespace quindova::win32ui
