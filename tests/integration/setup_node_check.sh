#!/usr/bin/env bash
# scripts/setup stops at once with a clear message when the Node.js at hand, or the one apt-get would install
# (Debian 12's own is 18), is older than the front-end needs, before it installs anything.
# Usage: setup_node_check.sh REPOSITORY
set -euo pipefail
repository="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The few tools the check runs, and no node among them.
mkdir "$scratch/tools" "$scratch/old-node" "$scratch/no-node"
for tool in sed sort head awk dirname; do ln -s "$(command -v "$tool")" "$scratch/tools/$tool"; done
printf '#!/bin/sh\necho v18.19.0\n' >"$scratch/old-node/node"
# Without node, apt-cache names Debian's own nodejs.
printf '#!/bin/sh\necho "nodejs:"\necho "  Candidate: 18.19.0+dfsg-6~deb12u2"\n' >"$scratch/no-node/apt-cache"
# Reaching any of these would be installing.
for tool in apt-get sudo dpkg-query npm; do
  printf '#!/bin/sh\necho reached %s >&2\nexit 99\n' "$tool" >"$scratch/tools/$tool"
done
# The stand-ins only: the links to the real tools are executable already, and theirs are not ours to change.
find "$scratch" -type f -exec chmod +x {} +

expect_refusal() {
  local name="$1" path="$2" said status=0
  said="$(env -i PATH="$path" HOME="$scratch" "$BASH" "$repository/scripts/setup" 2>&1)" || status=$?
  ((status == 1)) || fail "$name: setup ended with $status: $said"
  [[ "$said" == *"the front-end needs Node.js 20.19 or newer"* ]] || fail "$name: $said"
  [[ "$said" != *reached* ]] || fail "$name: setup went on to install: $said"
  echo "ok: $name"
}
expect_refusal "an old node at hand" "$scratch/old-node:$scratch/tools"
expect_refusal "no node, and Debian's own would be installed" "$scratch/no-node:$scratch/tools"
