// Our JSON, in one include. nlohmann::ordered_json holds every document (member order is kept,
// because files we rewrite must keep the order their owners wrote); these headers read and write
// it in the forms the program's peers expect. Which to use when:
//
//   reading
//     document.h      a whole file or answer from outside: strict, refuses what could not be
//                     written back unchanged (not UTF-8, a byte-order mark, huge integers, deep
//                     nesting). Every reader of outside JSON goes through it.
//     nesting.h       the depth check document.h runs before parsing; use it alone only when
//                     parsing by other means.
//     truth.h         whether a value used as a switch in the service's documents is "on".
//
//   writing
//     indented.h      Claude Code's settings files (settings.json, .claude.json): two-space
//                     indents, non-ASCII as itself.
//     ascii_line.h    request bodies for remote services: one line, \u escapes beyond ASCII, so
//                     identical inputs give identical bytes.
//     unicode_line.h  log records: one line, non-ASCII as itself, for people to read.
//     line.h          the one-line layout both of the above share, with the string rule chosen by
//                     the caller; scalar.h and float_text.h are the pieces every writer shares.
#pragma once

#include "core/json/ascii_line.h"
#include "core/json/document.h"
#include "core/json/float_text.h"
#include "core/json/indented.h"
#include "core/json/line.h"
#include "core/json/nesting.h"
#include "core/json/scalar.h"
#include "core/json/truth.h"
#include "core/json/unicode_line.h"
