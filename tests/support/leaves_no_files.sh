#!/bin/sh
# Runs a test program with a temporary folder of its own and fails when the program leaves
# anything behind in it.
#   leaves_no_files.sh PROGRAM [ARGS...]
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/zelkit-leftovers.XXXXXX") || exit 1
TMPDIR="$dir" "$@"
status=$?
left=$(cd "$dir" && find . -mindepth 1 | sort)
rm -rf "$dir"
if [ -n "$left" ]; then
  echo "left behind in the temporary folder:"
  echo "$left"
  exit 1
fi
exit "$status"
