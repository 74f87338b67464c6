#!/usr/bin/env bash
# Installs the build tree into a staging folder (DESTDIR), checks what was installed, and builds
# page programs outside the source tree against the staged copy, with pkg-config and with CMake,
# then runs them. Usage: staged_install.sh LAYOUT, LAYOUT being the build's install-layout.sh.
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
consumer=$source_dir/tests/install/consumer

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
fail() { echo "FAILED: $*" >&2; exit 1; }
expect_eq() {  # what, expected, actual
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

DESTDIR=$stage "$cmake" --install "$build_dir" >"$work/install.log"

# The library under its SONAME, with the development link beside it.
lib=$stage$libdir
[ -f "$lib/libbrenmoor254.so.$version" ] || fail "libbrenmoor254.so.$version not installed in $libdir"
expect_eq "SONAME" "libbrenmoor254.so.${version%%.*}" \
  "$(readelf -d "$lib/libbrenmoor254.so.$version" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
expect_eq "libbrenmoor254.so.1" "libbrenmoor254.so.$version" "$(readlink "$lib/libbrenmoor254.so.1")"
expect_eq "libbrenmoor254.so" "libbrenmoor254.so.1" "$(readlink "$lib/libbrenmoor254.so")"

# Public headers only: the dispatch interface and what it includes, no subsystem or engine header,
# and each compiles on its own from the staged include folder.
inc=$stage$includedir/brenmoor254
[ -f "$inc/frame/classes.h" ] || fail "frame/classes.h not installed"
internal=$(cd "$inc" && find . -name '*.h' | grep -E '^\./(contacts|forms|reports|mailmerge|documents|dedupe|utilities|host)/|^\./platform/(db|word|os)/|^\./frame/(general|helper|thread_context|error_patterns)\.h$' || true)
[ -z "$internal" ] || fail "internal headers installed: $internal"
if grep -rn '#[[:space:]]*include[[:space:]]*"' "$inc" --include='*.h' | grep -v "^$inc/[^/]*\.h:"; then
  fail "an installed C++ header includes a header by a path relative to the source tree"
fi
while IFS= read -r h; do
  "$cxx" -std=c++20 -fsyntax-only -x c++ -I"$stage$includedir" - <<<"#include <brenmoor254/$h>" \
    || fail "<brenmoor254/$h> does not compile on its own"
done < <(cd "$inc" && find frame platform -name '*.h')

# The configuration file: every key present and commented out, so a site's values are its own.
conf=$stage$sysconfdir/brenmoor254.conf
[ -f "$conf" ] || fail "brenmoor254.conf not installed in $sysconfdir"
if grep -Eq '^[[:space:]]*[^;[:space:]][^=]*=' "$conf"; then fail "brenmoor254.conf sets a key"; fi
for key in CipherKey IniFolder Registry; do
  grep -Eq "^;$key[[:space:]]*=" "$conf" || fail "brenmoor254.conf does not name $key"
done

# Data and documentation: the schema, the CPD template (a zip package), the man page.
for f in 10_tables.sql 20_procedures.sql postgresql/10_tables.sql sqlserver/20_procedures.sql; do
  [ -f "$stage$datadir/brenmoor254/schema/$f" ] || fail "schema/$f not installed"
done
unzip -tq "$stage$datadir/brenmoor254/templates/cpd-statement.dotx" >/dev/null \
  || fail "the CPD template is not a readable package"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage$mandir/man1/brenmoor254.1.gz" 2>&1 >"$work/man.txt")
expect_eq "man page warnings" "" "$man_warnings"
for section in NAME SYNOPSIS COMMANDS "EXIT STATUS" FILES; do
  grep -q "^$section" "$work/man.txt" || fail "the man page has no $section section"
done
for cmd in run call init-db copy-db; do
  grep -q "^ *$cmd " "$work/man.txt" || fail "the man page does not describe $cmd"
done

# The staged command, found through its own installation (no loader path set).
cmd=$stage$bindir/brenmoor254
expect_eq "brenmoor254 call" \
  '{"step": 1, "result": {"type": "String", "value": "900150983cd24fb0d6963f7d28e17f72"}, "args": [{"type": "String", "value": "abc"}]}' \
  "$(env -u LD_LIBRARY_PATH "$cmd" call brenmoor254.cMD5 md5 abc)"
db=$work/site.db
"$cmd" init-db "$db"
expect_eq "tables of the new database (sqlite3 shell)" "0" \
  "$(sqlite3 "$db" "SELECT count(*) FROM individual")"

# Outside programs against the staged copy, with the output of consumer/page.cpp.
expected=$(cat "$consumer/expected.txt")
run_page() {  # program [expected output]
  LD_LIBRARY_PATH=$lib ldd "$1" | grep "libbrenmoor254.so.1 => $lib/" >/dev/null || fail "$1 does not load the staged library"
  expect_eq "output of $1" "${2:-$expected}" "$(LD_LIBRARY_PATH=$lib "$1" "$db")"
}
# The C interface, once the source tree has it, is installed as <brenmoor254/brenmoor254.h>; its
# outside program is consumer/page.c, with its output in consumer/expected-c.txt, built the same
# two ways as page.cpp.
c_interface=
if [ -f "$inc/brenmoor254.h" ]; then
  [ -f "$consumer/page.c" ] || fail "the C interface is installed but tests/install/consumer/page.c is missing"
  c_interface=yes
  expected_c=$(cat "$consumer/expected-c.txt")
fi

# With pkg-config, as the README shows it (the sysroot variable maps the .pc file's /usr/local
# paths into the staging folder).
export PKG_CONFIG_PATH=$lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage PKG_CONFIG_LIBDIR=/nonexistent
expect_eq "pkg-config --modversion" "$version" "$(pkg-config --modversion brenmoor254)"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs brenmoor254)"
read -r -a san <<<"$sanitize_flags"
"$cxx" -std=c++20 "${san[@]}" "$consumer/page.cpp" "${pc_flags[@]}" -o "$work/page-pkgconfig"
run_page "$work/page-pkgconfig"
if [ -n "$c_interface" ]; then
  "$cc" -std=c99 "${san[@]}" "$consumer/page.c" "${pc_flags[@]}" -o "$work/page-c-pkgconfig"
  run_page "$work/page-c-pkgconfig" "$expected_c"
fi

# The README's example compiles as it stands against the installed headers.
readme_page=$work/readme_page.cpp
awk '/^## How a page calls it/ { section = 1 } section && /^```cpp/ { code = 1; next }
     code && /^```/ { exit } code { print }' "$source_dir/README.md" >"$work/readme_block"
[ -s "$work/readme_block" ] || fail "README.md has no C++ example under How a page calls it"
{ grep -E '^(#include|using)' "$work/readme_block"; echo 'int main() {'
  grep -Ev '^(#include|using)' "$work/readme_block"; echo '}'; } >"$readme_page"
"$cxx" -std=c++20 -fsyntax-only "$readme_page" "${pc_flags[@]}" || fail "the README's example does not compile"

# With CMake: find_package(brenmoor254) and the imported target, which also brings C++20.
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR
"$cmake" -S "$consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$stage$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_FLAGS="$sanitize_flags" \
  -DCMAKE_C_FLAGS="$sanitize_flags" -DCMAKE_EXE_LINKER_FLAGS="$sanitize_flags" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" || { cat "$work/cmake.log"; fail "CMake consumer"; }
"$cmake" --build "$work/cmake-build" >>"$work/cmake.log" || { cat "$work/cmake.log"; fail "CMake consumer build"; }
run_page "$work/cmake-build/page"
[ -z "$c_interface" ] || run_page "$work/cmake-build/page_c" "$expected_c"

echo "staged installation under $prefix: library, headers, command, data and both outside builds pass"
