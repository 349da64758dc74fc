#pragma once
// The exit status of every subcommand: one meaning per code, whichever subcommand returns it. Scripts and
// the tests rely on these numbers; the README lists them.
namespace cadence::exitcode {

// The run did what was asked.
constexpr int kOk = 0;
// Something the run needs could not be done: a file or folder cannot be read or written, no window can
// open, a console command failed, a driven run's content server stayed out of reach for all its retries.
constexpr int kFailed = 1;
// The command line is wrong: an unknown subcommand, option or value, a level that is not in the
// catalogue, options that cannot go together, a content address no request could ever fetch.
constexpr int kUsage = 2;
// The run stopped before it did all that was asked: the frame limit came first, a screen or an entry the
// run waited for never showed, the run ended before a screenshot.
constexpr int kUnfinished = 3;
// A locked level costs more coins than the balance holds.
constexpr int kTooFewCoins = 4;
// The advertisement that unlocks a level was not watched to the end.
constexpr int kAdNotWatched = 5;
// The content is faulty: a level's chart or song cannot be had (an error status, a body that is no chart
// or no song, a chart that lays nothing, a download that broke its rules: too long, too many redirects, a
// redirect elsewhere than http or https), or `check` found problems.
constexpr int kBadContent = 6;
// A headless run stopped by SIGINT or SIGTERM exits with this plus the signal (130, 143), as a shell
// reports a process the signal ended; the frame under way finishes, progress is saved, the summary
// is written.
constexpr int kSignalBase = 128;

}  // namespace cadence::exitcode
