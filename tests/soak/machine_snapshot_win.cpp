#include "soak/machine_snapshot.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/utf.h"
#include "platform/file_open.h"

namespace orvelle::soak {
namespace {

namespace fs = std::filesystem;

std::string narrow(const std::wstring& text) { return core::wide_to_utf8(text); }

std::string hex(const unsigned char* data, size_t size) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

void add_key(Snapshot& out, HKEY root, const std::wstring& path, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
  out["reg:" + name] = "key";
  for (DWORD i = 0;; ++i) {
    wchar_t value_name[16384];
    DWORD name_size = 16384;
    DWORD type = 0;
    DWORD data_size = 0;
    if (RegEnumValueW(key, i, value_name, &name_size, nullptr, &type, nullptr, &data_size) != ERROR_SUCCESS) break;
    std::string data(data_size, '\0');
    name_size = 16384;
    RegEnumValueW(key, i, value_name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &data_size);
    std::string shown = std::to_string(type) + ":";
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data_size >= sizeof(wchar_t)) {
      shown += narrow(std::wstring(reinterpret_cast<const wchar_t*>(data.data()), data_size / sizeof(wchar_t) - 1));
    } else {
      shown += hex(reinterpret_cast<const unsigned char*>(data.data()), data_size);
    }
    out["reg:" + name + "|" + narrow(std::wstring(value_name, name_size))] = shown;
  }
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    wchar_t subkey[256];
    DWORD size = 256;
    if (RegEnumKeyExW(key, i, subkey, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(subkey, size);
  }
  RegCloseKey(key);
  for (const std::wstring& subkey : subkeys) add_key(out, root, path + L"\\" + subkey, name + "\\" + narrow(subkey));
}

// Size and a 64-bit FNV-1a hash of the bytes.
std::string file_digest(const fs::path& file) {
  std::FILE* f = _wfopen(file.c_str(), L"rb");
  if (!f) return "unreadable";
  unsigned long long hash = 1469598103934665603ULL;
  unsigned long long size = 0;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    size += n;
    for (size_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ULL;
  }
  std::fclose(f);
  return std::to_string(size) + " bytes, " + hex(reinterpret_cast<const unsigned char*>(&hash), sizeof hash);
}

void add_folder(Snapshot& out, const core::FilePath& folder, const std::vector<UserJsonFile>& user_json) {
  std::error_code ec;
  const fs::path root(folder);
  if (!fs::exists(root, ec)) return;
  out["file:" + folder.utf8()] = "folder";
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const core::FilePath path(it->path());
    bool compared_as_json = false;
    for (const UserJsonFile& json : user_json) compared_as_json = compared_as_json || json.file == path;
    if (compared_as_json) continue;
    out["file:" + path.utf8()] = it->is_directory(ec) ? "folder" : file_digest(it->path());
  }
}

void drop_member(nlohmann::ordered_json& object, const std::string& dotted) {
  const size_t dot = dotted.find('.');
  if (!object.is_object()) return;
  if (dot == std::string::npos) {
    object.erase(dotted);
    return;
  }
  const auto inner = object.find(dotted.substr(0, dot));
  if (inner != object.end()) drop_member(*inner, dotted.substr(dot + 1));
}

void add_user_json(Snapshot& out, const UserJsonFile& json) {
  const std::optional<std::string> bytes = platform::read_file(json.file);
  std::string shown = "absent";
  if (bytes) {
    try {
      nlohmann::ordered_json document = nlohmann::ordered_json::parse(*bytes);
      for (const std::string& member : json.ours) drop_member(document, member);
      shown = document.dump();
    } catch (const nlohmann::json::exception&) {
      shown = "not JSON";
    }
  }
  out["json:" + json.file.utf8()] = shown;
}

void add_processes(Snapshot& out) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  std::map<std::string, int> counts;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    ++counts[core::ascii_lower(narrow(entry.szExeFile))];
  }
  CloseHandle(snapshot);
  for (const auto& [name, count] : counts) out["proc:" + name] = std::to_string(count) + " running";
}

}  // namespace

Snapshot take_snapshot(const SnapshotPlaces& places) {
  Snapshot out;
  for (const RegistryPlace& place : places.registry) {
    add_key(out, place.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, core::utf8_to_wide(place.key),
            (place.machine ? "HKLM\\" : "HKCU\\") + place.key);
  }
  for (const core::FilePath& folder : places.folders) add_folder(out, folder, places.user_json);
  for (const UserJsonFile& json : places.user_json) add_user_json(out, json);
  if (places.processes) add_processes(out);
  return out;
}

std::vector<std::string> snapshot_differences(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : after) {
    const auto was = before.find(name);
    if (was == before.end()) {
      lines.push_back("added " + name + " (" + value + ")");
    } else if (was->second != value) {
      lines.push_back("changed " + name + " (" + was->second + " -> " + value + ")");
    }
  }
  for (const auto& [name, value] : before) {
    if (!after.contains(name)) lines.push_back("removed " + name + " (" + value + ")");
  }
  return lines;
}

Snapshot items_starting(const Snapshot& snapshot, const std::string& prefix) {
  Snapshot out;
  for (const auto& [name, value] : snapshot) {
    if (name.starts_with(prefix)) out.emplace(name, value);
  }
  return out;
}

}  // namespace orvelle::soak
