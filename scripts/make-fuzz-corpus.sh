#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/): a few small,
# well-formed inputs per reader, from which libFuzzer mutates. Safe to run again; files that
# fuzzing added to a corpus (named by their SHA-1) are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - <<'EOF'
import io, json, pathlib, shutil, zipfile

root = pathlib.Path("tests/fuzz/corpus")

def seed(target, name, data):
    folder = root / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))

def zipped(members, method=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as archive:
        for name, content in members:
            archive.writestr(zipfile.ZipInfo(name), content, compress_type=method)
    return buffer.getvalue()

seed("config_ini", "plain", "mode=test\nlog_level = DEBUG\n# comment\n")
seed("config_ini", "mixed", "\ufeffKey=Value\r\nno equals here\r  spaced key = a=b \n\u3000k\u3000=\u3000v\n")

seed("json_document", "settings", json.dumps({"env": {"ANTHROPIC_BASE_URL": "https://api.example", "N": 5},
                                              "permissions": {"allow": ["Bash(ls)"]}, "x": [1.5, -0.0, 1e300, None, True]}))
seed("json_document", "unicode", '{"\u540d": "\\u00e9\\ud83d\\ude00\\n", "a": {"a": {"a": []}}, "big": 9223372036854775807}')

info = {"latest": {"version": "1.3", "url": "https://example.invalid/x.zip", "sha256": "00"},
        "min_version": "1.0", "notice": "  hello  ", "notice_level": "warning", "features": {"report_enabled": 0}}
seed("remote_documents", "info", json.dumps(info))
config = {"providers": [{"name": "A", "base_url": "https://a.example", "test_path": "/v1/messages"}, {"name": 3}, 7],
          "claude_settings": {"env": {"K": "V"}, "cleanupPeriodDays": 30}}
seed("remote_documents", "config", json.dumps(config))

node_index = [{"version": "v23.1.0", "lts": False, "files": ["win-x64-msi"]},
              {"version": "v22.12.0", "lts": "Jod", "files": ["linux-x64", "win-x64-msi"]}]
git_release = {"assets": [{"name": "Git-2.47.1-64-bit.exe", "browser_download_url": "https://example.invalid/Git-2.47.1-64-bit.exe"}]}
seed("releases", "both", json.dumps(node_index) + "\0" + json.dumps(git_release))
seed("releases", "refused", json.dumps([{"version": "v1.2.3/../x", "lts": "y", "files": ["win-x64-msi"]}]) + "\0" +
     json.dumps({"assets": [{"name": "Git-../../x-64-bit.exe", "browser_download_url": "x"}]}))

seed("user_json_file", "settings", json.dumps({"env": {"ANTHROPIC_AUTH_TOKEN": "k"}, "model": "m"}, indent=2))
seed("user_json_file", "bom", b"\xef\xbb\xbf" + json.dumps({"hasCompletedOnboarding": True, "projects": {}}).encode())

seed("sealed_envelope", "open", b"\0" + json.dumps({"ciphertext": "AAAAAAAAAAAAAAAAAAAAAA==", "nonce": "AAAAAAAAAAAAAAAA",
                                                    "signature": "A" * 86 + "=="}).encode())
seed("sealed_envelope", "seal", b"\1" + json.dumps(info).encode())

seed("base64", "padded", "aGVsbG8gd29ybGQ=")
seed("base64", "lenient", "aGVs\r\nbG8g d29y\tbGQ=!=")

seed("zip_archive", "update", zipped([("ClaudeCodeOrvelle/", b""), ("ClaudeCodeOrvelle/ClaudeCodeOrvelle.exe", b"MZ" + b"\0" * 64),
                                       ("readme.txt", b"hello")]))
seed("zip_archive", "escaping", zipped([("../../evil.exe", b"MZ"), ("C:\\x.exe", b"MZ")], zipfile.ZIP_STORED))

for name, text in {"parent": "../../x.exe", "drive": "C:\\Windows\\x.exe", "stream": "a:stream.exe",
                   "device": "dir/CON.txt", "dots": ". ./.../a. /b"}.items():
    seed("archive_member_path", name, text)

for png in sorted(pathlib.Path("tests/fixtures/png").glob("*.png")):
    seed("png_picture", png.name, png.read_bytes())

seed("version", "numbers", "1.2\n1.10\n1.2.0")
seed("version", "texts", "git version 2.44.0.windows.1\nnode-v20.11.0-x64.msi\n -1 . +02 ")

seed("endpoints", "all", json.dumps({"node_mirror": "https://mirror.example/node/", "node_official": "http://127.0.0.1:8080",
                                     "github_api": "https://api.example", "git_mirror": "https://g.example",
                                     "github_downloads": "https://d.example", "service": "https://s.example/p"}))
seed("endpoints", "one", json.dumps({"service": "http://localhost:1"}))

seed("command_line", "arguments", b"plain\0with blank\0quote\"inside\0trailing\\\\\0\0tab\there\\\"")
seed("command_line", "received", b'prog "a b" c\\\\"d e\\"f"" g')

seed("system_path", "path", b"C:\\Windows;C:\\Windows\\System32; ;%SystemRoot%;;\0C:\\Program Files\\nodejs")
seed("system_path", "unicode", "C:\\\u7528\u6237\\npm\u3000; c:\\x \0C:\\Users\\\u5f20\u4e09\\AppData\\Roaming\\npm".encode())
EOF
