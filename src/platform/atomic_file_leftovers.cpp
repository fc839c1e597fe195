#include "platform/atomic_file_leftovers.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace orvelle::platform::atomic_file_detail {
namespace {

struct InFlight {
  std::mutex lock;
  std::set<std::string> paths;
};

InFlight& in_flight() {
  static auto* value = new InFlight;
  return *value;
}

bool is_in_flight(const core::FilePath& path) {
  std::lock_guard lock(in_flight().lock);
  return in_flight().paths.contains(path.utf8());
}

std::optional<unsigned long> parse_number(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The writer's process id when `name` is one of the target's temporary file names.
std::optional<unsigned long> temporary_owner(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem)) return std::nullopt;
  name.remove_prefix(stem.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || !parse_number(name.substr(dash + 1))) return std::nullopt;
  return parse_number(name.substr(0, dash));
}

}  // namespace

core::FilePath temporary_path_beside(const core::FilePath& target, std::string_view prefix, unsigned long pid) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() / (std::string(prefix) + target.filename().utf8() + ".tmp-" + std::to_string(pid) + "-" +
                                 std::to_string(counter++));
}

InFlightTemporary::InFlightTemporary(core::FilePath path) : path_(std::move(path)) {
  std::lock_guard lock(in_flight().lock);
  in_flight().paths.insert(path_.utf8());
}

InFlightTemporary::~InFlightTemporary() {
  std::lock_guard lock(in_flight().lock);
  in_flight().paths.erase(path_.utf8());
}

void remove_leftover_temporaries(const core::FilePath& target, std::string_view prefix, unsigned long own_pid,
                                 ProcessRunning running) {
  const std::string stem = std::string(prefix) + target.filename().utf8() + ".tmp-";
  const core::FilePath folder = target.parent_path().empty() ? core::FilePath(".") : target.parent_path();
  for (const core::FilePath& entry : directory_entries(folder)) {
    const std::optional<unsigned long> owner = temporary_owner(entry.filename().utf8(), stem);
    if (!owner) continue;
    const core::FilePath temporary = target.parent_path() / entry.filename();
    const bool gone = *owner == own_pid ? !is_in_flight(temporary) : !running(*owner);
    if (gone && is_regular_file(entry)) remove(entry);
  }
}

}  // namespace orvelle::platform::atomic_file_detail
