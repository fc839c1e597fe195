// Timers and posted closures on the UI thread, driven by the headless window's own clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/headless/headless_window.h"
#include "ui/window.h"

namespace orvelle::ui {
namespace {

// The clock moves only when the test calls advance(), so due times can be checked to the
// millisecond without waiting.
TEST(UiTimersTest, TimersRunOnceAtTheirDueTimeInDueOrder) {
  headless::HeadlessWindow hw;
  Window& w = hw.window();
  std::vector<std::string> log;
  auto note = [&](std::string what) {
    // Reads the clock when the closure runs, not when it is armed, so a log entry shows the time
    // at which the timer fired.
    return [&log, what, &hw] { log.push_back(what + "@" + std::to_string(hw.now())); };
  };
  w.after(300, note("checks"));
  w.after(100, note("poll"));
  w.after(100, note("poll2"));  // same due time: armed order
  const TimerId cancelled = w.after(200, note("cancelled"));
  w.cancel(cancelled);

  // One short of the earliest due time. The advance(1) that follows lands exactly on 100, so a
  // timer counts as due at its time and not only after it.
  hw.advance(99);
  EXPECT_TRUE(log.empty());
  hw.advance(1);
  // A jump from 100 to 1100 passes 300 on the way. The expected "checks@300" requires the clock to
  // stand at a timer's own due time while that timer runs.
  hw.advance(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"poll@100", "poll2@100", "checks@300"}));
}

TEST(UiTimersTest, ATimerThatReArmsItselfRunsEveryPeriodEvenWithZeroDelay) {
  headless::HeadlessWindow hw;
  Window& w = hw.window();
  int polls = 0;
  // A named std::function, because the closure has to refer to itself in order to arm itself
  // again.
  std::function<void()> poll = [&] {
    ++polls;
    w.after(100, poll);
  };
  w.after(100, poll);
  hw.advance(1000);
  // Runs fall at 100, 200 and so on up to 1000; the tenth lands on the very end of the advance and
  // still counts.
  EXPECT_EQ(polls, 10);

  int spins = 0;
  std::function<void()> spin = [&] {
    ++spins;
    w.after(0, spin);
  };
  w.after(0, spin);
  // Each run arms a timer that is due at once. The bounds leave open how many rounds fit in one
  // instant, but advance() must return.
  hw.advance(0);
  EXPECT_GE(spins, 1) << "a zero-delay timer runs";
  EXPECT_LT(spins, 1000) << "and does not spin for ever within one instant";
}

TEST(UiTimersTest, PostedClosuresRunInPostingOrderBeforeLaterTimers) {
  headless::HeadlessWindow hw;
  Window& w = hw.window();
  std::vector<std::string> log;
  // Armed before either post, yet expected last: posted closures go ahead of a timer that is
  // already due.
  w.after(0, [&] { log.push_back("timer"); });
  w.post([&] {
    log.push_back("update banner");
    w.post([&] { log.push_back("posted from a closure"); });
  });
  w.post([&] { log.push_back("notice"); });
  // One pass runs what was posted before it; a closure posted during the pass waits for the
  // next one, which still comes before the timer.
  hw.run_posted();
  EXPECT_EQ(log, (std::vector<std::string>{"update banner", "notice"}));
  hw.advance(0);
  EXPECT_EQ(log, (std::vector<std::string>{"update banner", "notice", "posted from a closure", "timer"}));
}

TEST(UiTimersTest, FailuresInTimersAndClosuresAreReportedAndTheRestStillRun) {
  headless::HeadlessWindow hw;
  Window& w = hw.window();
  int ran = 0;
  // A std::exception is reported by its what() text; the thrown int further down carries no text
  // and gets the fixed "unknown failure".
  w.post([] { throw std::runtime_error("closure failed"); });
  w.post([&] { ++ran; });
  w.after(10, [] { throw 42; });
  w.after(10, [&] { ++ran; });
  hw.advance(10);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(hw.failures(), (std::vector<std::string>{"closure failed", "unknown failure"}));
}

TEST(UiTimersTest, NothingRunsAfterTheWindowIsDestroyed) {
  headless::HeadlessWindow hw;
  Window& w = hw.window();
  int ran = 0;
  // Destroys the window in the middle of a pass. The closure queued behind it must be dropped, so
  // the end of the window has to be noticed between two closures and not only between passes.
  w.post([&] { w.destroy(); });
  w.post([&] { ++ran; });
  w.after(5, [&] { ++ran; });
  hw.advance(10);
  EXPECT_TRUE(hw.closed());
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace orvelle::ui
