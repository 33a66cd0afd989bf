#!/usr/bin/env bash
# The suite's fifteen tool invocations, each in a sandbox home of its own and
# with the same fixtures, but without any check: the baseline that the suite's
# own run is compared with.
#   plain_invocations.sh TOOL THREADS   all fifteen, THREADS at a time
#   plain_invocations.sh one TOOL N     invocation N (1..15) alone
set -u

if [ "$1" != one ]; then
  seq 1 15 | xargs -P "$2" -n 1 bash "$0" one "$1"
  exit
fi

tool=$2
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.claude"
printf '{"env":{"VESK":"%s","LIVE":"%s live"},"hooks":{}}' "$tool" "$tool" \
  >"$home/.claude/settings.json"

one_agent='{"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"}'
three_agents='{"version":2,"ids":[{"id":"deployah","last_active":"2026-05-05T14:00:00Z"},{"id":"doyle","last_active":"2026-05-10T11:00:00Z"},{"id":"todlando","last_active":"2026-05-09T14:00:00Z"}],"last_used":"doyle"}'

registry() {  # registry TEXT: the repo's agent registry
  mkdir -p "$home/repo/.claude"
  printf '%s' "$1" >"$home/repo/.claude/LIVE_AGENT_IDS.json"
}

live() { HOME=$home USERPROFILE=$home QEL_HOME=$home/.qel "$tool" live "$@" >/dev/null 2>&1; }
live_in_repo() { mkdir -p "$home/repo" && cd "$home/repo" && live "$@"; }

case $3 in
  1) live list ;;
  2) live list-psyches ;;
  3) live foobar ;;
  4) live pulse-wait 10 ;;
  5) live psyche-download testid ;;
  6) live clear-psyche testid ;;
  7) live context-save testid inline-summary ;;
  8)
    mkdir -p "$home/.qel/psyches/tracked/agents/testid"
    printf 'test context' >"$home/.qel/psyches/tracked/agents/testid/live_context.md"
    live psyche-download testid
    ;;
  9) live_in_repo fork ghost-src ghost-new ;;
  10) live_in_repo fork ../etc/passwd safe-new ;;
  11) registry "$one_agent" && live_in_repo pick-spec ;;
  12) registry "$three_agents" && live_in_repo pick-spec ;;
  13)
    registry "$one_agent"
    mkdir -p "$home/.qel/veskery/doyle"
    : >"$home/.qel/veskery/doyle/ready"
    printf '{"vesk_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":%s,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null}' \
      "$$" >"$home/.qel/veskery/doyle/info.json"
    live_in_repo pick-spec
    ;;
  14) live_in_repo pick-spec ;;
  15) live_in_repo pick-spec --resolve ../etc/passwd ;;
esac
exit 0
