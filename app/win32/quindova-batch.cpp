// Program entry of quindova-batch on Windows: the wide command line as UTF-8 arguments, the
// log as UTF-8 bytes into a file or pipe, and as text through WriteConsoleW onto a console,
// where the bytes of a name would otherwise show in the console's code page.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/BatchProgram.h"
#include "platform/win32/WidePaths.h"

namespace {

// The length of the longest start of `bytes` that ends on a whole UTF-8 character, so that a
// character split between two reads is shown whole.
std::size_t WholeCharactersLength(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? size - back : size;
  }
  return size;
}

// A stream whose UTF-8 bytes appear as text on a console. The front end writes to it like to
// any stream; a thread reads the other end of a pipe and hands the text to WriteConsoleW.
class ConsoleStream {
 public:
  explicit ConsoleStream(HANDLE console) : console_(console) {}
  ConsoleStream(const ConsoleStream&) = delete;
  ConsoleStream& operator=(const ConsoleStream&) = delete;
  ~ConsoleStream() { Finish(); }

  // The stream to write to, or null when no pipe could be made.
  std::FILE* Open() {
    int ends[2];
    if (::_pipe(ends, 1 << 16, _O_BINARY) != 0) return nullptr;
    readEnd_ = ends[0];
    stream_ = ::_fdopen(ends[1], "wb");
    if (stream_ == nullptr) {
      ::_close(ends[1]);
      return nullptr;
    }
    pump_ = std::thread([this] { Pump(); });
    return stream_;
  }

  // Sends what is left and waits until the console shows it.
  void Finish() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (pump_.joinable()) pump_.join();
    if (readEnd_ >= 0) ::_close(readEnd_);
    readEnd_ = -1;
  }

 private:
  void Pump() {
    std::string pending;
    char buffer[16 * 1024];
    for (int got; (got = ::_read(readEnd_, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(got));
      const std::size_t whole = WholeCharactersLength(pending);
      Show(std::string_view(pending).substr(0, whole));
      pending.erase(0, whole);
    }
    Show(pending);
  }

  void Show(std::string_view text) {
    if (text.empty()) return;
    const std::wstring wide = Displayed(text);
    DWORD written = 0;
    for (std::size_t done = 0; done < wide.size(); done += written) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      if (!::WriteConsoleW(console_, wide.data() + done, chunk, &written, nullptr) ||
          written == 0) {
        return;
      }
    }
  }

  // The text to show: a lone surrogate as itself, bytes that are not UTF-8 as U+FFFD.
  static std::wstring Displayed(std::string_view text) {
    if (auto exact = quindova::platform::win32::WideFrom(text)) return *exact;
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
  }

  HANDLE console_;
  int readEnd_ = -1;
  std::FILE* stream_ = nullptr;
  std::thread pump_;
};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(quindova::platform::win32::Utf8From(argv[i]));

  // Bytes go out as they are: no line end translation, no code page.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);

  quindova::cli::Console console;
  const HANDLE outHandle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE errHandle = ::GetStdHandle(STD_ERROR_HANDLE);
  console.outIsTerminal = IsConsole(outHandle);
  console.errIsTerminal = IsConsole(errHandle);

  ConsoleStream outConsole(outHandle);
  ConsoleStream errConsole(errHandle);
  if (console.outIsTerminal) {
    if (std::FILE* stream = outConsole.Open()) console.out = stream;
  }
  if (console.errIsTerminal) {
    // The progress line redraws itself with an escape sequence that erases the line.
    DWORD mode = 0;
    if (::GetConsoleMode(errHandle, &mode)) {
      ::SetConsoleMode(errHandle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    if (std::FILE* stream = errConsole.Open()) console.err = stream;
  }
  // Large blocks instead of a write per line: a log can run to millions of lines.
  static char outBuffer[1 << 20];
  if (!console.outIsTerminal) std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

  const int status =
      quindova::cli::RunBatchProgram(args, console, quindova::platform::SystemFileServices(),
                                     quindova::platform::NewSystemFileServices);
  outConsole.Finish();
  errConsole.Finish();
  return status;
}
