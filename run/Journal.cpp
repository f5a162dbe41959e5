#include "run/Journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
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

// CRC-32C (Castagnoli), as iSCSI and ext4 use it: the checksum of each record of format 3.
// Eight bytes at a time through eight tables ("slicing by 8"), since every record a run
// writes and an undo reads is checksummed; entry[k][b] is the CRC of byte b followed by k
// zero bytes.
struct Crc32cTables {
  std::array<std::array<std::uint32_t, 256>, 8> entry{};
  constexpr Crc32cTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ (0x82F63B78u & (0u - (value & 1)));
      entry[0][i] = value;
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t previous = entry[k - 1][i];
        entry[k][i] = (previous >> 8) ^ entry[0][previous & 0xFF];
      }
    }
  }
};
constexpr Crc32cTables kCrc32c;

std::uint32_t Crc32c(std::string_view bytes) {
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  const auto& table = kCrc32c.entry;
  std::uint32_t crc = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    const std::uint32_t low =
        crc ^ (byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24);
    crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^
          table[4][low >> 24] ^ table[3][byte(i + 4)] ^ table[2][byte(i + 5)] ^
          table[1][byte(i + 6)] ^ table[0][byte(i + 7)];
  }
  for (; i < bytes.size(); ++i) crc = (crc >> 8) ^ table[0][(crc ^ byte(i)) & 0xFF];
  return ~crc;
}

constexpr std::size_t kChecksumDigits = 8;

void AppendHex(std::string& out, std::uint64_t value, std::size_t digits = 0) {
  static constexpr char kHex[] = "0123456789abcdef";
  char text[16];
  std::size_t length = 0;
  do {
    text[length++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0 || length < digits);
  while (length > 0) out += text[--length];
}

// Ends the record that starts at `start` of `out` with a tab and its checksum.
void AppendChecksum(std::string& out, std::size_t start) {
  const std::uint32_t crc = Crc32c(std::string_view(out).substr(start));
  out += '\t';
  AppendHex(out, crc, kChecksumDigits);
}

bool ParseHex(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (const char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return true;
}

// Whether `line` ends with the checksum of what comes before it; `body` is then that part.
bool ChecksumMatches(std::string_view line, std::string_view& body) {
  if (line.size() < kChecksumDigits + 1) return false;
  const std::size_t tab = line.size() - kChecksumDigits - 1;
  if (line[tab] != '\t') return false;
  std::uint64_t stored = 0;
  if (!ParseHex(line.substr(tab + 1), stored)) return false;
  body = line.substr(0, tab);
  return Crc32c(body) == stored;
}

// Stored flags as a field: parts separated by "|", each "!" when absent, else "=" and its
// bytes escaped; in the state after a change, "~" stands for the part the state before it
// has.
bool NeedsStateEscape(unsigned char byte) {
  return NeedsEscape(byte) || byte == '|' || byte >= 0x80;
}

void AppendStoredFlags(std::string& out, const platform::StoredFlags& state,
                       const platform::StoredFlags* before) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < state.parts.size(); ++i) {
    if (i > 0) out += '|';
    const platform::StoredPart& part = state.parts[i];
    if (before && i < before->parts.size() && before->parts[i] == part) {
      out += '~';
    } else if (!part.present) {
      out += '!';
    } else {
      out += '=';
      for (const char c : part.bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!NeedsStateEscape(byte)) {
          out += c;
          continue;
        }
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
      }
    }
  }
}

bool ParseStoredFlags(std::string_view text, const platform::StoredFlags* before,
                      platform::StoredFlags& state) {
  state.parts.clear();
  for (;;) {
    const std::size_t bar = text.find('|');
    const std::string_view field = text.substr(0, bar);
    platform::StoredPart& part = state.parts.emplace_back();
    if (field == "~") {
      const std::size_t i = state.parts.size() - 1;
      if (!before || i >= before->parts.size()) return false;
      part = before->parts[i];
    } else if (field == "!") {
      part.present = false;
    } else if (!field.empty() && field[0] == '=') {
      part.present = true;
      if (!Unescape(field.substr(1), part.bytes)) return false;
    } else {
      return false;
    }
    if (bar == std::string_view::npos) return true;
    text.remove_prefix(bar + 1);
  }
}

// The tab-separated fields of a line; a line with more than a journal line has gets one
// field too many, which no reader accepts.
struct Fields {
  static constexpr std::size_t kMost = 9;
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
  std::string_view line = text.substr(0, end);
  Fields fields = SplitFields(line);
  if (fields.size() < 2 || fields[0] != kMagic) return Status::Failure(EINVAL, "not a journal");
  if (!ParseNumber(fields[1], version) || version < 1 || version > kJournalFormatVersion) {
    return Status::Failure(EINVAL, "journal format " + std::string(fields[1]) + " is not known");
  }
  if (version >= 3) {
    std::string_view body;
    if (!ChecksumMatches(line, body)) return Status::Failure(EINVAL, "damaged header");
    fields = SplitFields(body);
    if (fields.size() != 7 || !Unescape(fields[6], header.workingFolder)) {
      return Status::Failure(EINVAL, "bad header");
    }
  } else if (fields.size() != 6) {
    return Status::Failure(EINVAL, "bad header");
  }
  if (fields[4] != "run" && fields[4] != "undo") return Status::Failure(EINVAL, "bad header");
  header.undo = fields[4] == "undo";
  if (!Unescape(fields[2], header.programVersion) || !Unescape(fields[3], header.started) ||
      !Unescape(fields[5], header.pattern)) {
    return Status::Failure(EINVAL, "bad header");
  }
  return Status::Success();
}

// An identity field of format 3: the file's number in hex, preceded by the volume's and ":"
// when it differs from the folder record's; empty when unknown.
bool ParseIdentity(std::string_view text, std::uint64_t folderVolume,
                   platform::FileIdentity& identity) {
  identity = {};
  if (text.empty()) return true;
  const std::size_t colon = text.find(':');
  identity.volume = folderVolume;
  if (colon != std::string_view::npos) {
    if (!ParseHex(text.substr(0, colon), identity.volume)) return false;
    text.remove_prefix(colon + 1);
  }
  return ParseHex(text, identity.file);
}

// The reading of a journal of format 3, line by line.
class Format3Reader {
 public:
  explicit Format3Reader(Journal& journal) : journal_(journal) {}

  // False for a line that is whole and checked but not as the writer writes it.
  bool Read(std::string_view line, std::size_t lineNumber) {
    std::string_view body;
    if (!ChecksumMatches(line, body)) {
      NoteDamaged(line, lineNumber);
      return true;
    }
    const Fields fields = SplitFields(body);
    if (fields[0] == "D" && (fields.size() == 3 || fields.size() == 4)) {
      folderKnown_ =
          Unescape(fields[1], folder_) && !folder_.empty() &&
          (fields[2].empty() ? (folderVolume_ = 0, true) : ParseHex(fields[2], folderVolume_));
      folderListedBefore_ = 0;
      if (fields.size() == 4 && !fields[3].empty()) {
        std::uint64_t time = 0;
        folderKnown_ = folderKnown_ && ParseNumber(fields[3], time) &&
                       time <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        folderListedBefore_ = static_cast<std::int64_t>(time);
      }
      // The writer makes folders absolute; one that is not (written by hand, or by a program
      // that could not tell its working folder) is still taken against the run's working
      // folder, never against the reader's.
      if (folderKnown_ && platform::IsRelativeFolder(folder_)) {
        folder_ = journal_.header.workingFolder + folder_;
      }
      folderDamaged_ = false;
      return folderKnown_;
    }
    if (fields[0] == "C" && fields.size() == 6) return ReadChange(fields, lineNumber);
    if (fields[0] == "F" && fields.size() == 3) return ParseFailure(fields, journal_);
    if (fields[0] == "S" && (fields.size() == 2 || fields.size() == 3)) {
      // Format 3 names where the changes never made start; format 4 each range of them.
      ChangeRange range;
      range.end = journal_.changes.size();
      if (!ParseNumber(fields[1], range.first) ||
          (fields.size() == 3 && (!ParseNumber(fields[2], range.end) || range.end < range.first))) {
        return false;
      }
      for (std::size_t i = range.first; i < range.end && i < journal_.changes.size(); ++i) {
        journal_.changes[i].neverMade = true;
      }
      return true;
    }
    if (fields[0] == "T" && fields.size() == 3) {
      ChangeRange range;
      if (!ParseNumber(fields[1], range.first) || !ParseNumber(fields[2], range.end) ||
          range.end <= range.first) {
        return false;
      }
      journal_.settled.push_back(range);
      return true;
    }
    if (fields[0] == "E" && fields.size() == 1) {
      journal_.complete = true;
      return true;
    }
    return false;
  }

 private:
  bool ReadChange(const Fields& fields, std::size_t lineNumber) {
    if (!folderKnown_ && !folderDamaged_) return false;
    JournalChange& change = journal_.changes.emplace_back();
    change.line = lineNumber;
    change.folder = folder_;
    change.listedBefore = folderListedBefore_;
    change.damaged = folderDamaged_;
    if (!Unescape(fields[1], change.listedName) || change.listedName.empty() ||
        !Unescape(fields[2], change.newName) ||
        !ParseIdentity(fields[3], folderVolume_, change.identity)) {
      return false;
    }
    // Format 3 named a Linux volume by its device number, which another mount changes: only
    // the file number is compared, in the folder the journal names.
    if (journal_.version < 4) change.identity.volume = 0;
    if (fields[4].empty() != fields[5].empty()) return false;
    if (fields[4].empty()) return true;
    change.before.emplace();
    change.after.emplace();
    return ParseStoredFlags(fields[4], nullptr, *change.before) &&
           ParseStoredFlags(fields[5], &*change.before, *change.after);
  }

  // What a damaged line held cannot be trusted, not even its kind: a line that looks like a
  // change keeps the changes' numbering (failure records count on it) and is never acted
  // on; one that looks like a folder record makes every change after it damaged until the
  // next whole folder record.
  void NoteDamaged(std::string_view line, std::size_t lineNumber) {
    ++journal_.damagedLines;
    const Fields fields = SplitFields(line);
    if (line.starts_with("D") && fields.size() != 7) {
      folderDamaged_ = true;
      folderKnown_ = false;
      return;
    }
    if (!line.starts_with("C") && fields.size() != 7) return;
    JournalChange& change = journal_.changes.emplace_back();
    change.damaged = true;
    change.line = lineNumber;
    change.folder = folder_;
    if (fields.size() > 1) Unescape(fields[1], change.listedName);
  }

  Journal& journal_;
  std::string folder_;
  bool folderKnown_ = false;
  bool folderDamaged_ = false;
  std::uint64_t folderVolume_ = 0;
  std::int64_t folderListedBefore_ = 0;
};

}  // namespace

Status ParseJournalHeader(std::string_view text, JournalHeader& header) {
  int version = 0;
  return ParseHeaderLine(text, header, version);
}

Status ParseJournal(std::string_view text, Journal& journal) {
  journal = Journal{};
  int version = 0;
  if (Status header = ParseHeaderLine(text, journal.header, version); !header.ok()) return header;
  journal.version = version;
  std::size_t pos = text.find('\n') + 1;
  journal.changes.reserve(
      static_cast<std::size_t>(std::count(text.begin() + pos, text.end(), '\n')));
  std::string folder;
  bool haveFolder = false;
  Format3Reader reader(journal);
  for (std::size_t lineNumber = 2;; ++lineNumber) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;  // nothing, or a line cut short
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (version >= 3) {
      if (!reader.Read(line, lineNumber)) return Unreadable(lineNumber, "bad record");
      continue;
    }
    const Fields fields = SplitFields(line);
    if (fields[0] == "C") {
      JournalChange& change = journal.changes.emplace_back();
      change.line = lineNumber;
      if ((version > 1 && !haveFolder) ||
          !ParseChange(fields, version > 1 ? &folder : nullptr, change)) {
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

JournalCounts CountChanges(const Journal& journal) {
  JournalCounts counts;
  for (const JournalChange& change : journal.changes) {
    if (change.renameMade()) ++counts.renames;
    if (change.flagsMade()) ++counts.attributeChanges;
  }
  return counts;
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
  writer->workingFolder_ = header.workingFolder;
  std::string& line = writer->pending_;
  line.append(kMagic).append("\t").append(std::to_string(kJournalFormatVersion)).append("\t");
  AppendJournalEscaped(line, header.programVersion);
  line += '\t';
  AppendJournalEscaped(line, header.started);
  line.append(header.undo ? "\tundo\t" : "\trun\t");
  AppendJournalEscaped(line, header.pattern);
  line += '\t';
  AppendJournalEscaped(line, header.workingFolder);
  AppendChecksum(line, 0);
  line += '\n';
  // Written now, so that a journal that cannot be written is known before the run starts;
  // made durable with the first changes, since none is made before then, and a durable
  // write costs a wait for the file system.
  status = writer->file_->Append(line);
  line.clear();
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

void JournalWriter::AppendRecord(std::size_t start) {
  AppendChecksum(pending_, start);
  pending_ += '\n';
}

std::uint64_t JournalWriter::Add(const std::string& folder, const JournalRecord& record) {
  if (lastFolder_ != folder) {
    lastFolder_ = folder;
    folderVolume_ = record.identity.volume;
    const std::size_t start = pending_.size();
    pending_ += "D\t";
    AppendJournalEscaped(pending_, platform::AbsoluteFolder(folder, workingFolder_));
    pending_ += '\t';
    if (folderVolume_ != 0) AppendHex(pending_, folderVolume_);
    // The folder was listed before now: no file born later can be one of its changes.
    pending_ += '\t';
    pending_ += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
    AppendRecord(start);
  }
  const std::size_t start = pending_.size();
  pending_ += "C\t";
  AppendJournalEscaped(pending_, record.listedName);
  pending_ += '\t';
  AppendJournalEscaped(pending_, record.newName);
  pending_ += '\t';
  if (record.identity.known()) {
    if (record.identity.volume != folderVolume_) {
      AppendHex(pending_, record.identity.volume);
      pending_ += ':';
    }
    AppendHex(pending_, record.identity.file);
  }
  pending_ += '\t';
  if (record.before && record.after) {
    AppendStoredFlags(pending_, *record.before, nullptr);
    pending_ += '\t';
    AppendStoredFlags(pending_, *record.after, record.before);
  } else {
    pending_ += '\t';
  }
  AppendRecord(start);
  return changes_++;
}

Status JournalWriter::Commit() {
  if (pending_.empty()) return Status::Success();
  if (broken_) return Status::Failure(EIO, "an earlier write failed");
  Status written = file_->Append(pending_);
  pending_.clear();
  if (!written.ok()) {
    // The append may have stopped part-way through a line: appending more would extend
    // that cut line and make the records after it unreadable.
    broken_ = true;
    return written;
  }
  return file_->SyncData();
}

void JournalWriter::NoteFailure(std::uint64_t number, bool rename) {
  failures_.emplace_back(number, rename);
}

namespace {

void SetBit(std::vector<bool>& bits, std::uint64_t number) {
  if (bits.size() <= number) bits.resize(std::max<std::uint64_t>(number + 1, bits.size() * 2));
  bits[number] = true;
}

// Appends one record of `kind` for each range of [0, end) whose bits equal `value`.
void AppendRanges(std::string& out, std::string_view kind, const std::vector<bool>& bits,
                  std::uint64_t end, bool value) {
  const auto bit = [&](std::uint64_t i) { return i < bits.size() && bits[i]; };
  for (std::uint64_t first = 0; first < end;) {
    if (bit(first) != value) {
      ++first;
      continue;
    }
    std::uint64_t last = first + 1;
    while (last < end && bit(last) == value) ++last;
    const std::size_t start = out.size();
    out.append(kind).append("\t").append(std::to_string(first));
    out.append("\t").append(std::to_string(last));
    AppendChecksum(out, start);
    out += '\n';
    first = last;
  }
}

}  // namespace

void JournalWriter::NoteMade(std::uint64_t number) { SetBit(made_, number); }

void JournalWriter::NoteSettled(std::uint64_t number) { SetBit(settled_, number); }

bool JournalWriter::RecordsAnything() const {
  return changes_ > 0 || std::find(settled_.begin(), settled_.end(), true) != settled_.end();
}

void JournalWriter::MarkComplete() { complete_ = true; }

Status JournalWriter::Finish() {
  std::sort(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  for (const auto& [number, rename] : failures_) {
    const std::size_t start = pending_.size();
    pending_ += "F\t";
    pending_ += std::to_string(number);
    pending_ += rename ? "\trename" : "\tattributes";
    AppendRecord(start);
  }
  failures_.clear();
  // Whatever was journaled and not made, wherever the walk or the undo stopped: the changes
  // of one durable write may belong to several folders treated on several workers.
  AppendRanges(pending_, "S", made_, changes_, false);
  made_.assign(changes_, true);
  AppendRanges(pending_, "T", settled_, settled_.size(), true);
  settled_.clear();
  if (complete_) {
    const std::size_t start = pending_.size();
    pending_ += "E";
    AppendRecord(start);
    complete_ = false;
  }
  return Commit();
}

JournalHeader NewJournalHeader(std::string pattern, bool undo) {
  JournalHeader header;
  header.programVersion = QUINDOVA_VERSION;
  header.started = FormatUtc(std::chrono::system_clock::now(), false);
  header.undo = undo;
  header.pattern = std::move(pattern);
  header.workingFolder = platform::CurrentFolder();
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

std::string JournalPathAt(const JournalPlace& place) {
  switch (place.kind) {
    case JournalPlace::Kind::kNone:
      return {};
    case JournalPlace::Kind::kFile:
      return place.file;
    case JournalPlace::Kind::kUserFolder:
      break;
  }
  return DefaultJournalFolder();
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
  return writer;
}

Status EndJournal(const JournalPlace& place, std::unique_ptr<JournalWriter> journal) {
  if (!journal) return Status::Success();
  Status finished = journal->Finish();
  if (place.kind != JournalPlace::Kind::kUserFolder) return finished;
  const std::string path = journal->path();
  const bool keep = !finished.ok() || journal->RecordsAnything();
  journal.reset();
  if (!keep) {
    platform::RemoveStoredFile(path);
    return finished;
  }
  // Older journals go only for one that is kept: a run that changed nothing takes no undo
  // history away.
  const std::size_t folder = platform::FolderPartLength(path);
  PruneJournals(path.substr(0, folder), kJournalsKept, kJournalBytesKept);
  return finished;
}

namespace {

// The journals of one runs folder as plain undo weighs them.
class UndoHistory {
 public:
  explicit UndoHistory(const std::string& folder) : folder_(folder) {}

  std::optional<std::string> Newest(JournalCounts* counts, Journal* found, Status* unreadable) {
    for (const platform::StoredFile& file : JournalsNewestFirst(folder_)) {
      const std::string path = folder_ + file.name;
      Journal journal;
      if (const Status read = ReadJournal(path, journal); !read.ok()) {
        if (unreadable)
          *unreadable = Status::Failure(read.code, "\"" + path + "\": " + read.reason);
        return std::nullopt;
      }
      if (journal.header.undo) Note(journal);
      if (journal.header.undo && Depth(path) % 2 == 1) continue;
      const JournalCounts left = Settle(file.name, journal);
      if (left.total() > 0) {
        if (counts) *counts = left;
        if (found) *found = std::move(journal);
        return path;
      }
    }
    return std::nullopt;
  }

  // Reads the undos of the folder that name `name`.
  void ReadUndosOf(std::string_view name) {
    for (const platform::StoredFile& file : JournalsNewestFirst(folder_)) {
      const std::string path = folder_ + file.name;
      std::string head;
      JournalHeader header;
      if (file.name == name || !platform::ReadFileHead(path, kHeaderReadBytes, head).ok() ||
          !ParseJournalHeader(head, header).ok() || !header.undo ||
          BaseName(header.pattern) != name) {
        continue;
      }
      if (Journal journal; ReadJournal(path, journal).ok()) Note(journal);
    }
  }

  // Marks the changes of `journal` the undos read so far settled; gives how many of those
  // it made are left to settle.
  JournalCounts Settle(const std::string& name, Journal& journal) {
    const Settlement& settlement = settled_[name];
    for (const ChangeRange& range : settlement.ranges) {
      for (std::uint64_t i = range.first; i < range.end && i < journal.changes.size(); ++i) {
        journal.changes[i].settled = true;
      }
    }
    JournalCounts left;
    for (const JournalChange& change : journal.changes) {
      if (change.settled) continue;
      if (change.renameMade()) ++left.renames;
      if (change.flagsMade()) ++left.attributeChanges;
    }
    // Undos written before undos said what they settled are weighed by what they made.
    left.renames -= std::min(left.renames, settlement.counted.renames);
    left.attributeChanges -= std::min(left.attributeChanges, settlement.counted.attributeChanges);
    return left;
  }

 private:
  // What the undos of one journal settled.
  struct Settlement {
    std::vector<ChangeRange> ranges;
    JournalCounts counted;  // made by undos that do not say what they settled
  };

  void Note(const Journal& undo) {
    Settlement& settlement = settled_[std::string(BaseName(undo.header.pattern))];
    if (undo.version >= 4) {
      settlement.ranges.insert(settlement.ranges.end(), undo.settled.begin(), undo.settled.end());
      return;
    }
    const JournalCounts made = CountChanges(undo);
    settlement.counted.renames += made.renames;
    settlement.counted.attributeChanges += made.attributeChanges;
  }

  // How many undos lie between the journal at `path` and the run it goes back to: 0 for a
  // run, 1 for its undo, 2 for a redo. A journal whose run cannot be read counts as an undo.
  int Depth(const std::string& path) {
    if (const auto known = depths_.find(path); known != depths_.end()) return known->second;
    int depth = 1;
    std::string at = path;
    std::set<std::string> seen;
    for (int steps = 0;; ++steps) {
      JournalHeader header;
      std::string head;
      if (steps > 64 || !seen.insert(at).second ||
          !platform::ReadFileHead(at, kHeaderReadBytes, head).ok() ||
          !ParseJournalHeader(head, header).ok()) {
        depth = steps == 0 ? 0 : 1;
        break;
      }
      if (!header.undo) {
        depth = steps;
        break;
      }
      // A journal of this folder is found here even when the undo named it otherwise.
      const std::string inFolder = folder_ + std::string(BaseName(header.pattern));
      at = platform::ReadFileHead(inFolder, 1, head).ok() ? inFolder : header.pattern;
    }
    depths_.emplace(path, depth);
    return depth;
  }

  const std::string& folder_;
  std::map<std::string, Settlement, std::less<>> settled_;  // by journal name
  std::map<std::string, int> depths_;
};

}  // namespace

std::optional<std::string> NewestRunToUndo(const std::string& folder, JournalCounts* counts,
                                           Journal* journal, Status* unreadable) {
  if (unreadable) *unreadable = Status::Success();
  if (folder.empty()) return std::nullopt;  // no journal folder, rather than the current one
  return UndoHistory(folder).Newest(counts, journal, unreadable);
}

void MarkSettledChanges(const std::string& folder, const std::string& path, Journal& journal) {
  if (folder.empty()) return;
  UndoHistory history(folder);
  const std::string name(BaseName(path));
  history.ReadUndosOf(name);
  history.Settle(name, journal);
}

}  // namespace quindova::run
