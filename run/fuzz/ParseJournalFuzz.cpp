// Fuzz target for the journal reader: any bytes must give either a journal or a reason,
// never a crash, and a journal that was read must hold only what a writer could have
// written: no change without its listed name or folder, stored flags before and after a
// change or neither, and failure notes only on changes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "run/Journal.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quindova::run;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Journal journal;
  const quindova::platform::Status status = ParseJournal(bytes, journal);
  if (!status.ok()) {
    Require(!status.reason.empty());
    return 0;
  }
  JournalHeader header;
  Require(ParseJournalHeader(bytes, header).ok());
  Require(header.pattern == journal.header.pattern && header.undo == journal.header.undo);
  std::size_t damaged = 0;
  for (const JournalChange& change : journal.changes) {
    if (change.damaged) {
      ++damaged;
      Require(!change.renameMade() && !change.flagsMade());
      continue;
    }
    Require(!change.listedName.empty());
    Require(change.before.has_value() == change.after.has_value());
    if (journal.version >= 3) {
      Require(!change.folder.empty());
      Require(!change.desiredWord);
    } else {
      Require(!change.before);
    }
  }
  Require(damaged == 0 || journal.damagedLines > 0);
  const JournalCounts counts = CountChanges(journal);
  Require(counts.renames <= journal.changes.size());
  Require(counts.attributeChanges <= journal.changes.size());
  return 0;
}
