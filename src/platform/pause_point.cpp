#include "platform/pause_point.h"

#ifdef ORVELLE_TESTING_HOOKS
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/file_open.h"
#endif

namespace orvelle::platform {

void pause_point([[maybe_unused]] std::string_view name) {
#ifdef ORVELLE_TESTING_HOOKS
  const std::optional<std::string> wanted = find_env("ORVELLE_TEST_PAUSE_AT");
  if (!wanted || *wanted != name) return;
  if (const std::optional<std::string> signal = find_env("ORVELLE_TEST_PAUSE_SIGNAL")) {
    if (std::FILE* file = open_file(core::FilePath(*signal), "wb")) std::fclose(file);
  }
  std::this_thread::sleep_for(std::chrono::minutes(10));
#endif
}

}  // namespace orvelle::platform
