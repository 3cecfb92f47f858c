#!/bin/sh
# Registers Vornic with the desktop for the current user: a .desktop entry
# whose Exec passes the chosen files (%F) to the program, and the
# shared-mime-info type text/vnx for *.vnx files, so that file managers open
# scripts with Vornic. Usage:
#   ./scripts/install-desktop.sh [path/to/vornic]     (default: build/app/vornic)
# Installs under $XDG_DATA_HOME (default ~/.local/share). A system-wide
# install (cmake --install) puts the same two files under its prefix.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/app/vornic}
case $exe in /*) ;; *) exe=$(pwd)/$exe ;; esac
if [ ! -x "$exe" ]; then echo "install-desktop: no program at $exe (build it first)" >&2; exit 1; fi
data=${XDG_DATA_HOME:-$HOME/.local/share}

mkdir -p "$data/applications" "$data/mime/packages"
# The path goes into Exec as one quoted argument, escaped as the desktop
# entry format asks: inside the quotes \ " ` $ take a backslash, the string
# value then doubles every backslash, and a % is written %%.
VORNIC_EXEC=$exe awk '
  BEGIN {
    p = ENVIRON["VORNIC_EXEC"]; q = ""
    for (i = 1; i <= length(p); i++) {
      c = substr(p, i, 1)
      if (c == "\\") q = q "\\\\\\\\"
      else if (c == "\"" || c == "`" || c == "$") q = q "\\\\" c
      else if (c == "%") q = q "%%"
      else q = q c
    }
    exec = "\"" q "\""
  }
  { i = index($0, "@VORNIC_EXEC@"); if (i) $0 = substr($0, 1, i - 1) exec substr($0, i + 13); print }
' "$root/resources/desktop/vornic.desktop.in" > "$data/applications/vornic.desktop"
cp "$root/resources/desktop/vornic-mime.xml" "$data/mime/packages/vornic.xml"

# Rebuild the caches where the tools exist; without them the files are in
# place and the next login's desktop picks them up.
if command -v update-mime-database >/dev/null 2>&1; then update-mime-database "$data/mime"; fi
if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database -q "$data/applications"; fi
echo "install-desktop: $data/applications/vornic.desktop and $data/mime/packages/vornic.xml"
