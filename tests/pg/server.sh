#!/usr/bin/env bash
# An office's new server (office.sh) in the working folder given, for the README's blocks that
# blocco.sh runs on it (pg_stop.sh stops it). Writes $1/conninfo as "socketfolder port postgres
# studio".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/office.sh"
office_server "$1"
