#!/bin/sh
# Installs Turfwright for the user who runs it, without root: the unpacked folder goes to
# ~/.local/lib/turfwright, links to the three programs to ~/.local/bin, the desktop entries (with
# the programs' full paths), the icon, the MIME type of stadium packages, the man page and the
# bash completion to ~/.local/share. install.sh again updates an installed copy; uninstall.sh
# (also put beside the programs) removes exactly what this put down.
#   ./install.sh [--prefix DIR]        (default: ~/.local)
set -eu
prefix="$HOME/.local"
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    *) echo "usage: ./install.sh [--prefix DIR]" >&2; exit 2 ;;
  esac
done
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
here=$(cd "$(dirname "$0")" && pwd)
target="$prefix/lib/turfwright"
share="$prefix/share"
log() { echo "install.sh: $*" >&2; }

[ -x "$here/bin/turfwright" ] || { log "run it from the unpacked archive"; exit 1; }
if [ "$here" != "$target" ]; then
  # A new copy beside the old one, then swapped in: a failed copy leaves the old one whole.
  mkdir -p "$prefix/lib"
  rm -rf "$target.new"
  cp -R "$here" "$target.new"
  if [ -d "$target" ]; then
    [ -x "$target/uninstall.sh" ] && "$target/uninstall.sh" --prefix "$prefix" --keep-files >/dev/null
    rm -rf "$target"
  fi
  mv "$target.new" "$target"
fi

manifest="$target/installed-files"
: >"$manifest"
place() {  # place SOURCE DESTINATION: a copy, recorded for uninstall.sh
  mkdir -p "$(dirname "$2")"
  cp "$1" "$2.new" && mv "$2.new" "$2"
  echo "$2" >>"$manifest"
}
link() {
  mkdir -p "$(dirname "$2")"
  ln -sfn "$1" "$2"
  echo "$2" >>"$manifest"
}

for program in turfwright turfwright_fifa turfwright_tcm; do
  link "$target/bin/$program" "$prefix/bin/$program"
done
# The desktop entries start the programs by their full path, quoted as a desktop entry's Exec
# quotes (the home folder may hold spaces, quotes or percent signs).
for entry in "$target"/share/applications/*.desktop; do
  program=$(basename "$entry" .desktop)
  mkdir -p "$share/applications"
  PROGRAM="$program" EXECUTABLE="$target/bin/$program" awk '
    BEGIN {
      quoted = ENVIRON["EXECUTABLE"]
      gsub(/[\\"`$]/, "\\\\&", quoted)
      gsub(/%/, "%%", quoted)
    }
    index($0, "Exec=" ENVIRON["PROGRAM"] " ") == 1 { sub(/^Exec=[^ ]*/, ""); print "Exec=\"" quoted "\"" $0; next }
    /^TryExec=/ { print "TryExec=" ENVIRON["EXECUTABLE"]; next }
    { print }' "$entry" >"$share/applications/$program.desktop.new"
  mv "$share/applications/$program.desktop.new" "$share/applications/$program.desktop"
  echo "$share/applications/$program.desktop" >>"$manifest"
done
(cd "$target/share" && find icons man bash-completion mime \( -type f -o -type l \)) | while read -r file; do
  place "$target/share/$file" "$share/$file"
done

# The desktop's caches, where its tools are there; a desktop without them reads the files.
command -v update-mime-database >/dev/null && update-mime-database "$share/mime" >/dev/null 2>&1 || true
command -v update-desktop-database >/dev/null && update-desktop-database "$share/applications" >/dev/null 2>&1 || true

log "installed in $target"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) log "$prefix/bin is not in PATH: add it, or start the programs as $target/bin/turfwright" ;;
esac
