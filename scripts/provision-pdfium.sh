#!/usr/bin/env bash
# Makes a PDFium directory (include/ + lib/) from Debian's own packages, laid out
# like a pdfium-binaries release, and prints its path. Debian ships PDFium only
# inside LibreOffice: the library comes from libreoffice-core-nogui, the matching
# public headers from the pdfium tarball bundled in the libreoffice source
# package's debian tarball. The result is cached, so a second run costs nothing.
#
# Usage: scripts/provision-pdfium.sh   (prints the directory on stdout)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

pkg=libreoffice-core-nogui
lib=/usr/lib/libreoffice/program/libpdfiumlo.so

log() { echo "provision-pdfium: $*" >&2; }

# The library, and the tools this script calls that a minimal system lacks:
# tar needs xz and bzip2 for the two tarballs.
apt_install "$pkg" xz-utils bzip2
[ -f "$lib" ] || { log "$lib not found after installing $pkg"; exit 1; }

version=$(dpkg-query -W -f='${Version}' "$pkg")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vellora
root=$cache/pdfium-${version//[:~+]/_}

if [ -f "$root/include/fpdfview.h" ] && [ -f "$root/lib/libpdfiumlo.so" ] \
    && cmp -s "$lib" "$root/lib/libpdfiumlo.so"; then
    echo "$root"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private apt configuration that knows only the source counterparts of the
# machine's own entries, so the host's package lists stay untouched and no
# mirror name is written anywhere.
mkdir -p "$work/etc/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial"
: > "$work/etc/sources.list"
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$work/etc/sources.list"
fi
for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" > "$work/etc/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$work/etc/sources.list.d/$(basename "$f")"
done
apt_opts=(-o "Dir::Etc::sourcelist=$work/etc/sources.list"
          -o "Dir::Etc::sourceparts=$work/etc/sources.list.d"
          -o "Dir::State::Lists=$work/lists"
          -o "Dir::Cache=$work/cache"
          -o "APT::Get::List-Cleanup=0"
          -o "APT::Sandbox::User=$(id -un)")

log "reading source package lists"
apt-get "${apt_opts[@]}" -q update >&2

# The binary's version is the source package's version.
line=$(apt-get "${apt_opts[@]}" source --print-uris "libreoffice=$version" | grep -E "\.debian\.tar\.xz' " | head -n 1)
[ -n "$line" ] || { log "no libreoffice=$version debian tarball in the source lists"; exit 1; }
uri=$(echo "$line" | awk '{print $1}' | tr -d "'")
file=$(echo "$line" | awk '{print $2}')
hash=$(echo "$line" | grep -oE 'SHA256:[0-9a-f]{64}' || true)
[ -n "$hash" ] || { log "no SHA256 for $file"; exit 1; }

log "downloading $file"
/usr/lib/apt/apt-helper download-file "$uri" "$work/$file" "$hash" >&2

tar -xJf "$work/$file" -C "$work" --wildcards --no-anchored 'tarballs/pdfium-*.tar.bz2'
pdfium_tar=$(find "$work" -path '*tarballs/pdfium-*.tar.bz2' | head -n 1)
[ -n "$pdfium_tar" ] || { log "no pdfium tarball inside $file"; exit 1; }
tar -xjf "$pdfium_tar" -C "$work" --wildcards 'pdfium/public/*'

rm -rf "$root.tmp"
mkdir -p "$root.tmp/include" "$root.tmp/lib"
cp "$work"/pdfium/public/*.h "$root.tmp/include/"
cp -r "$work/pdfium/public/cpp" "$root.tmp/include/"
cp "$lib" "$root.tmp/lib/"
basename "$pdfium_tar" .tar.bz2 | sed 's/^pdfium-//' > "$root.tmp/PDFIUM_BUILD"
rm -rf "$root"
mv "$root.tmp" "$root"
log "PDFium build $(cat "$root/PDFIUM_BUILD") ready in $root"
echo "$root"
