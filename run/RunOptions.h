#pragma once
// The value of every option control, read once when a run starts and fixed for the run.

#include <cstdint>
#include <string>

namespace quindova::run {

struct RunOptions {
  std::string pattern;  // folder (ending in "/") followed by a wildcard mask

  // Accepted flags: an entry carrying one of these (or any entry, with acceptAny) gets the
  // desired flags.
  bool acceptHidden = false;
  bool acceptSystem = false;
  bool acceptReadOnly = false;
  bool acceptArchive = false;
  bool acceptAny = false;

  // Desired flags.
  bool setHidden = false;
  bool setSystem = false;
  bool setReadOnly = false;
  bool setArchive = false;

  // Only enables the attribute boxes in the window; no step of the run reads it.
  bool modifyAttributes = false;

  bool modifyName = false;
  bool addPrefix = false;
  std::string prefix;
  bool addSuffix = false;
  std::string suffix;
  bool addPostfix = false;
  std::string postfix;
  bool removePostfix = false;
  bool cutFirst = false;
  std::string cutFirstCount = "0";  // held as text, as the field shows it
  bool cutLast = false;
  std::string cutLastCount = "0";
  bool removeFromName = false;
  std::string removeText;

  // Chosen item of the case selector: -1 none, 0 no change, 1 upper, 2 lower, 3 first upper.
  std::int32_t caseMode = -1;
};

}  // namespace quindova::run
