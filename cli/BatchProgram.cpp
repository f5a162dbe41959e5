/*
 * Turns the arguments after the program name into one action and that action's exit status, with
 * log lines going to one stream and messages to the other. RunBatchProgram parses them, answers
 * help and version itself, and hands the rest to RunUndo, SaveProfile or RunProfile. A run and an
 * undo take the same path: start the journal, catch stop signals, do the work through a StreamLog,
 * mark the journal complete unless stopped, flush the log, end the journal, then choose the
 * status. That order matters, since a journal that cannot start ends the action before any change.
 * Signals and write failures, held by StopSignals and StreamLog, decide the status before failed
 * entries do.
 */
#include "cli/BatchProgram.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/Arguments.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignals.h"
#include "platform/Paths.h"
#include "profile/Profile.h"
#include "run/Journal.h"
#include "run/LogLine.h"
#include "run/RunBatch.h"
#include "run/Undo.h"

namespace quindova::cli {
namespace {

// Also the command word in what UndoCommand tells the user to type, so it must match the name the
// program is started by.
constexpr const char* kProgram = "quindova-batch";

// Writes the log to a stream, one line each, leaving the buffering to the stream so that
// long logs go out in large blocks. Remembers the first failed write.
class StreamLog : public run::LogSink {
 public:
  // Both pointers are borrowed: the stream is not closed here, and `progress` may be null, which
  // turns OnProgress into nothing. What `progress` points to must outlive the log.
  StreamLog(std::FILE* out, ProgressLine* progress) : out_(out), progress_(progress) {}

  void AppendLine(std::string_view line) override {
    // Counted before the error test, so a line dropped after a failed write still counts. Lines()
    // is therefore the number of lines handed over, the total SayFailures quotes, and not the
    // number that reached the stream.
    ++lines_;
    // Once a write has failed nothing more is written, so the log ends at the failure instead of
    // going on after a gap.
    if (writeError_ != 0) return;
    // Written by length because a string_view need not end in a null byte. Success here may only
    // mean that the line is in the stream's buffer; a full disk can show up as late as Flush().
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() ||
        std::fputc('\n', out_) == EOF) {
      // The C standard does not oblige fwrite or fputc to set errno. EIO stands in for 0, because
      // a 0 in writeError_ would read as "no failure" and the run would go on.
      writeError_ = errno != 0 ? errno : EIO;
    }
  }

  void OnProgress(const run::RunResult& soFar) override {
    if (progress_) progress_->Update(soFar);
  }

  // A stop signal, or a log that can no longer be written, ends the run after the entry in
  // hand: nothing more is changed that the log would not show.
  bool StopRequested() override { return writeError_ != 0 || StopSignals::Caught() != 0; }

  // The lines go out before each batch is changed: a write that fails, however much the
  // stream buffers, stops the run before its next batch.
  bool DeliverLines() override { return Flush() == 0; }

  // The lines handed to the log, one per listed entry (or change taken back).
  std::uint64_t Lines() const { return lines_; }

  // Sends what is buffered; returns 0 or the errno of the first failed write.
  int Flush() {
    if (std::fflush(out_) != 0 && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
    // Returns the remembered error even when this fflush succeeded, so after one lost line
    // DeliverLines() stays false and the final status cannot come out as success.
    return writeError_;
  }

 private:
  std::FILE* out_;
  ProgressLine* progress_;
  // 0 until the first failed write or flush, then that errno for good; it is not reset.
  // StopRequested(), DeliverLines() and the log error given to StopStatus all rest on it.
  int writeError_ = 0;
  std::uint64_t lines_ = 0;
};

// Hands `status` back unchanged and does not print it, so a caller can report and return in one
// statement. Plain notices come through here too, with kAllDone and the result ignored. The
// message is an argument of "%s" and not the format itself, so a percent sign in a path prints as
// it is.
int Complain(const Console& console, const std::string& message, int status) {
  std::fprintf(console.err, "%s: %s\n", kProgram, message.c_str());
  return status;
}

// The help text, with "{pattern}" and "{examples}" to fill in for the system.
constexpr std::string_view kHelpTemplate = R"(NAME
    quindova-batch - rename and re-flag files as Quindova's window would

SYNOPSIS
    quindova-batch [RUN OPTION]... [--dry-run] [--jobs N] [--journal FILE | --no-journal]
                   [PROFILE]
    quindova-batch [RUN OPTION]... --save-profile FILE [PROFILE]
    quindova-batch --undo [--journal FILE | --no-journal] [JOURNAL]
    quindova-batch --help | --version

DESCRIPTION
    Renames and re-flags the entries a pattern names, exactly as pressing Apply in the
    Quindova window with the same settings would, and prints the log. The settings are
    the run options given (see OPTIONS), PROFILE (a profile saved from the window), or
    both: each run option replaces that setting of PROFILE. Without PROFILE, the run
    options start from the window's settings at start-up, where nothing is ticked.

    The pattern is a folder followed by a wildcard mask, such as
    {pattern}. Every entry of the folder whose name matches the mask is treated,
    and a matching subfolder is walked in turn, breadth first, when its flags are exactly
    directory (16) or directory and hidden (18) and the run has not renamed it. Folders
    with archive (as ntfs-3g makes them), read-only or system flags, links, and folders the
    run renames are listed but not walked; standard error counts the renamed ones. Each
    entry gets the new name and the attribute flags the settings ask for, and one log line:

        OLD-PATH (FLAGS file) renamed to NEW-NAME

    FLAGS names the system, hidden and read-only flags the entry was listed with; the part
    in brackets is left out when it has none of them. The lines go to standard output, in
    walk order. A failed rename or attribute change leaves the entry as it was; its line
    still comes and ends with the failure and its reason in brackets.

    A profile holds the ticks and texts of the window's option controls, but not the
    letter case choice; --case gives that. --save-profile writes the settings as a
    profile, to share them with the window.

JOURNAL AND UNDO
    A run that can rename or re-flag anything first writes a journal: for each folder, the
    new names and flags of the entries it is about to change are written and made durable
    before the first of those changes. After a crash, a power cut or a kill, every change
    made is in it. Journals go to $XDG_STATE_HOME/quindova/runs/ (by default
    ~/.local/state/quindova/runs/; on Windows to %LOCALAPPDATA%\Quindova\runs\), one
    file per run named by its start time in UTC; the 100 newest, at most 1 GiB in all, are
    kept. When the journal cannot be written, the run does not start.

    --undo takes a run back, last change first, and prints one line per change:

        NEW-PATH (FLAGS file) restored to OLD-NAME

    A rename is taken back when the entry bears the new name and no entry bears the old one,
    never replacing anything; flags go back when the entry still has those the run gave it.
    An entry changed since is left alone, and its line says why. An undo writes a journal
    of its own, so it can be undone in turn with --undo JOURNAL; standard error names it,
    with the command that does that.

    On SIGINT, SIGTERM or SIGHUP (on Windows: Ctrl+C, Ctrl+Break or closing the console),
    a run or undo finishes the entry in hand and its line, flushes the log and the journal,
    and stops.

    The log is written out before each batch of changes (at most 4096 entries of one
    folder, or a few small folders together), where the journal is made durable. When it
    can no longer be written, the run or undo stops there, before the next batch, or after
    the entry in hand when a write fails within a batch: at most the one batch under way
    when the log broke is changed without its lines, and the journal holds all of it.

OPTIONS
    Run options: each gives one setting of the window, replacing PROFILE's. A new name is
    made in this order: --remove, --prefix, --suffix and --remove-postfix, then --postfix,
    then --cut-first, --cut-last and last --case.

    --pattern TEXT
        The pattern: a folder followed by a wildcard mask.

    --remove TEXT
        Remove TEXT from the start of a name that starts with it (the window's hidden
        "remove from name").

    --prefix TEXT
        Put TEXT in front of the name (Add prefix).

    --suffix TEXT
        Put TEXT at the end of the name, before its extension (Add suffix). A name
        without an extension keeps its name for this step.

    --remove-postfix
        Remove the name's extension, its last dot included (Remove postfix).

    --postfix TEXT
        Add a dot and TEXT at the end of the name (Add postfix).

    --cut-first N
        Cut the first N characters of the name (Cut first; N from 0 to 2147483647). A name
        keeps at least its last 5 characters.

    --cut-last N
        Cut the last N characters of the name (Cut last). When that would leave 5 or fewer,
        the characters between the first one and the last four go instead.

    --case MODE
        The letter case of the new names: none (also -1 or 0; the default), upper (1),
        lower (2), or title (3: the first letter upper case, the others lower case).

    --accept FLAGS
        Which entries get the flags of --set: those that carry one of FLAGS. FLAGS are
        words or attrib's letters, separated by commas or run together: read-only (R),
        hidden (H), system (S), archive (A); "any" for every entry; "none" for no entry,
        which leaves every entry's flags alone. With a sign before the flags, as attrib
        writes them (+H-A, or +hidden,-archive), PROFILE's accepted flags are kept and
        only those named are added (+) or taken away (-). Examples: --accept any,
        --accept hidden,archive, --accept HA, --accept +S.

    --set FLAGS
        The flags an accepted entry ends with, every other one of the four cleared: FLAGS
        as for --accept (without "any"), such as --set RA, --set read-only,archive or
        --set none. With signs (--set +A-R) PROFILE's flags are kept and only those named
        change. A run whose settings accept no entry refuses --set, which would change
        nothing.

    --modify-name
        Tick "Modify name", which the name options above need. Every one of them, and
        --case with a change, ticks it by itself.

    --modify-attributes
        Tick "Modify attributes", which only makes the flag boxes usable in the window.
        --accept and --set tick it by itself.

    --save-profile FILE
        Write the settings (PROFILE's, with the run options over them) to FILE as a profile
        the window loads, replacing any FILE, and run nothing: run it with
        quindova-batch FILE. A profile does not keep the letter case, so --case with a
        change is refused here.

    Other options:

    --dry-run
        Change nothing, but print the lines a run would print and exit with its status.
        Every change is foreseen as the run would meet it, after the changes before it: a
        rename fails on a name already taken (also by an earlier line), on a name the
        volume refuses, or in a folder the user may not write to; each folder is listed as
        the run would find it, under the names the run gave, with the flags it gave.
        Standard error says first that nothing was changed.

    --jobs N
        Treat up to N folders at once (1 to 64; by default 2, or as many as the machine
        has cores, at most 8). The lines, their order, the journal and the exit status are
        exactly those of --jobs 1, which treats one folder after another: a folder is
        listed only once its parent folder is treated, the entries of one folder are
        renamed one after another in listing order, and a folder holding a file with
        further names (hard links) is listed only once every folder before it is treated.
        A dry run treats one folder after another.

    --journal FILE
        Write the journal to FILE (which must not exist yet) instead of the journal folder.

    --no-journal
        Write no journal. The run cannot be undone.

    --undo [JOURNAL]
        Take back the run recorded in JOURNAL; without it, the newest run in the journal
        folder that has not been undone yet.

    --help
        Print this text.

    --version
        Print the version.

    When standard error is a terminal and standard output is not, a run that lasts more
    than half a second shows one progress line on standard error, wiped at the end.

EXIT STATUS
    0   The pattern matched, and every rename and attribute change succeeded.
    1   The pattern matched nothing; no line was printed, and standard error says
        "no entry matches PATTERN", "no such folder: FOLDER", or "cannot read the
        folder: FOLDER" and the reason in brackets.
    2   Bad arguments, a profile or journal that cannot be read, a file that is no
        profile (standard error says "not a profile: FILE" and the reason in brackets: a
        flag byte other than 0 or 1, a count that is not digits, a text running past the
        end of the file, or fewer than 25 bytes), or a journal that cannot be written;
        nothing was touched.
    3   The run took place, but at least one rename or attribute change failed, a folder
        to walk could not be read (its line says why), or the log or the journal could
        not be written (the run then stopped, as said above).
        For --undo: something could not be taken back.
    128+N
        Stopped by signal N (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP) after the
        entry in hand; standard error says how many entries were treated. On Windows: 130
        for Ctrl+C, 149 for Ctrl+Break, 129 when the console is closed.

EXAMPLES
{examples}
    quindova-batch --undo
)";

// `text` with every "{name}" of `values` put in.
std::string Filled(std::string text,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // The values go in one after another over the whole text, so a value that held the key of a
  // later one would have that filled in too. The order of the list counts for such values.
  for (const auto& [name, value] : values) {
    const std::string key = "{" + std::string(name) + "}";
    // The search goes on behind the value just put in, so a value containing its own key cannot
    // loop forever: with x given as "{x}", "a{x}b" is replaced once at 1 and searched again from
    // 4.
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

}  // namespace

// Built anew on each call. Only the two names passed to Filled are replaced; any other text in
// braces added to kHelpTemplate would be printed as typed.
std::string HelpText() {
  // The examples use the paths and the quoting of the system the program was built for.
  const bool windows = platform::PathSeparator() == '\\';
  const std::string_view pattern =
      windows ? R"(C:\Users\me\Pictures\*.jpg)" : "/home/me/photos/*.jpg";
  // Each block starts right after its opening delimiter and ends without a line break, because the
  // template has one after "{examples}"; the key stands at the left margin, so the indent comes
  // from here. The masks are quoted for each system: single quotes keep a POSIX shell from
  // expanding the asterisk, while cmd knows only double quotes.
  const std::string_view examples =
      windows
          ? R"(    quindova-batch --dry-run --pattern "D:\Photos\*.jpg" --prefix 2024_ --case lower
    quindova-batch --pattern "D:\Photos\*.jpg" --prefix 2024_ --case lower > photos.log
    quindova-batch --pattern "D:\Scans\*.*" --accept any --set +A-R
    quindova-batch --pattern "D:\Scans\*.TIF" --cut-first 4 --save-profile scans.profile
    quindova-batch --case upper scans.profile > scans.log)"
          : R"(    quindova-batch --dry-run --pattern '/srv/photos/*.jpg' --prefix 2024_ --case lower
    quindova-batch --pattern '/srv/photos/*.jpg' --prefix 2024_ --case lower > photos.log
    quindova-batch --pattern '/srv/scans/*' --accept any --set +A-R
    quindova-batch --pattern '/srv/scans/*.TIF' --cut-first 4 --save-profile scans.profile
    quindova-batch --case upper scans.profile > scans.log)";
  return Filled(std::string(kHelpTemplate), {{"pattern", pattern}, {"examples", examples}});
}

namespace {

// Where the journal of a run or undo with these arguments goes.
run::JournalPlace JournalPlaceFor(const BatchArguments& parsed) {
  // With neither option given, the place keeps JournalPlace's own defaults. --no-journal is tested
  // first and would win if both were set. RunProfile asks twice, because it overrides its first
  // copy for runs that write no journal.
  run::JournalPlace place;
  if (parsed.noJournal) {
    place.kind = run::JournalPlace::Kind::kNone;
  } else if (parsed.journalFile) {
    place.kind = run::JournalPlace::Kind::kFile;
    place.file = *parsed.journalFile;
  }
  return place;
}

// The shell in which this platform's users type commands.
Shell UsersShell() { return platform::PathSeparator() == '\\' ? Shell::kCmd : Shell::kPosix; }

// The command that takes back the run whose journal is at `place`, for messages.
std::string UndoCommand(const run::JournalPlace& place) {
  // Only a place of kind kFile is named in the command, quoted so that it can be pasted: /tmp/my
  // runs/a becomes `quindova-batch --undo '/tmp/my runs/a'`. Otherwise the bare --undo is given,
  // which picks the newest run not yet undone, so the advice holds until another run is made.
  if (place.kind == run::JournalPlace::Kind::kFile) {
    return std::string("`") + kProgram + " --undo " + QuotedFor(UsersShell(), place.file) + "`";
  }
  return std::string("`") + kProgram + " --undo`";
}

// The last line of a run or an undo that exits with status 3 for lines that report a
// failure: how many of the lines do, and the first of them, so that nobody has to search
// the log for it.
void SayFailures(const Console& console, std::uint64_t failed, std::uint64_t lines,
                 const std::string& first) {
  if (failed == 0) return;
  // The plural follows the total and not the failures: 1 of 3 gives "1 of 3 entries failed". The
  // status passed to Complain has no effect here; the callers return kSomeFailed themselves.
  Complain(console,
           std::to_string(failed) + " of " + std::to_string(lines) +
               (lines == 1 ? " entry" : " entries") + " failed; first: " + first,
           kSomeFailed);
}

// The end of a run or an undo that a signal stopped or that could not write its log or
// journal: says so on standard error and gives the exit status; none when nothing of that
// kind happened.
std::optional<int> StopStatus(const Console& console, const run::JournalPlace& place,
                              bool journaled, bool stopped, std::uint64_t entries, int logError,
                              const std::string& journalFailure, const std::string& what) {
  const std::string stoppedAfter =
      "stopped after " + std::to_string(entries) + (entries == 1 ? " entry" : " entries");
  std::string message;
  int status = kSomeFailed;
  // A signal comes first, so a run that also lost its log still exits with 128 plus the signal
  // number, 130 for SIGINT (2). `stopped` is not asked: a signal caught after the last entry, with
  // all the work done, gives that status as well.
  if (const int signal = StopSignals::Caught()) {
    status = 128 + signal;
    message = stoppedAfter;
  } else if (logError != 0) {
    message = std::string("cannot write the log: ") + std::strerror(logError);
  } else if (!journalFailure.empty()) {
    message = "cannot write the journal any more: " + journalFailure;
  } else {
    return std::nullopt;
  }
  // The signal's message already is the "stopped after" text, so only the two write failures get
  // it added. With `stopped` false the failure showed up at the last flush or when the journal was
  // ended, after the work was over, and no entry count is given.
  if (status == kSomeFailed && stopped) message += "; " + stoppedAfter;
  // Completes a message such as "cannot write the log: No space left on device; stopped after 12
  // entries; `quindova-batch --undo` takes the run back". Without a journal there is nothing to
  // undo from, and the advice is left out.
  if (journaled) message += "; " + UndoCommand(place) + " takes the " + what + " back";
  Complain(console, message, status);
  return status;
}

std::optional<ProgressLine> MakeProgress(const Console& console) {
  // On a terminal that also shows the log, the lines themselves show the progress.
  std::optional<ProgressLine> progress;
  if (console.errIsTerminal && !console.outIsTerminal) {
    // The callback keeps a reference to `console`, which must therefore outlive the ProgressLine
    // returned. It flushes each time, because progress text without a line break could otherwise
    // sit in a buffered stream.
    progress.emplace([&console](std::string_view text) {
      std::fwrite(text.data(), 1, text.size(), console.err);
      std::fflush(console.err);
    });
  }
  return progress;
}

// Says why a run matched nothing: its folder is missing or cannot be read, or no entry of
// it matches the mask. `listed` is what the run's own listing of the folder met, which may
// not be met again now (a process out of open files while its journal was open).
int NothingDone(const Console& console, const platform::Status& listed,
                const std::string& pattern) {
  return Complain(console, run::WhyNothingMatched(listed, pattern), kNothingMatched);
}

// The journal an undo takes back, named so that any later undo finds it from any folder.
std::string AbsolutePath(const std::string& path) {
  // Only the folder part is made absolute; the rest is put back as it was, with no separator added
  // between them. A bare file name has an empty folder part, which is resolved against the current
  // folder.
  const std::size_t folder = platform::FolderPartLength(path);
  return platform::AbsoluteFolder(path.substr(0, folder), platform::CurrentFolder()) +
         path.substr(folder);
}

// Fills `journal` from the newest run or from the one named, starts a journal for the undo itself,
// and only then lets UndoRun change anything. Every return before that call leaves the entries as
// they were. After it, two journals matter: `written`, which can redo what was taken back, and
// `rest`, the original one, which can take back what remains.
int RunUndo(const BatchArguments& parsed, const Console& console, platform::FileServices& files,
            const FileServicesMaker& newFiles) {
  std::string path = parsed.journalToUndo;
  run::Journal journal;
  const std::string folder = run::DefaultJournalFolder();
  if (path.empty()) {
    platform::Status unreadable;
    // Fills `journal` along with returning the path, so this branch does not call ReadJournal. The
    // journal folder is searched even when --journal names another place, since that option only
    // says where the undo's own journal goes.
    const std::optional<std::string> newest =
        run::NewestRunToUndo(folder, nullptr, &journal, &unreadable);
    // Taking back an older run past a journal that cannot be read would leave that one's
    // changes behind for good.
    if (!unreadable.ok()) {
      // Tested before `newest`, so an older run that could be undone does not hide the unreadable
      // one. The status is kSomeFailed here, while a journal the user named and that cannot be
      // read gives kUsageError.
      return Complain(console, "cannot read the journal " + unreadable.reason, kSomeFailed);
    }
    if (!newest) return Complain(console, "no run to undo in " + folder, kUsageError);
    path = *newest;
  } else if (platform::Status read = run::ReadJournal(path, journal); !read.ok()) {
    return Complain(console, "cannot read the journal \"" + path + "\": " + read.reason,
                    kUsageError);
  } else {
    // The path is made absolute because the header of an undo's journal, written below, records
    // the journal it takes back in that same form; both must spell one file alike. `journal` is
    // already read at this point, and the call works on it before UndoRun does.
    run::MarkSettledChanges(folder, AbsolutePath(path), journal);
  }

  const run::JournalPlace place = JournalPlaceFor(parsed);
  platform::Status started;
  // A null writer is no failure: with --no-journal there is none, and `started` alone tells
  // whether to go on. The `true` marks the header as that of an undo, where RunProfile passes
  // `false`.
  std::unique_ptr<run::JournalWriter> own =
      run::StartJournal(place, run::NewJournalHeader(AbsolutePath(path), true), started);
  if (!started.ok()) {
    return Complain(console,
                    "cannot write the journal: " + started.reason + "; nothing was changed",
                    kUsageError);
  }

  // Stays alive until the function returns, past StopStatus, which reads what was caught.
  StopSignals signals;
  StreamLog log(console.out, nullptr);
  const run::UndoResult result = run::UndoRun(journal, log, files, own.get(),
                                              run::WalkJobs{run::DefaultWalkWorkers(), newFiles});
  // An undo that stopped early leaves its journal without the mark. This has to come before
  // EndJournal, which takes the writer away.
  if (own && !result.stopped) own->MarkComplete();
  const int logError = log.Flush();
  // Its journal is kept when it holds a change, or was asked for by name: an undo of it
  // brings the run back.
  run::JournalPlace written;
  // Asks the writer for its changes and path while it still exists: after the move into EndJournal
  // `own` is null. An undo that changed nothing and was given no --journal has no journal worth
  // naming, and `written` stays empty.
  if (own && (place.kind == run::JournalPlace::Kind::kFile || own->changes() > 0)) {
    written.kind = run::JournalPlace::Kind::kFile;
    written.file = own->path();
  }
  const platform::Status ended = run::EndJournal(place, std::move(own));
  if (!written.file.empty()) {
    // A notice, not an error: the kAllDone returned by Complain is dropped, and the exit status is
    // settled further down.
    Complain(console,
             "this undo's journal is " + written.file + "; " + UndoCommand(written) +
                 " makes the changes again",
             kAllDone);
  }
  // A failure met during the work is kept over one met while ending the journal, as it came first
  // and is the one that stopped the undo.
  std::string journalFailure = result.journalFailure;
  if (journalFailure.empty() && !ended.ok()) journalFailure = ended.reason;
  // What is left of the run is taken back by undoing its journal again.
  run::JournalPlace rest;
  // Names the original journal outright, because a bare --undo would search for the newest run and
  // might settle on another one. That journal exists even under --no-journal, which is why
  // StopStatus is told `true` below.
  rest.kind = run::JournalPlace::Kind::kFile;
  rest.file = path;
  if (auto stopped = StopStatus(console, rest, true, result.stopped, result.changesSeen, logError,
                                journalFailure, "rest of the run")) {
    // Failed entries are added only when a write failure ended the undo. After a signal, the
    // message about the stop stands alone.
    if (*stopped == kSomeFailed)
      SayFailures(console, result.failures, log.Lines(), result.firstFailedLine);
    return *stopped;
  }
  if (result.failures == 0) return kAllDone;
  SayFailures(console, result.failures, log.Lines(), result.firstFailedLine);
  return kSomeFailed;
}

// The profile the arguments make: PROFILE when one is given, else the window's start-up
// settings, with every field a run option gives replaced. None, with the complaint made and
// the exit status in `status`, when PROFILE cannot be used.
std::optional<profile::Profile> ProfileFor(const BatchArguments& parsed, const Console& console,
                                           int& status) {
  // Without PROFILE this default-constructed profile is the start-up one, and the edits then make
  // up everything that differs from it.
  profile::Profile base;
  if (parsed.profilePath) {
    const std::string& path = *parsed.profilePath;
    const platform::Status loaded = profile::LoadProfileFile(path, base);
    // Asked before the general failure, so that a file that is no profile gets its own message
    // with the reason in brackets instead of "cannot read the profile". Either way none is
    // returned, so whatever the load left in `base` is not used.
    if (const std::optional<std::string> why = profile::WhyNotAProfile(loaded)) {
      status = Complain(console, "not a profile: " + path + " (" + *why + ")", kUsageError);
      return std::nullopt;
    }
    if (!loaded.ok()) {
      status = Complain(console, "cannot read the profile \"" + path + "\": " + loaded.reason,
                        kUsageError);
      return std::nullopt;
    }
  }
  return parsed.edits.AppliedTo(std::move(base));
}

// Whether `edits` give a desired flag, and `made` accepts no entry that would get it.
bool DesiredFlagsForNobody(const ProfileEdits& edits, const profile::Profile& made) {
  using namespace profile;
  // These are optionals, so the test is whether an option gave the flag, not whether it is true: a
  // flag given as false counts too. `accepts` looks at the merged profile instead, so --set RA
  // over a PROFILE that accepts hidden entries passes without --accept.
  const bool setGiven = edits.flags[kSetHidden] || edits.flags[kSetSystem] ||
                        edits.flags[kSetReadOnly] || edits.flags[kSetArchive];
  const bool accepts = made.flags[kAcceptHidden] || made.flags[kAcceptSystem] ||
                       made.flags[kAcceptReadOnly] || made.flags[kAcceptArchive] ||
                       made.flags[kAcceptAny];
  return setGiven && !accepts;
}

// --save-profile: writes the profile the arguments make, and runs nothing.
int SaveProfile(const BatchArguments& parsed, const Console& console) {
  // Needs some value to start with, but is returned only after ProfileFor has set it together with
  // its complaint.
  int status = kAllDone;
  const std::optional<profile::Profile> made = ProfileFor(parsed, console, status);
  if (!made) return status;
  // What RunProfile refuses is not checked here: a profile without a pattern, or with desired
  // flags and no accepted ones, can be saved and completed by options later.
  const platform::Status saved = profile::SaveProfileFile(parsed.saveProfilePath, *made);
  if (!saved.ok()) {
    return Complain(console,
                    "cannot write the profile \"" + parsed.saveProfilePath + "\": " + saved.reason,
                    kUsageError);
  }
  return kAllDone;
}

// Makes the settings, refuses those that cannot run, then previews or runs them and turns the
// outcome into a status. The refusals all come before StartJournal, so a bad command line leaves
// no journal behind.
int RunProfile(const BatchArguments& parsed, const Console& console, platform::FileServices& files,
               const FileServicesMaker& newFiles) {
  int status = kAllDone;
  const std::optional<profile::Profile> made = ProfileFor(parsed, console, status);
  if (!made) return status;
  // Depends on --set being on this command line. A PROFILE that holds desired flags but accepts no
  // entry runs as it is.
  if (DesiredFlagsForNobody(parsed.edits, *made)) {
    return Complain(console,
                    "--set gives its flags to accepted entries only, and none are accepted; add "
                    "--accept (--accept any for every entry)",
                    kUsageError);
  }
  // The letter case travels beside the profile, which has no place for it; -1, the value when
  // --case is not given, changes nothing.
  run::RunOptions options = profile::ToRunOptions(*made, parsed.caseMode);
  if (options.pattern.empty()) {
    return Complain(console, "the pattern is empty; give one with --pattern", kUsageError);
  }

  if (parsed.dryRun) {
    std::fprintf(console.err,
                 "%s: dry run: nothing was changed; the lines show what a run would do\n",
                 kProgram);
    // Flushed so that the notice is out before the first line of the preview.
    std::fflush(console.err);
  }

  // A run must never change what it cannot record: without its journal it does not start.
  run::JournalPlace place = JournalPlaceFor(parsed);
  // A dry run, or settings that can change nothing, gets no journal even when --journal names a
  // file. The changed `place` is also what EndJournal and StopStatus see, so all three agree.
  if (parsed.dryRun || !run::CanChange(options)) place.kind = run::JournalPlace::Kind::kNone;
  platform::Status started;
  std::unique_ptr<run::JournalWriter> journal =
      run::StartJournal(place, run::NewJournalHeader(options.pattern, false), started);
  if (!started.ok()) {
    return Complain(console,
                    "cannot write the journal: " + started.reason + "; nothing was changed",
                    kUsageError);
  }
  // Noted now because `journal` is moved into EndJournal before StopStatus needs the answer.
  const bool journaled = journal != nullptr;

  StopSignals signals;
  std::optional<ProgressLine> progress = MakeProgress(console);
  // Holds a plain pointer into `progress`, which is declared first and so is destroyed after the
  // log.
  StreamLog log(console.out, progress ? &*progress : nullptr);
  run::RunResult result;
  const run::WalkJobs jobs{parsed.jobs.value_or(run::DefaultWalkWorkers()), newFiles};
  // The preview is told where a real run would put its journal. That comes from a fresh
  // JournalPlaceFor, since `place` was set to kNone for the dry run, and is empty when a real run
  // would write none. `jobs` goes to the real run only.
  const bool matched =
      parsed.dryRun
          ? run::PreviewBatch(options, log, files, &result,
                              run::CanChange(options) ? run::JournalPathAt(JournalPlaceFor(parsed))
                                                      : std::string())
          : run::RunBatch(options, log, files, &result, journal.get(), jobs);
  // Ends the progress line before any of the messages below, which go to the same terminal.
  if (progress) progress->Finish();
  if (journal && !result.stopped) journal->MarkComplete();

  // Sends the lines still buffered since the last batch. A failure here comes too late to stop the
  // run, but still makes StopStatus return kSomeFailed.
  const int logError = log.Flush();
  const platform::Status ended = run::EndJournal(place, std::move(journal));
  std::string journalFailure = result.journalFailure;
  if (journalFailure.empty() && !ended.ok()) journalFailure = ended.reason;
  // Reported even when the run was stopped, and without effect on the exit status: folders left
  // unwalked because the run renamed them are no failure.
  if (const std::uint64_t count = result.renamedFoldersNotWalked; count > 0) {
    const std::string run = parsed.dryRun ? "this dry run" : "this run";
    Complain(console,
             count == 1 ? "1 subfolder renamed by " + run +
                              " was not walked; run again on its new name to treat its entries"
                        : std::to_string(count) + " subfolders renamed by " + run +
                              " were not walked; run again on their new names to treat their "
                              "entries",
             kAllDone);
  }
  if (auto stopped = StopStatus(console, place, journaled, result.stopped, result.entriesListed,
                                logError, journalFailure, "run")) {
    if (*stopped == kSomeFailed) {
      SayFailures(console, result.failedLines, log.Lines(), result.firstFailedLine);
    }
    return *stopped;
  }
  // Comes after StopStatus, so a run cut short before it met an entry is reported as stopped and
  // not as a pattern that matched nothing.
  if (!matched) return NothingDone(console, result.patternFolder, options.pattern);
  if (result.failures() == 0) return kAllDone;
  // The status follows failures(), the message counts the lines that report one. Should no line do
  // so, SayFailures stays silent and the status is still kSomeFailed.
  SayFailures(console, result.failedLines, log.Lines(), result.firstFailedLine);
  return kSomeFailed;
}

}  // namespace

// Leaves a text bare when all its characters are on a short list of harmless ones, and otherwise
// quotes the whole of it. Listing what may stay bare means that an unexpected character, such as a
// letter outside ASCII, leads to quotes. The text should not be empty: an empty one comes back
// without quotes.
std::string QuotedFor(Shell shell, const std::string& text) {
  if (shell == Shell::kCmd) {
    // The backslash is plain for cmd but missing from the POSIX list, where it escapes. The comma
    // and the equals sign are the other way round, because cmd can take them as separators between
    // arguments.
    if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "\\/._-+:") == std::string::npos) {
      return text;
    }
    // Nothing inside is escaped: a Windows file name cannot contain a double quote.
    return '"' + text + '"';
  }
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             "/._-+,:=@") == std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  // Between single quotes a POSIX shell takes every character literally, so a single quote cannot
  // be escaped there. It closes the quotes, adds an escaped one and opens them again: it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunBatchProgram(const std::vector<std::string>& args, const Console& console,
                    platform::FileServices& files, const FileServicesMaker& newFiles) {
  BatchArguments parsed;
  std::string error;
  // Nothing has been read or written yet, so a usage error ends here with only its message.
  if (!ParseArguments(args, parsed, error)) {
    return Complain(console, error + " (see --help)", kUsageError);
  }
  if (parsed.action == BatchArguments::Action::kHelp) {
    // The help goes out through fputs because it contains percent signs, as in %LOCALAPPDATA%,
    // which fprintf would take for conversions if the text were its format.
    std::fputs(HelpText().c_str(), console.out);
    std::fflush(console.out);
    return kAllDone;
  }
  if (parsed.action == BatchArguments::Action::kVersion) {
    std::fprintf(console.out, "%s %s\n", kProgram, QUINDOVA_VERSION);
    std::fflush(console.out);
    return kAllDone;
  }
  if (parsed.action == BatchArguments::Action::kUndo)
    return RunUndo(parsed, console, files, newFiles);
  if (parsed.action == BatchArguments::Action::kSaveProfile) return SaveProfile(parsed, console);
  // What is left is kRun, which is also the action BatchArguments starts with.
  return RunProfile(parsed, console, files, newFiles);
}

}  // namespace quindova::cli
