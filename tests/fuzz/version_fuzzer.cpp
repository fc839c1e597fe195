// Version texts from the service, from program output and from file names, and their order.
// The input holds up to three texts separated by line breaks.
#include <compare>

#include "core/version_number.h"
#include "core/version_text.h"
#include "fuzz_support.h"

namespace {

std::strong_ordering reversed(std::strong_ordering order) { return 0 <=> order; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using core::VersionNumber;
  using fuzz::require;
  const std::vector<std::string_view> texts = fuzz::split_input(fuzz::as_text(data, size), '\n', 3);
  std::vector<VersionNumber> versions;
  for (std::string_view text : texts) {
    versions.push_back(VersionNumber::parse(text));
    (void)versions.back().text();

    if (const std::optional<std::string> found = core::first_three_part_version(text)) {
      require(text.find(*found) != std::string_view::npos, "a version that is not in the text");
      require(core::first_three_part_version(*found) == found, "a found version is not found in itself");
    }
    if (const std::optional<std::string> found = core::dotted_digits_after(text, "node-v")) {
      require(!found->empty() && found->find_first_not_of("0123456789.") == std::string::npos,
              "digits and dots hold something else");
    }
  }
  for (const VersionNumber& a : versions) {
    require((a <=> a) == std::strong_ordering::equal, "a version differs from itself");
    for (const VersionNumber& b : versions) {
      require((a <=> b) == reversed(b <=> a), "the order is not antisymmetric");
      require((a == b) == (a.text() == b.text()), "equal versions with different texts");
      for (const VersionNumber& c : versions) {
        if (a <= b && b <= c) require(a <= c, "the order is not transitive");
      }
    }
  }
  return 0;
}
