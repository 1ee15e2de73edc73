#!/usr/bin/env bash
# Runs a command inside a private display of one window system, as the window tests do
# (see window_session.sh); status 77 when its server is not installed.
#
# Usage: with_session.sh x11|wayland WAYLAND_KEYS COMMAND [ARGUMENT...]
set -euo pipefail
system=$1
wayland_keys=$2
shift 2
source "$(dirname "$0")/window_session.sh"
session_start "$system" >/dev/null
"$@"
