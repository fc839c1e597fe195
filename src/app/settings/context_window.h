// How many tokens of context the provider's models take, told to Claude Code through
// CLAUDE_CODE_MAX_CONTEXT_TOKENS in the settings' `env`. Claude Code knows the windows of its
// own models only; for any other model id it assumes a million tokens, warns at every start,
// and compacts a conversation only near that million, long after a 128k model has refused it.
// The variable (a whole number of tokens) replaces the assumed window: the warning goes, and
// the automatic compaction comes a fixed margin below the window given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle::app {

inline constexpr const char* CONTEXT_WINDOW_VARIABLE = "CLAUDE_CODE_MAX_CONTEXT_TOKENS";
// Written when nothing gives a window and a model id is one Claude Code does not know: the
// window of most domestic models, and below it for none that compacting early would hurt.
inline constexpr std::uint64_t DEFAULT_CONTEXT_WINDOW = 128000;
// The range a window given by a person or a document must lie in.
inline constexpr std::uint64_t MIN_CONTEXT_WINDOW = 1000;
inline constexpr std::uint64_t MAX_CONTEXT_WINDOW = 100000000;

// Whether Claude Code knows a model id's window: its own ids ("claude-...", any letter case),
// also when a relay serves them.
bool is_known_model(std::string_view model_id);

// The window to write: `given` when there is one; else DEFAULT_CONTEXT_WINDOW when one of the
// non-empty `model_ids` is unknown to Claude Code; else nothing (its own models, or none named,
// where its own default model is used).
std::optional<std::uint64_t> context_window_to_write(std::optional<std::uint64_t> given,
                                                     std::initializer_list<std::string_view> model_ids);

// A window as typed ("128000", blanks around it allowed): nothing unless it is a whole number
// within MIN_CONTEXT_WINDOW..MAX_CONTEXT_WINDOW.
std::optional<std::uint64_t> parse_context_window(std::string_view text);

}  // namespace orvelle::app
