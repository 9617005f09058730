#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, then builds the README's C
# program against the installed library the way the README says (pkg-config)
# and runs it over a small tree: its output and status must be exact.
# Usage: install_test.sh BUILD_DIR README C_COMPILER [EXTRA_C_FLAGS]
set -euo pipefail
build_dir=$1 readme=$2 cc=$3 extra_flags=${4:-}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/prask-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" > "$prefix/install.log" || fail "cmake --install failed"

# The library with its soname link and development link, the header, the
# pkg-config file and the program.
libdir=$(dirname "$(find "$prefix" -name 'libprask.so' -print -quit)")
[[ -n $libdir && -d $libdir ]] || fail "no libprask.so installed"
[[ $(readlink "$libdir/libprask.so") == libprask.so.[0-9]* ]] || fail "libprask.so is no link to libprask.so.N"
[[ -L $libdir/libprask.so.2 && -f $libdir/libprask.so.2.0.0 ]] || fail "libprask.so.2 -> libprask.so.2.0.0 missing"
[[ -f $prefix/include/prask.h && -x $prefix/bin/prask ]] || fail "prask.h or bin/prask missing"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[[ $(pkg-config --modversion prask) == "$("$prefix/bin/prask" --version | sed 's/^prask //')" ]] \
    || fail "prask.pc's version is not the one prask --version prints"

# The first C block of the README, compiled as it says.
awk '/^```c$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$readme" > "$prefix/find.c"
[[ -s $prefix/find.c ]] || fail "no C program in $readme"
# shellcheck disable=SC2046,SC2086 # pkg-config's flags are words
"$cc" -std=c99 -Wall -Wextra -Werror $extra_flags -o "$prefix/find" "$prefix/find.c" $(pkg-config --cflags --libs prask) \
    || fail "the README's program does not compile"

mkdir -p "$prefix/tree/src"
printf 'int alpha;\nint beta;\n' > "$prefix/tree/src/a.c"
printf 'no match here\nbeta again\n' > "$prefix/tree/b.txt"
cd "$prefix/tree"
run() { env -u ZODE_DIR LD_LIBRARY_PATH="$libdir" "$prefix/find" "$@"; }
expected=$'b.txt:2:beta again\nsrc/a.c:2:int beta;'
got=$(run beta) || fail "find beta: status $?"
[[ $got == "$expected" ]] || fail "find beta printed:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
status=0
got=$(run absent src) || status=$?
[[ $status == 1 && -z $got ]] || fail "find absent src: status $status, output '$got'"
status=0
run 2> /dev/null || status=$?
[[ $status == 2 ]] || fail "find without a pattern: status $status, not 2"
# A missing root opens, and the search is refused: the program says so.
status=0
got=$(run beta src no-such-dir 2>&1) || status=$?
[[ $status == 2 && $got == "find: refused: "* ]] || fail "find beta src no-such-dir: status $status, output '$got'"
echo "installed into $prefix and ran the README's program"
