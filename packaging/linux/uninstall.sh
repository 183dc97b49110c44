#!/bin/sh
# Takes Zelkit out of your application menu again; the program folder stays as it is.
set -eu
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
rm -f "$apps/zelkit.desktop"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps" || true
fi
echo "Zelkit is no longer in your application menu."
