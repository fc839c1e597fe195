// The uninstall-entry searches against the in-memory registry: which roots each one reads, in
// which order, and how each kind of registry failure ends an entry, a root or the whole search.
#include "app/node_git/uninstall_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "kit/memory_registry.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;
using platform::RegistryValueType;
using test_kit::MemoryRegistry;
using Deny = MemoryRegistry::Deny;

constexpr auto MACHINE = RegistryHive::local_machine;
constexpr auto USER = RegistryHive::current_user;

std::string entry(const char* root, const char* name) { return std::string(root) + "\\" + name; }

void display(MemoryRegistry& r, RegistryHive hive, const char* root, const char* name, const char* display_name,
             RegistryValueType type = RegistryValueType::sz) {
  r.set_string(hive, entry(root, name), "DisplayName", display_name, type);
}

struct Case {
  const char* name;
  std::function<void(MemoryRegistry&)> arrange;
  std::optional<std::string> expected;
};

std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Entries are listed in the order of their lower-cased names, so "{A…}" comes before "{B…}".
class FindUninstallStringTest : public testing::TestWithParam<Case> {};

TEST_P(FindUninstallStringTest, GivesTheEntryName) {
  MemoryRegistry registry;
  GetParam().arrange(registry);
  EXPECT_EQ(find_uninstall_string("Node.js", registry), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindUninstallStringTest,
    testing::Values(Case{"NoRoots", [](MemoryRegistry&) {}, std::nullopt},
                    Case{"ProductCodeOfTheFirstMatch",
                         [](MemoryRegistry& r) {
                           r.create_key(MACHINE, entry(UNINSTALL_ROOT, "{A-no-display-name}"));
                           display(r, MACHINE, UNINSTALL_ROOT, "{B-git}", "Git version 2.44.0");
                           display(r, MACHINE, UNINSTALL_ROOT, "{C-node}", "Node.js");
                           display(r, MACHINE, UNINSTALL_ROOT, "{D-node}", "Node.js 22");
                         },
                         "{C-node}"},
                    Case{"LetterCaseCounts",
                         [](MemoryRegistry& r) { display(r, MACHINE, UNINSTALL_ROOT, "{A}", "node.js"); },
                         std::nullopt},
                    Case{"ExpandableTextCounts",
                         [](MemoryRegistry& r) {
                           display(r, MACHINE, UNINSTALL_ROOT, "{A}", "Node.js", RegistryValueType::expand_sz);
                         },
                         "{A}"},
                    Case{"SecondRootWhenTheFirstIsMissing",
                         [](MemoryRegistry& r) { display(r, MACHINE, UNINSTALL_ROOT_WOW64, "{W}", "Node.js (x86)"); },
                         "{W}"},
                    Case{"UserRootsAreNotSearched",
                         [](MemoryRegistry& r) {
                           display(r, USER, UNINSTALL_ROOT, "{U}", "Node.js");
                           display(r, USER, UNINSTALL_ROOT_WOW64, "{V}", "Node.js");
                         },
                         std::nullopt},
                    Case{"DisplayNameNotTextEndsTheWholeSearch",
                         [](MemoryRegistry& r) {
                           r.set_dword(MACHINE, entry(UNINSTALL_ROOT, "{A}"), "DisplayName", 1);
                           display(r, MACHINE, UNINSTALL_ROOT, "{B}", "Node.js");
                           display(r, MACHINE, UNINSTALL_ROOT_WOW64, "{W}", "Node.js");
                         },
                         std::nullopt},
                    Case{"EntryThatCannotBeOpenedEndsItsRoot",
                         [](MemoryRegistry& r) {
                           display(r, MACHINE, UNINSTALL_ROOT, "{A}", "Other");
                           r.deny(MACHINE, entry(UNINSTALL_ROOT, "{A}"), Deny::opening);
                           display(r, MACHINE, UNINSTALL_ROOT, "{B}", "Node.js");
                           display(r, MACHINE, UNINSTALL_ROOT_WOW64, "{W}", "Node.js");
                         },
                         "{W}"},
                    Case{"UnreadableDisplayNameEndsItsRoot",
                         [](MemoryRegistry& r) {
                           display(r, MACHINE, UNINSTALL_ROOT, "{A}", "Other");
                           r.deny(MACHINE, entry(UNINSTALL_ROOT, "{A}"), Deny::reading_values);
                           display(r, MACHINE, UNINSTALL_ROOT, "{B}", "Node.js");
                           display(r, MACHINE, UNINSTALL_ROOT_WOW64, "{W}", "Node.js");
                         },
                         "{W}"},
                    Case{"RootThatCannotBeOpenedEndsTheWholeSearch",
                         [](MemoryRegistry& r) {
                           display(r, MACHINE, UNINSTALL_ROOT, "{A}", "Node.js");
                           r.deny(MACHINE, UNINSTALL_ROOT, Deny::opening);
                           display(r, MACHINE, UNINSTALL_ROOT_WOW64, "{W}", "Node.js");
                         },
                         std::nullopt}),
    case_name);

class FindUninstallCommandTest : public testing::TestWithParam<Case> {};

TEST_P(FindUninstallCommandTest, GivesTheTrimmedCommand) {
  MemoryRegistry registry;
  GetParam().arrange(registry);
  EXPECT_EQ(find_uninstall_command("Git", registry), GetParam().expected);
}

void git(MemoryRegistry& r, RegistryHive hive, const char* root, const char* name, const char* quiet,
         const char* plain) {
  display(r, hive, root, name, "Git version 2.44.0");
  if (quiet) r.set_string(hive, entry(root, name), "QuietUninstallString", quiet);
  if (plain) r.set_string(hive, entry(root, name), "UninstallString", plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindUninstallCommandTest,
    testing::Values(Case{"QuietWinsOverPlain",
                         [](MemoryRegistry& r) {
                           git(r, MACHINE, UNINSTALL_ROOT, "Git_is1",
                               " \"C:\\Program Files\\Git\\unins000.exe\" /SILENT\t",
                               "\"C:\\Program Files\\Git\\unins000.exe\"");
                         },
                         "\"C:\\Program Files\\Git\\unins000.exe\" /SILENT"},
                    Case{"PlainWhenQuietIsMissing",
                         [](MemoryRegistry& r) {
                           git(r, MACHINE, UNINSTALL_ROOT, "Git_is1", nullptr, " C:\\Git\\unins000.exe ");
                         },
                         "C:\\Git\\unins000.exe"},
                    Case{"BlankQuietIsNotReplacedByPlain",
                         [](MemoryRegistry& r) {
                           git(r, MACHINE, UNINSTALL_ROOT, "A", " \t", "C:\\A\\unins000.exe");
                           git(r, MACHINE, UNINSTALL_ROOT, "B", nullptr, "C:\\B\\unins000.exe");
                         },
                         "C:\\B\\unins000.exe"},
                    Case{"CommandNotTextIsPassedOver",
                         [](MemoryRegistry& r) {
                           display(r, MACHINE, UNINSTALL_ROOT, "A", "Git");
                           r.set_dword(MACHINE, entry(UNINSTALL_ROOT, "A"), "UninstallString", 7);
                           git(r, MACHINE, UNINSTALL_ROOT, "B", "C:\\B\\unins000.exe", nullptr);
                         },
                         "C:\\B\\unins000.exe"},
                    Case{"EntryWithoutCommandIsPassedOver",
                         [](MemoryRegistry& r) {
                           display(r, MACHINE, UNINSTALL_ROOT, "A", "Git LFS");
                           git(r, MACHINE, UNINSTALL_ROOT, "B", nullptr, "C:\\B\\unins000.exe");
                         },
                         "C:\\B\\unins000.exe"},
                    Case{"DisplayNameNotTextIsPassedOver",
                         [](MemoryRegistry& r) {
                           r.set_dword(MACHINE, entry(UNINSTALL_ROOT, "A"), "DisplayName", 1);
                           r.set_string(MACHINE, entry(UNINSTALL_ROOT, "A"), "UninstallString", "C:\\A\\x.exe");
                           git(r, MACHINE, UNINSTALL_ROOT, "B", nullptr, "C:\\B\\unins000.exe");
                         },
                         "C:\\B\\unins000.exe"},
                    Case{"LetterCaseCounts",
                         [](MemoryRegistry& r) {
                           display(r, MACHINE, UNINSTALL_ROOT, "A", "git");
                           r.set_string(MACHINE, entry(UNINSTALL_ROOT, "A"), "UninstallString", "C:\\A\\x.exe");
                         },
                         std::nullopt},
                    // Anyone can write an entry under HKEY_CURRENT_USER; its command would run elevated.
                    Case{"UserRootsAreNeverSearched",
                         [](MemoryRegistry& r) {
                           git(r, USER, UNINSTALL_ROOT_WOW64, "A", nullptr, "C:\\user-wow\\unins000.exe");
                           git(r, USER, UNINSTALL_ROOT, "B", nullptr, "C:\\user\\unins000.exe");
                         },
                         std::nullopt},
                    Case{"MachineRootsInOrder",
                         [](MemoryRegistry& r) {
                           git(r, USER, UNINSTALL_ROOT, "A", nullptr, "C:\\user\\unins000.exe");
                           git(r, MACHINE, UNINSTALL_ROOT_WOW64, "Z", nullptr, "C:\\wow\\unins000.exe");
                         },
                         "C:\\wow\\unins000.exe"},
                    Case{"UnreadableCommandEndsItsRoot",
                         [](MemoryRegistry& r) {
                           git(r, MACHINE, UNINSTALL_ROOT, "A", nullptr, "C:\\A\\unins000.exe");
                           r.deny(MACHINE, entry(UNINSTALL_ROOT, "A"), Deny::reading_values);
                           git(r, MACHINE, UNINSTALL_ROOT, "B", nullptr, "C:\\B\\unins000.exe");
                           git(r, MACHINE, UNINSTALL_ROOT_WOW64, "W", nullptr, "C:\\W\\unins000.exe");
                         },
                         "C:\\W\\unins000.exe"},
                    Case{"EntryThatCannotBeOpenedEndsItsRoot",
                         [](MemoryRegistry& r) {
                           git(r, MACHINE, UNINSTALL_ROOT_WOW64, "A", nullptr, "C:\\A\\unins000.exe");
                           r.deny(MACHINE, entry(UNINSTALL_ROOT_WOW64, "A"), Deny::opening);
                           git(r, MACHINE, UNINSTALL_ROOT_WOW64, "B", nullptr, "C:\\B\\unins000.exe");
                           git(r, USER, UNINSTALL_ROOT, "U", nullptr, "C:\\U\\unins000.exe");
                         },
                         std::nullopt},
                    Case{"RootThatCannotBeOpenedEndsTheWholeSearch",
                         [](MemoryRegistry& r) {
                           r.create_key(MACHINE, UNINSTALL_ROOT);
                           r.deny(MACHINE, UNINSTALL_ROOT, Deny::opening);
                           git(r, USER, UNINSTALL_ROOT, "U", nullptr, "C:\\U\\unins000.exe");
                         },
                         std::nullopt}),
    case_name);

// Other programs' entries that name themselves "Git..." come first in every listing here; only
// Git for Windows' own entry (its name and its publisher) gives the command.
class FindGitUninstallCommandTest : public testing::TestWithParam<Case> {};

TEST_P(FindGitUninstallCommandTest, GivesOnlyGitForWindowsCommand) {
  MemoryRegistry registry;
  GetParam().arrange(registry);
  EXPECT_EQ(find_git_uninstall_command(registry), GetParam().expected);
}

void product(MemoryRegistry& r, RegistryHive hive, const char* root, const char* name, const char* display_name,
             const char* publisher) {
  display(r, hive, root, name, display_name);
  if (publisher) r.set_string(hive, entry(root, name), "Publisher", publisher);
  r.set_string(hive, entry(root, name), "UninstallString", std::string("C:\\") + name + "\\uninstall.exe");
}

void look_alikes(MemoryRegistry& r) {
  product(r, MACHINE, UNINSTALL_ROOT, "A-desktop", "GitHub Desktop", "GitHub, Inc.");
  product(r, MACHINE, UNINSTALL_ROOT, "B-kraken", "GitKraken", "Axosoft, LLC");
  product(r, MACHINE, UNINSTALL_ROOT, "C-lfs", "Git LFS version 3.4.1", "GitHub, Inc.");
  product(r, MACHINE, UNINSTALL_ROOT, "D-extensions", "Git Extensions 4.2.1", "Git Extensions");
  product(r, MACHINE, UNINSTALL_ROOT, "E-no-publisher", "Git", nullptr);
  product(r, MACHINE, UNINSTALL_ROOT, "F-other-publisher", "Git", "Someone Else");
  product(r, MACHINE, UNINSTALL_ROOT, "G-not-a-version", "Git version 2.44.0 (portable)", GIT_PUBLISHER);
  product(r, MACHINE, UNINSTALL_ROOT, "H-cased", "git", GIT_PUBLISHER);
  r.set_dword(MACHINE, entry(UNINSTALL_ROOT, "I-publisher-not-text"), "Publisher", 1);
  display(r, MACHINE, UNINSTALL_ROOT, "I-publisher-not-text", "Git");
  r.set_string(MACHINE, entry(UNINSTALL_ROOT, "I-publisher-not-text"), "UninstallString", "C:\\I\\x.exe");
  product(r, USER, UNINSTALL_ROOT, "A-desktop-user", "GitHub Desktop", "GitHub, Inc.");
  product(r, USER, UNINSTALL_ROOT, "B-kraken-user", "GitKraken", "Axosoft, LLC");
}

INSTANTIATE_TEST_SUITE_P(Cases, FindGitUninstallCommandTest,
                         testing::Values(Case{"OnlyLookAlikes", look_alikes, std::nullopt},
                                         Case{"PlainName",
                                              [](MemoryRegistry& r) {
                                                look_alikes(r);
                                                product(r, MACHINE, UNINSTALL_ROOT, "Git_is1", "Git", GIT_PUBLISHER);
                                              },
                                              "C:\\Git_is1\\uninstall.exe"},
                                         Case{"VersionedNameInTheLastRoot",
                                              [](MemoryRegistry& r) {
                                                look_alikes(r);
                                                product(r, MACHINE, UNINSTALL_ROOT_WOW64, "Git_is1",
                                                        "Git version 2.9.0.windows.1", GIT_PUBLISHER);
                                              },
                                              "C:\\Git_is1\\uninstall.exe"},
                                         Case{"GitsOwnEntryUnderTheUserIsIgnored",
                                              [](MemoryRegistry& r) {
                                                look_alikes(r);
                                                product(r, USER, UNINSTALL_ROOT, "Git_is1", "Git", GIT_PUBLISHER);
                                              },
                                              std::nullopt}),
                         case_name);

TEST(UninstallCommandProgramTest, TheProgramTheCommandStarts) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"\"C:\\Program Files\\Git\\unins000.exe\" /SILENT", "C:\\Program Files\\Git\\unins000.exe"},
      {"C:\\Program Files\\Git\\unins000.EXE /SILENT", "C:\\Program Files\\Git\\unins000.EXE"},
      {"C:\\Git\\uninstall /S", "C:\\Git\\uninstall"},
      {"\"C:\\unclosed quote", "C:\\unclosed quote"},
  };
  for (const auto& [command, program] : cases) EXPECT_EQ(uninstall_command_program(command), program) << command;
}

TEST(GitForWindowsEntryTest, NameAndPublisherMustBothBeGits) {
  EXPECT_TRUE(is_git_for_windows_entry("Git", GIT_PUBLISHER));
  EXPECT_TRUE(is_git_for_windows_entry("Git version 2.44.0", GIT_PUBLISHER));
  EXPECT_TRUE(is_git_for_windows_entry("Git version 2.45.0-rc1", GIT_PUBLISHER));
  for (const char* name : {"Git ", "Git version ", "Git version x", "Git version 2.44.0 x", "GitHub Desktop",
                           "Git LFS version 3.4.1", "GitKraken", "git"}) {
    EXPECT_FALSE(is_git_for_windows_entry(name, GIT_PUBLISHER)) << name;
  }
  EXPECT_FALSE(is_git_for_windows_entry("Git", "the git development community"));
  EXPECT_FALSE(is_git_for_windows_entry("Git", ""));
}

}  // namespace
}  // namespace orvelle::app
