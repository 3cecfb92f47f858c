#!/bin/sh
# The desktop registration: scripts/install-desktop.sh into a scratch data
# folder puts a valid desktop entry (Exec with %F, MimeType=text/vnx) and the
# shared-mime-info type in place, and the rebuilt MIME cache maps *.vnx to
# text/vnx. A program path with blanks and quotes stays one argument.
set -eu
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/my \"tools\" \$x"
exe="$work/my \"tools\" \$x/vornic"
printf '#!/bin/sh\n' > "$exe"
chmod +x "$exe"
XDG_DATA_HOME="$work/data" "$root/scripts/install-desktop.sh" "$exe" >/dev/null

entry="$work/data/applications/vornic.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx 'Type=Application' "$entry" || fail "Type"
grep -qx 'Name=Vornic' "$entry" || fail "Name"
grep -qx 'MimeType=text/vnx;' "$entry" || fail "MimeType"
grep -q '^Exec=.* %F$' "$entry" || fail "Exec without %F"
grep -qF 'Exec="'"$work"'/my \\"tools\\" \\$x/vornic" %F' "$entry" || { grep Exec "$entry"; fail "Exec quoting"; }
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
fi

[ -f "$work/data/mime/packages/vornic.xml" ] || fail "no MIME type"
if command -v update-mime-database >/dev/null 2>&1; then
  grep -q '^50:text/vnx:\*\.vnx$' "$work/data/mime/globs2" || { cat "$work/data/mime/globs2"; fail "glob"; }
  grep -q '^text/vnx text/plain$' "$work/data/mime/subclasses" || fail "sub-class of text/plain"
fi

# Without the program the script refuses and writes nothing.
if XDG_DATA_HOME="$work/other" "$root/scripts/install-desktop.sh" "$work/missing" 2>/dev/null; then fail "no program"; fi
[ ! -e "$work/other" ] || fail "wrote without a program"
echo "desktop registration ok"
