#!/bin/sh
# Adds Zelkit to your application menu (for you alone), starting the program in this folder:
#   ./install.sh
# Run it again after moving the folder; ./uninstall.sh takes the entry away.
set -eu
here=$(cd "$(dirname "$0")" && pwd -P)
case $here in *'
'*) echo "install.sh: a folder name with a line break cannot go into a menu entry" >&2; exit 1 ;;
esac
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$apps/zelkit.desktop"

# A menu entry's values are escaped twice for Exec (the argument is quoted, then the quoted
# text is escaped as any other value) and once for the other keys; a % starts a field code.
value() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
argument() { printf '"%s"' "$(printf '%s' "$1" | sed 's/[\\"`$]/\\&/g; s/%/%%/g')"; }

mkdir -p "$apps"
EXEC="$(value "$(argument "$here/Zelkit")")" TRY_EXEC="$(value "$here/Zelkit")" \
ICON="$(value "$here/zelkit.svg")" awk '
  /^Exec=/ { print "Exec=" ENVIRON["EXEC"]; print "TryExec=" ENVIRON["TRY_EXEC"]; next }
  /^Icon=/ { print "Icon=" ENVIRON["ICON"]; next }
  { print }' "$here/zelkit.desktop" >"$entry.new"
mv "$entry.new" "$entry"
case $here in *%*)
  # GLib looks the program up before it turns %% back into %, and then drops the entry.
  echo "install.sh: menus built on GLib (GNOME, Xfce, MATE) leave out an entry whose program" \
    "path holds a %; rename the folder and run ./install.sh again." >&2 ;;
esac
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps" || true
fi
echo "Zelkit is in your application menu ($entry)."
