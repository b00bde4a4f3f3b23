#!/bin/bash
# Package test: builds the Debian package from a configured build directory,
# unpacks it into a temporary root with dpkg -x, checks where its files land
# and runs the installed binary on the bundled example. Then checks that
# cmake --install puts the same two files under a prefix.
#
#   ci/package-test.sh BUILD_DIR [EXAMPLE.mot]
#
# Leaves nothing behind: the package, the unpacked root and the prefix all
# live in a temporary folder.
set -euo pipefail

fail() {
  echo "package test FAILED: $*" >&2
  exit 1
}

[[ $# -ge 1 && $# -le 2 ]] || { echo "usage: $0 BUILD_DIR [EXAMPLE.mot]" >&2; exit 2; }
build=$(cd "$1" && pwd) || fail "no build directory $1"
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
example=${2:-$source_dir/examples/demo.mot}

[[ -f $build/CPackConfig.cmake ]] || fail "$build is not a configured build directory"
[[ -f $example ]] || fail "no example file $example"
for tool in cpack dpkg dpkg-deb iconv; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"

work=$(mktemp -d)
manifest_existed=false
[[ -e $build/install_manifest.txt ]] && manifest_existed=true
cleanup() {
  rm -rf "$work"
  # cmake --install records what it installed in the build directory.
  if ! $manifest_existed; then rm -f "$build/install_manifest.txt"; fi
}
trap cleanup EXIT

# Every run below uses relative file names from inside $work: an absolute
# path beginning with /c, /o or /rom= would be read as an option.
cp "$example" "$work/example.mot"
done_text=$(printf '変換終了' | iconv -f UTF-8 -t CP932)

# Runs a hexflat binary on the example with the window 0x18000..0x2FFFF and
# checks exit status, completion text and image size.
check_conversion() {
  local binary=$1 label=$2 status=0
  (cd "$work" && "$binary" example.mot "$label.bin" /ROM=18000,2FFFF /O >"$label.console") ||
    status=$?
  [[ $status -eq 0 ]] || fail "$label: exit status $status, console: $(iconv -f CP932 "$work/$label.console")"
  [[ $(tail -n 1 "$work/$label.console") == "$done_text" ]] ||
    fail "$label: the console does not end with the completion text"
  local size
  size=$(stat -c %s "$work/$label.bin")
  [[ $size -eq $((0x18000)) ]] || fail "$label: image is $size bytes, not $((0x18000))"
}

# The installed manual page carries the same version as the usage screen.
check_versions() {
  local binary=$1 page=$2 label=$3 status=0 title
  title=$("$binary" </dev/null | head -n 1 | iconv -f CP932 -t UTF-8) || true
  [[ $title == *" v$version "* ]] || fail "$label: usage title '$title' lacks v$version"
  if [[ $page == *.gz ]]; then
    zcat "$page" | grep -q "^\.TH HEXFLAT 1 .*\"hexflat $version\"" || status=1
  else
    grep -q "^\.TH HEXFLAT 1 .*\"hexflat $version\"" "$page" || status=1
  fi
  [[ $status -eq 0 ]] || fail "$label: manual page lacks the version $version"
}

echo "== building hexflat in $build"
cmake --build "$build" --target hexflat --parallel 2 >/dev/null

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/package/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
echo "   $(basename "$deb")"

[[ $(dpkg-deb -f "$deb" Package) == hexflat ]] || fail "package name is not hexflat"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version is not $version"
[[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] ||
  fail "package architecture is not $(dpkg --print-architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "package Depends '$depends' lacks libc6"
echo "   Depends: $depends"

# Exactly the binary and the manual page, nothing else.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
case $files in
  $'./usr/bin/hexflat\n./usr/share/man/man1/hexflat.1' | \
  $'./usr/bin/hexflat\n./usr/share/man/man1/hexflat.1.gz') ;;
  *) fail "unexpected package contents:"$'\n'"$files" ;;
esac

dpkg -x "$deb" "$work/root"
binary=$work/root/usr/bin/hexflat
[[ -x $binary ]] || fail "usr/bin/hexflat is missing or not executable"
page=$(ls "$work"/root/usr/share/man/man1/hexflat.1* 2>/dev/null | head -n 1)
[[ -n $page ]] || fail "usr/share/man/man1/hexflat.1 is missing"
check_conversion "$binary" deb
check_versions "$binary" "$page" deb
echo "   installed binary converted the example: 0x18000 bytes, exit 0"

echo "== cmake --install --prefix"
(unset DESTDIR; cmake --install "$build" --prefix "$work/prefix" >/dev/null)
[[ -x $work/prefix/bin/hexflat ]] || fail "cmake --install put no bin/hexflat"
[[ -f $work/prefix/share/man/man1/hexflat.1 ]] || fail "cmake --install put no share/man/man1/hexflat.1"
check_conversion "$work/prefix/bin/hexflat" prefix
check_versions "$work/prefix/bin/hexflat" "$work/prefix/share/man/man1/hexflat.1" prefix
echo "   bin/hexflat and share/man/man1/hexflat.1 in place"

echo "package test passed"
