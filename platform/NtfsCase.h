#pragma once
// Letter case as NTFS sees it, the same on every platform: the upper-case table that mkntfs
// writes into every new volume ($UpCase), by which Windows orders a folder's names and
// matches names without regard to case. It maps UTF-16 code units one to one and leaves
// alone much that Unicode's own mappings change: the micro sign, the dotless i, the long s
// and the final sigma keep their forms, and nothing outside the BMP has a case. The case
// changes a run makes to names follow Unicode (CaseMapping.h), not this table.

#include <string_view>
#include <vector>

namespace quindova::platform {

// The upper case of one UTF-16 code unit.
char16_t NtfsUpperCase(char16_t unit);

// Appends the key by which NTFS orders `name`: its UTF-16 code units, each upper-cased by
// the table. A byte that is not UTF-8 becomes the lone surrogate 0xDC00 + byte, so every name
// has one stable key.
void AppendNtfsSortKey(std::string_view name, std::vector<char16_t>& key);

// Whether `a` comes before `b` in a listing: "." and ".." first, then by their keys, and
// names with equal keys (possible off NTFS) by their bytes.
bool ListedBefore(std::string_view a, std::string_view b);

}  // namespace quindova::platform
