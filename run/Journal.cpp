#include "run/Journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <set>

#include "platform/FileContents.h"
#include "platform/Paths.h"

namespace quindova::run {
namespace {

using platform::Status;

constexpr std::string_view kMagic = "QUINDOVA-JOURNAL";
constexpr std::string_view kSuffix = ".journal";
constexpr std::size_t kHeaderReadBytes = 64 * 1024;
constexpr std::size_t kLargestJournal = std::size_t{4} << 30;

bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '\\'; }

void AppendJournalEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Most names need no escape at all.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return NeedsEscape(static_cast<unsigned char>(c)); })) {
    out.append(text);
    return;
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!NeedsEscape(byte)) {
      out += c;
      continue;
    }
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes AppendJournalEscaped; false for a stray backslash or a byte that should have been
// escaped.
bool Unescape(std::string_view text, std::string& out) {
  if (text.find('\\') == std::string_view::npos) {
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return NeedsEscape(static_cast<unsigned char>(c)); })) {
      return false;
    }
    out.assign(text);
    return true;
  }
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '\\') {
      if (NeedsEscape(byte)) return false;
      out += text[i];
      continue;
    }
    if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
    const int high = HexValue(text[i + 2]);
    const int low = HexValue(text[i + 3]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return true;
}

// The tab-separated fields of a line; a line with more than a journal line has gets one
// field too many, which no reader accepts.
struct Fields {
  static constexpr std::size_t kMost = 7;
  std::array<std::string_view, kMost> field;
  std::size_t count = 0;

  std::size_t size() const { return count; }
  std::string_view operator[](std::size_t i) const { return field[i]; }
};

Fields SplitFields(std::string_view line) {
  Fields fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.field[fields.count++] = line.substr(0, tab);
    if (tab == std::string_view::npos || fields.count == Fields::kMost) return fields;
    line.remove_prefix(tab + 1);
  }
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

Status Unreadable(std::size_t lineNumber, std::string_view what) {
  return Status::Failure(EINVAL, "line " + std::to_string(lineNumber) + ": " + std::string(what));
}

// A change line; `folder` is the folder of the last D line (version 2), or null when the
// line holds its folder (version 1).
bool ParseChange(const Fields& fields, const std::string* folder, JournalChange& change) {
  std::size_t next = 1;
  if (folder) {
    if (fields.size() != 5) return false;
    change.folder = *folder;
  } else if (fields.size() != 6 || !Unescape(fields[next++], change.folder)) {
    return false;
  }
  if (!Unescape(fields[next], change.listedName) || !Unescape(fields[next + 1], change.newName) ||
      change.listedName.empty()) {
    return false;
  }
  if (!ParseNumber(fields[next + 2], change.listedWord)) return false;
  if (fields[next + 3].empty()) return true;
  std::uint32_t desired = 0;
  if (!ParseNumber(fields[next + 3], desired)) return false;
  change.desiredWord = desired;
  return true;
}

bool ParseFailure(const Fields& fields, Journal& journal) {
  std::uint64_t number = 0;
  if (fields.size() != 3 || !ParseNumber(fields[1], number) || number >= journal.changes.size()) {
    return false;
  }
  if (fields[2] == "rename") {
    journal.changes[number].renameFailed = true;
  } else if (fields[2] == "attributes") {
    journal.changes[number].attributesFailed = true;
  } else {
    return false;
  }
  return true;
}

// `when` in UTC, to the second: "2026-12-16T08:30:00Z" as a text, or "20261216T083000Z" for
// a file name. Worked out by the calendar arithmetic of <chrono>, which every platform has
// alike and which keeps no shared state.
std::string FormatUtc(std::chrono::system_clock::time_point when, bool forFileName) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(when);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss time(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text,
                forFileName ? "%04d%02u%02uT%02d%02d%02dZ" : "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return text;
}

bool IsJournalName(std::string_view name) {
  return name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix;
}

// The journals of `folder`, newest first (their names begin with the start time).
std::vector<platform::StoredFile> JournalsNewestFirst(const std::string& folder) {
  std::vector<platform::StoredFile> journals = platform::ListStoredFiles(folder);
  std::erase_if(journals,
                [](const platform::StoredFile& file) { return !IsJournalName(file.name); });
  std::sort(journals.begin(), journals.end(),
            [](const auto& a, const auto& b) { return a.name > b.name; });
  return journals;
}

std::string_view BaseName(std::string_view path) {
  return path.substr(platform::FolderPartLength(path));
}

// Reads the header line; `version` is the format it names.
Status ParseHeaderLine(std::string_view text, JournalHeader& header, int& version) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return Status::Failure(EINVAL, "no whole header line");
  const Fields fields = SplitFields(text.substr(0, end));
  if (fields.size() != 6 || fields[0] != kMagic) return Status::Failure(EINVAL, "not a journal");
  if (!ParseNumber(fields[1], version) || version < 1 || version > kJournalFormatVersion) {
    return Status::Failure(EINVAL, "journal format " + std::string(fields[1]) + " is not known");
  }
  if (fields[4] != "run" && fields[4] != "undo") return Status::Failure(EINVAL, "bad header");
  header.undo = fields[4] == "undo";
  if (!Unescape(fields[2], header.programVersion) || !Unescape(fields[3], header.started) ||
      !Unescape(fields[5], header.pattern)) {
    return Status::Failure(EINVAL, "bad header");
  }
  return Status::Success();
}

}  // namespace

Status ParseJournalHeader(std::string_view text, JournalHeader& header) {
  int version = 0;
  return ParseHeaderLine(text, header, version);
}

Status ParseJournal(std::string_view text, Journal& journal) {
  journal = Journal{};
  int version = 0;
  if (Status header = ParseHeaderLine(text, journal.header, version); !header.ok()) return header;
  std::size_t pos = text.find('\n') + 1;
  journal.changes.reserve(
      static_cast<std::size_t>(std::count(text.begin() + pos, text.end(), '\n')));
  std::string folder;
  bool haveFolder = false;
  for (std::size_t lineNumber = 2;; ++lineNumber) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;  // nothing, or a line cut short
    const Fields fields = SplitFields(text.substr(pos, end - pos));
    pos = end + 1;
    if (fields[0] == "C") {
      if ((version > 1 && !haveFolder) ||
          !ParseChange(fields, version > 1 ? &folder : nullptr, journal.changes.emplace_back())) {
        return Unreadable(lineNumber, "bad change");
      }
    } else if (fields[0] == "D" && version > 1) {
      if (fields.size() != 2 || !Unescape(fields[1], folder)) {
        return Unreadable(lineNumber, "bad folder");
      }
      haveFolder = true;
    } else if (fields[0] == "F") {
      if (!ParseFailure(fields, journal)) return Unreadable(lineNumber, "bad failure");
    } else if (fields[0] == "E" && fields.size() == 1) {
      journal.complete = true;
    } else {
      return Unreadable(lineNumber, "unknown line");
    }
  }
  return Status::Success();
}

Status ReadJournal(const std::string& path, Journal& journal) {
  std::string text;
  if (Status read = platform::ReadWholeFile(path, kLargestJournal, text); !read.ok()) return read;
  return ParseJournal(text, journal);
}

std::unique_ptr<JournalWriter> JournalWriter::Create(const std::string& path,
                                                     const JournalHeader& header, Status& status) {
  std::unique_ptr<platform::AppendOnlyFile> file = platform::CreateAppendOnlyFile(path, status);
  if (!file) return nullptr;
  std::unique_ptr<JournalWriter> writer(new JournalWriter(path, std::move(file)));
  std::string& line = writer->pending_;
  line.append(kMagic).append("\t").append(std::to_string(kJournalFormatVersion)).append("\t");
  AppendJournalEscaped(line, header.programVersion);
  line += '\t';
  AppendJournalEscaped(line, header.started);
  line.append(header.undo ? "\tundo\t" : "\trun\t");
  AppendJournalEscaped(line, header.pattern);
  line += '\n';
  status = writer->Commit();
  if (!status.ok()) {
    writer.reset();
    platform::RemoveStoredFile(path);
    return nullptr;
  }
  return writer;
}

std::unique_ptr<JournalWriter> JournalWriter::CreateInFolder(const std::string& folder,
                                                             const JournalHeader& header,
                                                             Status& status) {
  const std::string stamp = FormatUtc(std::chrono::system_clock::now(), true);
  for (int number = 1; number < 1000; ++number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%03d", number);
    std::unique_ptr<JournalWriter> writer =
        Create(folder + stamp + suffix + std::string(kSuffix), header, status);
    if (writer || status.code != platform::kFileExists) return writer;
  }
  return nullptr;
}

std::uint64_t JournalWriter::Add(const std::string& folder, std::string_view listedName,
                                 std::string_view newName, std::uint32_t listedWord,
                                 std::optional<std::uint32_t> desiredWord) {
  if (lastFolder_ != folder) {
    lastFolder_ = folder;
    pending_ += "D\t";
    AppendJournalEscaped(pending_, folder);
    pending_ += '\n';
  }
  pending_ += "C\t";
  AppendJournalEscaped(pending_, listedName);
  pending_ += '\t';
  AppendJournalEscaped(pending_, newName);
  pending_ += '\t';
  pending_ += std::to_string(listedWord);
  pending_ += '\t';
  if (desiredWord) pending_ += std::to_string(*desiredWord);
  pending_ += '\n';
  return changes_++;
}

Status JournalWriter::Commit() {
  if (pending_.empty()) return Status::Success();
  Status written = file_->Append(pending_);
  pending_.clear();
  if (!written.ok()) return written;
  return file_->SyncData();
}

void JournalWriter::NoteFailure(std::uint64_t number, bool rename) {
  pending_ += "F\t";
  pending_ += std::to_string(number);
  pending_ += rename ? "\trename\n" : "\tattributes\n";
}

void JournalWriter::MarkComplete() { pending_ += "E\n"; }

Status JournalWriter::Finish() { return Commit(); }

JournalHeader NewJournalHeader(std::string pattern, bool undo) {
  JournalHeader header;
  header.programVersion = QUINDOVA_VERSION;
  header.started = FormatUtc(std::chrono::system_clock::now(), false);
  header.undo = undo;
  header.pattern = std::move(pattern);
  return header;
}

std::string DefaultJournalFolder() {
  const std::string state = platform::UserStateFolder();
  return state.empty() ? std::string() : state + "runs" + platform::PathSeparator();
}

void PruneJournals(const std::string& folder, std::size_t keepCount, std::uint64_t maxBytes) {
  std::uint64_t keptBytes = 0;
  std::size_t keptCount = 0;
  bool full = false;  // once one is too many, every older one is too
  for (const platform::StoredFile& journal : JournalsNewestFirst(folder)) {
    full =
        full || (keptCount > 0 && (keptCount >= keepCount || keptBytes + journal.size > maxBytes));
    if (full) {
      platform::RemoveStoredFile(folder + journal.name);
      continue;
    }
    ++keptCount;
    keptBytes += journal.size;
  }
}

std::unique_ptr<JournalWriter> StartJournal(const JournalPlace& place, const JournalHeader& header,
                                            Status& status) {
  status = Status::Success();
  switch (place.kind) {
    case JournalPlace::Kind::kNone:
      return nullptr;
    case JournalPlace::Kind::kFile:
      return JournalWriter::Create(place.file, header, status);
    case JournalPlace::Kind::kUserFolder:
      break;
  }
  const std::string folder = DefaultJournalFolder();
  if (folder.empty()) {
    status = Status::Failure(ENOENT, "no home folder to keep it in");
    return nullptr;
  }
  if (status = platform::MakeFolders(folder); !status.ok()) {
    status.reason = folder + ": " + status.reason;
    return nullptr;
  }
  std::unique_ptr<JournalWriter> writer = JournalWriter::CreateInFolder(folder, header, status);
  if (!writer) {
    status.reason = folder + ": " + status.reason;
    return nullptr;
  }
  PruneJournals(folder, kJournalsKept, kJournalBytesKept);
  return writer;
}

Status EndJournal(const JournalPlace& place, std::unique_ptr<JournalWriter> journal) {
  if (!journal) return Status::Success();
  Status finished = journal->Finish();
  if (finished.ok() && place.kind == JournalPlace::Kind::kUserFolder && journal->changes() == 0) {
    const std::string path = journal->path();
    journal.reset();
    platform::RemoveStoredFile(path);
  }
  return finished;
}

std::optional<std::string> NewestRunToUndo(const std::string& folder) {
  if (folder.empty()) return std::nullopt;  // no journal folder, rather than the current one
  std::set<std::string, std::less<>> undone;
  for (const platform::StoredFile& journal : JournalsNewestFirst(folder)) {
    const std::string path = folder + journal.name;
    std::string head;
    JournalHeader header;
    if (!platform::ReadFileHead(path, kHeaderReadBytes, head).ok() ||
        !ParseJournalHeader(head, header).ok()) {
      continue;
    }
    if (header.undo) {
      // An undo that was stopped took its run back in part: that run is still to undo.
      Journal undo;
      if (ReadJournal(path, undo).ok() && undo.complete) undone.emplace(BaseName(header.pattern));
    } else if (!undone.contains(journal.name)) {
      return folder + journal.name;
    }
  }
  return std::nullopt;
}

}  // namespace quindova::run
