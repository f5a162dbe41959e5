#pragma once
// quindova-batch run as a real process on a tree of the test's own, with a state home of the
// test's own for its journals: what every test of the program as a process starts from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/Process.h"
#include "testsupport/TempTree.h"

namespace quindova::cli {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class BatchProcess : public ::testing::Test {
 protected:
  testsupport::TempTree tree;     // the files the runs work on
  testsupport::TempTree scratch;  // profiles and captured output, out of the runs' way
  testsupport::TempTree state;    // this test's own state home, inherited by every run
  testsupport::StateHomeOverride stateHome{state.path()};

  // Runs to the end, standard output and error going to files, standard output to `outPath`
  // when given.
  Outcome Run(std::vector<std::string> args, std::string outPath = {}) {
    const bool captureOut = outPath.empty();
    if (captureOut) outPath = scratch / "stdout";
    args.insert(args.begin(), QUINDOVA_BATCH_PROGRAM);
    Outcome outcome;
    outcome.status = testsupport::RunProgram(args, outPath, scratch / "stderr");
    if (captureOut) outcome.out = testsupport::ReadFile(outPath);
    outcome.err = testsupport::ReadFile(scratch / "stderr");
    return outcome;
  }
};

}  // namespace quindova::cli
