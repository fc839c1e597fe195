// Download throughput of our downloader next to curl's, on loopback.
//
//   orvelle_download_benchmark [--curl PROGRAM] [--runs N] [--mib N]
//       Serves one N MiB file (256 by default) from this process and fetches it alternately with
//       download_file and with `curl -o`, several times each; prints every run and the median
//       throughput ratio ours / curl.
//   orvelle_download_benchmark --serve [--mib N]
//       Only serves the file: prints its URL on one line, then runs until its input closes.
//   orvelle_download_benchmark --fetch URL
//       Only downloads: prints the throughput of one download_file of URL in MiB/s.
//
// Under Wine the Windows build cannot wait for a Linux curl, so scripts/benchmark.sh pairs the
// native --serve with the Windows --fetch and curl's own measurement.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/download/downloader.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"
#include "platform/own_arguments.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace orvelle;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double mib_per_second(std::uint64_t bytes, Clock::duration elapsed) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0) / std::chrono::duration<double>(elapsed).count();
}

// Throughput of one download with our downloader; the progress callback runs for every chunk,
// as it does in the installer.
double fetch_with_ours(const std::string& url, const std::filesystem::path& dest) {
  std::uint64_t calls = 0, size = 0;
  const auto start = Clock::now();
  app::download_file(url, dest, [&](std::uint64_t done, std::uint64_t) {
    ++calls;
    size = done;
  });
  const double speed = mib_per_second(size, Clock::now() - start);
  std::filesystem::remove(dest);
  return speed;
}

void serve_file(test_kit::LoopbackServer& server, std::uint64_t mib) {
  test_kit::Reply reply;
  reply.body.assign(mib * 1024 * 1024, 'x');
  server.on("/file.bin", std::move(reply));
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::string curl = "curl", fetch_url;
  int runs = 5;
  std::uint64_t mib = 256;
  bool serve_only = false;
  const auto args = platform::own_arguments();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--serve") serve_only = true;
    else if (args[i] == "--curl" && has_value) curl = args[++i];
    else if (args[i] == "--fetch" && has_value) fetch_url = args[++i];
    else if (args[i] == "--runs" && has_value) runs = std::stoi(args[++i]);
    else if (args[i] == "--mib" && has_value) mib = std::stoull(args[++i]);
  }
  test_kit::TempDir dir("bench");

  if (!fetch_url.empty()) {
    std::printf("%.1f\n", fetch_with_ours(fetch_url, dir / "ours.bin"));
    return 0;
  }

  test_kit::LoopbackServer server;
  serve_file(server, mib);
  const std::string url = server.url("/file.bin");
  if (serve_only) {
    std::printf("%s\n", url.c_str());
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
  }

  std::vector<double> ratios;
  for (int run = 1; run <= runs; ++run) {
    // Alternate which client goes first so that neither always meets a warm or cold cache.
    double ours = 0, theirs = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (run % 2 == 1)) {
        ours = fetch_with_ours(url, dir / "ours.bin");
        continue;
      }
      const auto start = Clock::now();
      const auto result = platform::run_and_wait({curl, "-s", "-o", (dir / "curl.bin").utf8(), url});
      if (!result.ok() || result.exit_code != 0) {
        std::fprintf(stderr, "curl failed: %s %s\n", result.error.c_str(), result.stderr_text.c_str());
        return 1;
      }
      theirs = mib_per_second(mib * 1024 * 1024, Clock::now() - start);
      std::filesystem::remove(dir / "curl.bin");
    }
    ratios.push_back(ours / theirs);
    std::printf("run %d: ours %.0f MiB/s, curl %.0f MiB/s, ratio %.3f\n", run, ours, theirs, ours / theirs);
  }
  std::printf("median ratio ours/curl over %d runs of %llu MiB: %.3f\n", runs, static_cast<unsigned long long>(mib),
              median(ratios));
  return 0;
}
