#!/usr/bin/env bash
# Checks the moment after the installer against the real Claude Code: installs the npm package
# @anthropic-ai/claude-code (newest 2.1.x) into a temporary prefix, saves a provider with the
# native `orvelle configure` into a temporary home, pointing at a fake provider on 127.0.0.1,
# starts `claude` in tmux and shows that
#   - it opens at its prompt, without the theme or login screens of a first start;
#   - its first request to the Messages API reaches the provider with the saved key and model;
#   - `orvelle test-connection` asks the provider the way Claude Code does.
# Prints PASS or FAIL per check and overall; exit status 0 only when everything passed.
#
# Not part of scripts/test.sh: it downloads about 300 MB from the npm registry. Needs node and
# npm, python3, tmux, and the build tools scripts/install-deps.sh provides.
#
#   bash scripts/check-claude.sh             # builds build/check-claude (plain Release) first
#   ORVELLE_BIN=path/to/orvelle bash scripts/check-claude.sh
#   KEEP=1 bash scripts/check-claude.sh      # keeps the temporary folder for a look afterwards
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-check-claude.XXXXXX")
socket="orvelle-check-$$"  # a tmux server of our own, so no one else's sessions are touched
session=claude
key="sk-orvelle-check-$$-0123456789"
model="orvelle-check-model"
provider_pid=""
results=()
failed=0

say() { printf '[check] %s\n' "$*"; }
record() {  # record PASS|FAIL "what"
  results+=("$1  $2")
  [ "$1" = PASS ] || failed=1
}
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  [ -n "$provider_pid" ] && kill "$provider_pid" 2>/dev/null
  if [ "${KEEP:-0}" = 1 ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
summary() {
  echo
  echo "==== check-claude summary ===="
  for line in "${results[@]}"; do echo "$line"; done
  if [ "$failed" = 0 ]; then echo "RESULT: PASS"; else echo "RESULT: FAIL"; fi
  exit "$failed"
}
stop() {  # stop "why": a step the rest depends on failed
  record FAIL "$1"
  summary
}
screen() { tmux -L "$socket" capture-pane -p -t "$session" 2>/dev/null | sed -e 's/[[:space:]]*$//' | grep -v '^$'; }

for tool in node npm python3 tmux; do
  command -v "$tool" >/dev/null || stop "$tool is not installed"
done

# ---- the native orvelle -------------------------------------------------------------------
orvelle="${ORVELLE_BIN:-}"
if [ -z "$orvelle" ]; then
  build="$repo/build/check-claude"
  say "building orvelle in $build"
  if ! { cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 &&
         cmake --build "$build" --target orvelle -j2 >>"$work/cmake.log" 2>&1; }; then
    tail -20 "$work/cmake.log"
    stop "orvelle builds"
  fi
  orvelle=$(find "$build" -type f -name orvelle -perm -u+x | head -1)
fi
[ -x "$orvelle" ] || stop "orvelle found ($orvelle)"
say "orvelle: $orvelle"

# ---- the real Claude Code -----------------------------------------------------------------
prefix="$work/npm"
say "npm install -g --prefix $prefix @anthropic-ai/claude-code@2.1 (npm $(npm --version), node $(node --version))"
if ! npm install -g --prefix "$prefix" --no-fund --no-audit "@anthropic-ai/claude-code@2.1" >"$work/npm.log" 2>&1; then
  cat "$work/npm.log"
  stop "npm installs @anthropic-ai/claude-code"
fi
sed 's/^/[npm] /' "$work/npm.log"
package="$prefix/lib/node_modules/@anthropic-ai/claude-code"
claude="$prefix/bin/claude"
say "installed $(node -p "require('$package/package.json').version" 2>/dev/null)"

version=$(timeout 60 "$claude" --version 2>&1)
if ! printf '%s' "$version" | grep -Eq '[0-9]+\.[0-9]+\.[0-9]+'; then
  # npm skips a package's postinstall when its script policy does not cover it, which leaves
  # the wrapper's placeholder where the platform program belongs; the package's own script
  # links the platform package into place.
  say "claude --version gave: ${version:-nothing}"
  say "the postinstall script did not run; running the package's own install script: node install.cjs"
  (cd "$package" && node install.cjs) 2>&1 | sed 's/^/[install.cjs] /'
  version=$(timeout 60 "$claude" --version 2>&1)
fi
if printf '%s' "$version" | grep -Eq '[0-9]+\.[0-9]+\.[0-9]+'; then
  record PASS "claude runs: $version"
else
  stop "claude runs (claude --version gave: ${version:-nothing})"
fi
if grep -q "install scripts not yet covered" "$work/npm.log"; then
  say "note: npm reported the postinstall script as not covered by allowScripts, yet claude runs"
fi

# ---- the fake provider --------------------------------------------------------------------
cat >"$work/fake_provider.py" <<'PYTHON'
# Records every request as one JSON line and answers the Messages API with a one-word reply,
# as a stream of server-sent events when the request asks for one.
import json, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log_path, port_path = sys.argv[1], sys.argv[2]
REPLY = "FAKE-PROVIDER-REPLY"

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path,
                 "headers": {k.lower(): v for k, v in self.headers.items()}, "body": body}
        with open(log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def answer(self, status, content_type, text):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def not_found(self):
        self.answer(404, "application/json",
                    '{"type":"error","error":{"type":"not_found_error","message":"not found"}}')

    def do_GET(self):
        self.record(None)
        self.not_found()

    do_HEAD = do_GET

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length") or 0)).decode("utf-8", "replace")
        try:
            body = json.loads(raw)
        except ValueError:
            body = raw
        self.record(body)
        if self.path.split("?")[0] != "/v1/messages" or not isinstance(body, dict):
            self.not_found()
            return
        message = {"id": "msg_check", "type": "message", "role": "assistant", "model": body.get("model", ""),
                   "content": [{"type": "text", "text": REPLY}], "stop_reason": "end_turn",
                   "stop_sequence": None, "usage": {"input_tokens": 1, "output_tokens": 1}}
        if not body.get("stream"):
            self.answer(200, "application/json", json.dumps(message))
            return
        events = [
            ("message_start", {"type": "message_start", "message": dict(message, content=[], stop_reason=None)}),
            ("content_block_start", {"type": "content_block_start", "index": 0,
                                     "content_block": {"type": "text", "text": ""}}),
            ("content_block_delta", {"type": "content_block_delta", "index": 0,
                                     "delta": {"type": "text_delta", "text": REPLY}}),
            ("content_block_stop", {"type": "content_block_stop", "index": 0}),
            ("message_delta", {"type": "message_delta", "delta": {"stop_reason": "end_turn", "stop_sequence": None},
                               "usage": {"output_tokens": 1}}),
            ("message_stop", {"type": "message_stop"}),
        ]
        self.answer(200, "text/event-stream",
                    "".join("event: %s\ndata: %s\n\n" % (name, json.dumps(data)) for name, data in events))

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_path + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(port_path + ".tmp", port_path)
server.serve_forever()
PYTHON
requests="$work/requests.jsonl"
: >"$requests"
python3 "$work/fake_provider.py" "$requests" "$work/port" &
provider_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || stop "the fake provider starts"
port=$(cat "$work/port")
say "fake provider on http://127.0.0.1:$port"

# ---- orvelle configure into a fresh home --------------------------------------------------
home="$work/home"
project="$work/project"
mkdir -p "$home" "$project"
# As users paste it from a provider's page: with "/v1/" at the end.
typed_url="http://127.0.0.1:$port/v1/"
say "orvelle configure --base-url $typed_url --key-stdin --model $model"
if printf '%s\n' "$key" | env -u USERPROFILE HOME="$home" "$orvelle" configure --base-url "$typed_url" --key-stdin \
     --model "$model" --provider "检查" >"$work/configure.log" 2>&1; then
  record PASS "orvelle configure saved the provider"
else
  cat "$work/configure.log"
  stop "orvelle configure saved the provider"
fi
sed 's/^/[orvelle] /' "$work/configure.log"
for file in "$home/.claude/settings.json" "$home/.claude.json"; do
  echo "---- ${file#"$work"/} ----"
  sed "s/$key/<key>/" "$file"
  echo
done
if [ -e "$home/.claude.json" ] && python3 -c 'import json,sys; sys.exit(0 if json.load(open(sys.argv[1])).get("hasCompletedOnboarding") is True else 1)' "$home/.claude.json"; then
  record PASS ".claude.json holds hasCompletedOnboarding: true"
else
  record FAIL ".claude.json holds hasCompletedOnboarding: true"
fi

# ---- claude in a terminal -----------------------------------------------------------------
say "starting claude in tmux (160x45) in $project"
tmux -L "$socket" new-session -d -s "$session" -x 160 -y 45 -c "$project" \
  "env -i HOME='$home' PATH='$prefix/bin:/usr/local/bin:/usr/bin:/bin' TERM=xterm-256color LANG=C.UTF-8 claude" ||
  stop "tmux starts claude"

# What claude shows first: its prompt, a first-run screen, or the question every new folder gets.
first_screen=""
for _ in $(seq 120); do
  sleep 0.5
  shot=$(screen)
  if printf '%s' "$shot" | grep -Eq 'Choose the text style|Select login method|Let.s get started'; then
    first_screen=onboarding; break
  elif printf '%s' "$shot" | grep -q 'trust this folder'; then
    first_screen=trust; break
  elif printf '%s' "$shot" | grep -q "$model" && printf '%s' "$shot" | grep -q '^❯'; then
    first_screen=prompt; break
  fi
done
echo "---- claude's first screen ----"
printf '%s\n' "$shot"
echo "-------------------------------"
case "$first_screen" in
  onboarding) stop "claude opens without first-run screens (it showed the theme or login screen)" ;;
  "") stop "claude showed its prompt within 60 s" ;;
  trust)
    record PASS "claude opens without the theme and login screens"
    # Claude Code asks this in every folder it has not been started in, whether or not it has
    # been set up; answering it is the user's call, so the installer leaves it to them.
    say "claude asks whether to trust the new folder (asked once per folder); answering \"Yes, I trust this folder\""
    tmux -L "$socket" send-keys -t "$session" Down
    sleep 0.5
    tmux -L "$socket" send-keys -t "$session" Enter
    for _ in $(seq 60); do
      sleep 0.5
      shot=$(screen)
      printf '%s' "$shot" | grep -q "$model" && printf '%s' "$shot" | grep -q '^❯' && break
    done
    echo "---- claude after the folder question ----"
    printf '%s\n' "$shot"
    echo "------------------------------------------"
    ;;
  prompt) record PASS "claude opens straight at its prompt (no theme, login or folder screens)" ;;
esac
if printf '%s' "$shot" | grep -q "$model" && printf '%s' "$shot" | grep -q '^❯'; then
  record PASS "claude shows its prompt with the saved model ($model)"
else
  stop "claude shows its prompt with the saved model ($model)"
fi

say "typing \"say hello\" and Enter"
tmux -L "$socket" send-keys -t "$session" -l "say hello"
sleep 0.5
tmux -L "$socket" send-keys -t "$session" Enter
for _ in $(seq 120); do
  sleep 0.5
  screen | grep -q '● FAKE-PROVIDER-REPLY' && break
done
echo "---- claude after the first prompt ----"
screen
echo "---------------------------------------"

echo "---- requests the fake provider received (key hidden) ----"
python3 - "$requests" "$key" <<'PYTHON'
import json, sys
key = sys.argv[2]
for line in open(sys.argv[1], encoding="utf-8"):
    e = json.loads(line)
    h = e["headers"]
    auth = h.get("authorization", h.get("x-api-key", "-")).replace(key, "<key>")
    body = e["body"]
    model = body.get("model") if isinstance(body, dict) else None
    stream = body.get("stream") if isinstance(body, dict) else None
    print("%s %s  auth=%s  ua=%s  model=%s  stream=%s" % (e["method"], e["path"], auth, h.get("user-agent"), model, stream))
PYTHON
echo "----------------------------------------------------------"

# The first Messages request claude made, and whether the key and the model arrived with it.
verdict=$(python3 - "$requests" "$key" "$model" <<'PYTHON'
import json, sys
key, model = sys.argv[2], sys.argv[3]
for line in open(sys.argv[1], encoding="utf-8"):
    e = json.loads(line)
    if e["method"] != "POST" or not e["path"].startswith("/v1/messages"):
        continue
    body = e["body"] if isinstance(e["body"], dict) else {}
    ok = e["headers"].get("authorization") == "Bearer " + key and body.get("model") == model
    print(("PASS" if ok else "FAIL") + " claude's first request POST %s reached the provider with %s and model %s" % (
        e["path"], "the key as a Bearer token" if e["headers"].get("authorization") == "Bearer " + key else "NOT the key",
        body.get("model")))
    break
else:
    print("FAIL claude's first request reached the provider (none arrived)")
PYTHON
)
record "${verdict%% *}" "${verdict#* }"
if screen | grep -q '● FAKE-PROVIDER-REPLY'; then
  record PASS "claude shows the provider's answer"
else
  record FAIL "claude shows the provider's answer"
fi

# ---- the connection test asks the way claude does -----------------------------------------
claude_line=$(grep -m1 '"method": "POST", "path": "/v1/messages' "$requests")
: >"$requests"
if env -u USERPROFILE HOME="$home" "$orvelle" test-connection --base-url "$typed_url" --key "$key" --model "$model" \
     >"$work/test-connection.log" 2>&1; then
  record PASS "orvelle test-connection: $(cat "$work/test-connection.log")"
else
  record FAIL "orvelle test-connection: $(cat "$work/test-connection.log")"
fi
comparison="FAIL the connection test's request could not be compared (claude made no Messages request)"
[ -n "$claude_line" ] && [ -s "$requests" ] && comparison=$(python3 - "$requests" "$claude_line" <<'PYTHON'
import json, sys
ours = json.loads(open(sys.argv[1], encoding="utf-8").readline())
theirs = json.loads(sys.argv[2])
same = []
differ = []
for what, get in [("method", lambda e: e["method"]), ("path", lambda e: e["path"]),
                  ("authorization", lambda e: e["headers"].get("authorization")),
                  ("anthropic-version", lambda e: e["headers"].get("anthropic-version")),
                  ("x-app", lambda e: e["headers"].get("x-app")),
                  ("user agent", lambda e: (e["headers"].get("user-agent") or "").split("/")[0]),
                  ("model", lambda e: e["body"].get("model")), ("stream", lambda e: e["body"].get("stream"))]:
    (same if get(ours) == get(theirs) else differ).append(what)
print(("PASS" if not differ else "FAIL") + " the connection test's request matches claude's in " + ", ".join(same) +
      ("; differs in " + ", ".join(differ) if differ else ""))
PYTHON
)
record "${comparison%% *}" "${comparison#* }"

summary
