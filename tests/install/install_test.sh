#!/usr/bin/env bash
# cmake --install of this build into a fresh prefix: the installed layout, and the installed
# programs at work through their links in PREFIX/bin (the components found beside the real files).
set -euo pipefail
build=$1
prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null

app=$prefix/lib/sorvex
for file in sorvex pelidor raziri.so wave_enmp3.so qelmplay.so sorvex-help.html; do
  test -f "$app/$file" || { echo "missing $app/$file"; exit 1; }
done
[[ $(stat -c %s "$app/pelidor") -eq 499712 ]] || { echo "pelidor is not 499712 bytes"; exit 1; }
[[ $(readlink -f "$prefix/bin/sorvex") == $(readlink -f "$app/sorvex") ]]
[[ $(readlink -f "$prefix/bin/pelidor") == $(readlink -f "$app/pelidor") ]]
grep -q '^Exec=sorvex %f$' "$prefix/share/applications/sorvex.desktop"
grep -q '^MimeType=application/vnd.adobe.flash.movie;application/x-shockwave-flash;$' "$prefix/share/applications/sorvex.desktop"
grep -q '^Exec=pelidor %f$' "$prefix/share/applications/pelidor.desktop"
for icon in sorvex pelidor; do test -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=$prefix/share/sorvex/demo.swf
stream=$("$prefix/bin/sorvex" sounds "$demo" | awk -F'\t' '$2 == "SoundStreamBlock" { n = $1 } END { print n }')
"$prefix/bin/sorvex" sound "$demo" "$stream" --exe "$work/tune.exe" > /dev/null
"$prefix/bin/pelidor" --check "$work/tune.exe" | grep -q '^duration_seconds	10$'
"$prefix/bin/sorvex" extract "$demo" --out "$work/out" | grep -q '^pictures: 8 written$'
echo "installed into $prefix"
