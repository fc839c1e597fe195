// Claude Code as two npm tarballs, as one registry's package documents name them: the wrapper
// package (@anthropic-ai/claude-code) and the platform package that carries the program for this
// PC's processor (claude_platform_package.h). A mirror may have the newest wrapper before it
// has its platform package; that is found out here, from the documents alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle::app {

struct NpmTarball {
  std::string name;       // "@anthropic-ai/claude-code"
  std::string version;    // "2.0.14"
  std::string url;        // the document's dist.tarball
  std::string integrity;  // the document's dist.integrity (npm_integrity.h)

  bool operator==(const NpmTarball&) const = default;
};

struct ClaudeTarballs {
  NpmTarball wrapper;
  NpmTarball platform;
  // False when a newer version (up to the "latest" tag) lacked its platform package here.
  bool newest = true;

  bool operator==(const ClaudeTarballs&) const = default;
};

// From the JSON text of the registry's documents of the wrapper and of the platform package for
// `cpu` ("x64", "arm64"): the newest version up to the wrapper's "latest" tag whose platform
// package, at the version the wrapper's optionalDependencies ask for (else its own version), the
// registry has as well; both with an address and an integrity. Nothing when no version is
// complete or a document is not one a registry serves.
std::optional<ClaudeTarballs> choose_claude_tarballs(std::string_view wrapper_document,
                                                     std::string_view platform_document, std::string_view cpu);

}  // namespace orvelle::app
