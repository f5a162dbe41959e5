// quindova-bench-names: the per-name cost of the name transformation and of mask matching,
// over a fixed mix of names like those of the benchmark trees.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Mask.h"
#include "run/NameTransform.h"
#include "run/RunOptions.h"

namespace {

using quindova::platform::MaskMatcher;
using quindova::platform::MaskMatches;
using quindova::run::RunOptions;
using quindova::run::TransformName;

// A fixed mix: short and long, lower- and upper-case, non-ASCII, with and without extension.
const std::vector<std::string>& SampleNames() {
  // Built on the first call and kept for the life of the process, so benchmarks that fetch the
  // list before their timed loop do not time its construction.
  static const std::vector<std::string> names = [] {
    const std::vector<std::string> stems = {
        "report", "IMG_0042", "Übersicht der Änderungen", "a",     "notes-2024-03-01",
        "журнал", "写真",     "Mixed Case File Name",     "x y z", "very_long_name_of_a_log_file"};
    const std::vector<std::string> extensions = {".txt", ".JPG", ".tar.gz", "", ".bäk"};
    std::vector<std::string> all;
    // 20 copies of 10 stems with 5 extensions give 1000 names; the copy number keeps them
    // distinct, as in "report-0.txt" and "report-1.txt".
    for (int copy = 0; copy < 20; ++copy) {
      for (const std::string& stem : stems) {
        for (const std::string& extension : extensions) {
          std::string name = stem;
          name.append(1, '-').append(std::to_string(copy)).append(extension);
          all.push_back(std::move(name));
        }
      }
    }
    return all;
  }();
  return names;
}

// Times whole passes over the sample names. The caller fills in the options beforehand, so setting
// them up is not measured.
void TransformAll(benchmark::State& state, const RunOptions& options) {
  const auto& names = SampleNames();
  // Declared outside the loop so that one string serves every call, and its storage can be reused
  // instead of allocated per name.
  std::string newName;
  for (auto _ : state) {
    for (const std::string& name : names) {
      TransformName(name, options, newName);
      // Makes the result count as used; otherwise the optimizer could drop work whose output
      // nobody reads.
      benchmark::DoNotOptimize(newName.data());
    }
  }
  // Counting names rather than passes makes the reported rate one per name: 10 passes count as
  // 10000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

RunOptions SuffixOnly() {
  RunOptions options;
  options.modifyName = true;
  options.addSuffix = true;
  options.suffix = "_x";
  return options;
}

// Default options give the baseline against which the other transformation cases are read.
void BM_TransformName_NothingOn(benchmark::State& state) { TransformAll(state, RunOptions{}); }

void BM_TransformName_Suffix(benchmark::State& state) { TransformAll(state, SuffixOnly()); }

void BM_TransformName_EveryStep(benchmark::State& state) {
  RunOptions options = SuffixOnly();
  options.removeFromName = true;
  // Only the "IMG_0042" stem holds this text, so 100 of the 1000 names contain it and the others
  // do not.
  options.removeText = "IMG_";
  options.addPrefix = true;
  options.prefix = "2024 ";
  options.addPostfix = true;
  options.postfix = "bak";
  options.cutFirst = true;
  // The cut counts are text, not numbers; this one is plain decimal and the other is written with
  // a 0x prefix.
  options.cutFirstCount.assign(1, '2');
  options.cutLast = true;
  options.cutLastCount = "0x3";
  options.caseMode = 3;
  TransformAll(state, options);
}

void BM_TransformName_Upper(benchmark::State& state) {
  RunOptions options;
  options.caseMode = 1;
  TransformAll(state, options);
}

void MatchAll(benchmark::State& state, const char* mask) {
  const auto& names = SampleNames();
  // Adds up over all passes, so it is no per-pass count; it exists to give the match results a
  // use.
  std::int64_t matched = 0;
  for (auto _ : state) {
    for (const std::string& name : names) matched += MaskMatches(mask, name);
  }
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

// One name at a time, the mask read anew for each.
void BM_MaskMatches(benchmark::State& state, const char* mask) { MatchAll(state, mask); }

// The mask prepared once, as a listing matches a whole folder.
void BM_MaskMatcher(benchmark::State& state, const char* mask) {
  const auto& names = SampleNames();
  // Made before the timed loop, so preparing the mask is left out of the per-name figure.
  const MaskMatcher matcher(mask);
  std::int64_t matched = 0;
  for (auto _ : state) {
    for (const std::string& name : names) matched += matcher.Matches(name);
  }
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

}  // namespace

BENCHMARK(BM_TransformName_NothingOn);
BENCHMARK(BM_TransformName_Suffix);
BENCHMARK(BM_TransformName_EveryStep);
BENCHMARK(BM_TransformName_Upper);
// The second argument only labels the case in the report; the third is passed on as the mask.
BENCHMARK_CAPTURE(BM_MaskMatches, every_name, "*.*");
BENCHMARK_CAPTURE(BM_MaskMatches, extension, "*.jpg");
// "IMG_0042-7.JPG" fits this mask: the four question marks take "0042" and the star takes "-7".
BENCHMARK_CAPTURE(BM_MaskMatches, question_marks, "IMG_????*.JPG");
BENCHMARK_CAPTURE(BM_MaskMatches, star_in_middle, "*über*.*");
BENCHMARK_CAPTURE(BM_MaskMatches, trailing_dot, "*.");
// These repeat masks and labels from above, so each pair shows the gain from preparing the mask
// once.
BENCHMARK_CAPTURE(BM_MaskMatcher, every_name, "*.*");
BENCHMARK_CAPTURE(BM_MaskMatcher, extension, "*.jpg");
BENCHMARK_CAPTURE(BM_MaskMatcher, question_marks, "IMG_????*.JPG");
BENCHMARK_CAPTURE(BM_MaskMatcher, star_in_middle, "*über*.*");

BENCHMARK_MAIN();
