// The one owner of Win32 handles: what it closes, when, and what counts as holding nothing.
#include "platform/scoped_handle_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <utility>
#include <vector>

#include "kit/temp_dir.h"
#include "platform/wide_path.h"

namespace orvelle::platform {
namespace {

// Handles are plain numbers here, 0 and -1 both meaning "none" (as nullptr and
// INVALID_HANDLE_VALUE do); every close is written down with the tag of the closer that did it.
struct Closed {
  int handle;
  char tag;
  bool operator==(const Closed&) const = default;
};
std::vector<Closed> g_closed;

struct RecordingCloser {
  using Handle = int;
  char tag = 'a';
  static Handle none() { return 0; }
  static bool is_none(Handle handle) { return handle == 0 || handle == -1; }
  void close(Handle handle) const { g_closed.push_back({handle, tag}); }
};
using Recorded = ScopedHandle<RecordingCloser>;

class ScopedHandleWinTest : public ::testing::Test {
 protected:
  void SetUp() override { g_closed.clear(); }
};

TEST_F(ScopedHandleWinTest, AHandleIsClosedOnceByWhicheverOwnerHoldsItLast) {
  {
    Recorded first(7);
    Recorded second(std::move(first));
    Recorded third;
    third = std::move(second);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(third.get(), 7);
    EXPECT_TRUE(g_closed.empty());
  }
  EXPECT_EQ(g_closed, (std::vector<Closed>{{7, 'a'}}));
}

TEST_F(ScopedHandleWinTest, TakingOverAnotherHandleClosesTheOwnHandleFirst) {
  Recorded target(1);
  Recorded source(2);
  target = std::move(source);
  EXPECT_EQ(g_closed, (std::vector<Closed>{{1, 'a'}}));
  EXPECT_EQ(target.get(), 2);

  target.reset(3);
  EXPECT_EQ(g_closed, (std::vector<Closed>{{1, 'a'}, {2, 'a'}}));
  target.reset();
  EXPECT_EQ(g_closed, (std::vector<Closed>{{1, 'a'}, {2, 'a'}, {3, 'a'}}));
  EXPECT_FALSE(target);
}

TEST_F(ScopedHandleWinTest, ReleasedHandlesAreTheCallersToClose) {
  {
    Recorded owner(4);
    EXPECT_EQ(owner.release(), 4);
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.get(), 0);
  }
  EXPECT_TRUE(g_closed.empty());
}

TEST_F(ScopedHandleWinTest, EveryNoHandleValueLeavesTheOwnerEmpty) {
  for (const int none : {0, -1}) {
    SCOPED_TRACE(none);
    g_closed.clear();
    {
      Recorded owner(none);
      EXPECT_FALSE(owner);
      EXPECT_EQ(owner.get(), 0);  // one empty value, whichever way "none" was said
      owner.reset(5);
      owner.reset(none);
      EXPECT_FALSE(owner);
    }
    EXPECT_EQ(g_closed, (std::vector<Closed>{{5, 'a'}}));
  }
}

TEST_F(ScopedHandleWinTest, TheCloserTravelsWithItsHandle) {
  Recorded source(8, RecordingCloser{'x'});
  Recorded target(9, RecordingCloser{'y'});
  target = std::move(source);
  target.reset();
  EXPECT_EQ(g_closed, (std::vector<Closed>{{9, 'y'}, {8, 'x'}}));
}

bool is_open(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(ScopedHandleWinKindsTest, AKernelHandleIsClosedWithItsOwnerUnlessReleased) {
  HANDLE closed = nullptr;
  {
    const KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    closed = event.get();
    EXPECT_TRUE(is_open(closed));
  }
  EXPECT_FALSE(is_open(closed));

  HANDLE kept = nullptr;
  {
    KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    kept = event.release();
  }
  EXPECT_TRUE(is_open(kept));
  CloseHandle(kept);
}

// CreateFileW and FindFirstFileExW fail with INVALID_HANDLE_VALUE, OpenEventW with nullptr; the
// process's own pseudo-handle shares INVALID_HANDLE_VALUE's value and is never closed.
TEST(ScopedHandleWinKindsTest, FailuresAreEmptyOwnersWhicheverWayTheFunctionSaysIt) {
  const test_kit::TempDir dir;
  const std::wstring missing = platform::wide_path(dir / "absent" / "file");

  const KernelHandle file(CreateFileW(missing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(file);
  EXPECT_EQ(file.get(), nullptr);

  const KernelHandle event(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"orvelle-scoped-handle-test-no-such-event"));
  EXPECT_FALSE(event);

  WIN32_FIND_DATAW found;
  const FindHandle search(
      FindFirstFileExW(missing.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  EXPECT_FALSE(search);
  EXPECT_EQ(search.get(), INVALID_HANDLE_VALUE);

  EXPECT_FALSE(KernelHandle(GetCurrentProcess()));
}

}  // namespace
}  // namespace orvelle::platform
