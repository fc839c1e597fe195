// The moment a tree removal has listed a folder and is about to open one of its entries, where a
// test (file_system.h) may change the tree. Without test hooks nothing happens there.
#pragma once

#include "core/file_path.h"

namespace orvelle::platform {

#ifdef ORVELLE_TESTING_HOOKS
void before_opening_tree_entry(const core::FilePath& entry);
#else
inline void before_opening_tree_entry(const core::FilePath&) {}
#endif

}  // namespace orvelle::platform
