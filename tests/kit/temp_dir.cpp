#include "kit/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/path_text.h"
#include "platform/executable_path.h"

namespace orvelle::test_kit {
namespace fs = std::filesystem;

TempDir::TempDir(const std::string& hint) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        "orvelle-" + hint + "-" + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++);
    const core::FilePath candidate = core::FilePath(base) / name;
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_file(const core::FilePath& file) {
  std::ifstream in(fs::path(file), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.utf8());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const core::FilePath& file, const std::string& bytes) {
  std::ofstream out(fs::path(file), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + file.utf8());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.utf8());
}

core::FilePath test_binary_dir() { return platform::executable_path().parent_path(); }

}  // namespace orvelle::test_kit
