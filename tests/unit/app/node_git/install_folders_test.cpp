// Where the Node.js and Git programs that elevated code runs are taken from: the folder the
// installer registered under HKEY_LOCAL_MACHINE when it exists, else Program Files.
#include "app/node_git/install_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/fake_tool_kit.h"
#include "kit/memory_registry.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using test_kit::MemoryRegistry;
using test_kit::ScopedEnv;
using test_kit::TempDir;

TEST(InstallFoldersTest, RegisteredFolderWhenItExistsElseProgramFiles) {
  TempDir root{"folders"};
  fs::create_directories(root / "custom node");
  ScopedEnv program_files("ProgramFiles", root.path().utf8());
  MemoryRegistry registry;
  EXPECT_EQ(node_folder(registry), root / "nodejs");
  EXPECT_EQ(git_program(registry), root / "Git" / "cmd" / "git.exe");

  const struct {
    const char* name;
    std::string registered;
    core::FilePath expected;
  } cases[] = {
      {"existing folder", (root / "custom node").utf8(), root / "custom node"},
      {"missing folder", (root / "gone").utf8(), root / "nodejs"},
      {"relative path", "custom node", root / "nodejs"},
      {"empty", "", root / "nodejs"},
  };
  for (const auto& c : cases) {
    registry.set_string(RegistryHive::local_machine, REG_NODE_INSTALL_KEY, REG_INSTALL_PATH_VALUE, c.registered);
    EXPECT_EQ(node_folder(registry), c.expected) << c.name;
    EXPECT_EQ(npm_script(registry), c.expected / "npm.cmd") << c.name;
  }
  // A registered value that is no text is no folder either.
  registry.set_dword(RegistryHive::local_machine, REG_NODE_INSTALL_KEY, REG_INSTALL_PATH_VALUE, 1);
  EXPECT_EQ(node_folder(registry), root / "nodejs");
}

TEST(InstallFoldersTest, PathIsInsideComparesWholeFoldersWithoutClimbingOut) {
  const core::FilePath git("C:\\Program Files\\Git");
  const std::vector<std::pair<const char*, bool>> cases = {
      {"C:\\Program Files\\Git\\unins000.exe", true},
      {"c:\\program files\\git\\cmd\\git.exe", true},
      {"C:\\Program Files\\Git", false},
      {"C:\\Program Files\\Git2\\unins000.exe", false},
      {"C:\\Program Files\\Git\\..\\..\\Users\\u\\evil.exe", false},
      {"C:\\Users\\u\\AppData\\Local\\Programs\\Git\\unins000.exe", false},
  };
  for (const auto& [path, inside] : cases) EXPECT_EQ(path_is_inside(core::FilePath(path), git), inside) << path;
}

}  // namespace
}  // namespace orvelle::app
