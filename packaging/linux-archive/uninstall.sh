#!/bin/sh
# Removes what install.sh put down: the links, the desktop entries, the icon, the MIME type, the
# man page, the completion and the installed folder. The stadium library, the games' backups and
# the settings stay (~/.local/share/turfwright, ~/.local/state/turfwright,
# ~/.config/Turfwright): run `turfwright uninstall` first to give a game its own stadium back.
#   ./uninstall.sh [--prefix DIR]      (default: ~/.local)
set -eu
prefix="$HOME/.local"
keep_files=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --keep-files) keep_files=1; shift ;;  # install.sh replacing a copy: the folder goes anyway
    *) echo "usage: ./uninstall.sh [--prefix DIR]" >&2; exit 2 ;;
  esac
done
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
target="$prefix/lib/turfwright"
share="$prefix/share"
manifest="$target/installed-files"
[ -f "$manifest" ] || { echo "uninstall.sh: no Turfwright installed in $target" >&2; exit 1; }

while read -r file; do
  case "$file" in "$prefix"/*) rm -f "$file" ;; esac
  # Folders this emptied go too, never one that holds anything else.
  dir=$(dirname "$file")
  while [ "$dir" != "$prefix" ] && rmdir "$dir" 2>/dev/null; do dir=$(dirname "$dir"); done
done <"$manifest"
# The caches built from these folders: built again without ours, or, where ours was all there
# was, removed (everything in mime/ but packages/ is made from packages/).
if [ -d "$share/mime/packages" ]; then
  command -v update-mime-database >/dev/null && update-mime-database "$share/mime" >/dev/null 2>&1 || true
elif [ -d "$share/mime" ]; then
  rm -rf "$share/mime"
fi
if [ -n "$(find "$share/applications" -name '*.desktop' 2>/dev/null | head -n 1)" ]; then
  command -v update-desktop-database >/dev/null && update-desktop-database "$share/applications" >/dev/null 2>&1 || true
elif [ -d "$share/applications" ]; then
  rm -f "$share/applications/mimeinfo.cache"
  rmdir "$share/applications" 2>/dev/null || true
fi
[ "$keep_files" -eq 1 ] && exit 0
rm -rf "$target"
echo "uninstall.sh: removed $target; the stadium library, backups and settings stay" >&2
