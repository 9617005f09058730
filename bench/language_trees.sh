# Sourced by the checks that run prask on real code of other languages
# (definition_check.sh): provides trees of Go, Rust, Java, Python,
# JavaScript and GNU style C from the sources that Debian packages install
# (tools/install-deps --bench installs them; nothing else is downloaded).
# Each is copied or unpacked once, outside the repository, into
# $PRASK_KERNEL_DIR (default /tmp/prask-bench), its symbolic links removed
# (prask and ctags then read the same files), and made a git repository with
# nothing committed, as kernel_tree.sh does, so that prask reads every file
# git does not ignore.
#
#   language_tree NAME     NAME: go, rust, java, python, js or glibc
#
# sets language_tree_dir to the tree. The sources:
# - go: the Go 1.19 standard library and tools (golang-1.19-src), 8,900 files.
# - rust: the tokio crate (librust-tokio-dev), 420 files.
# - java: the JDK 17's class library, src.zip of openjdk-17-source.
# - python: the installed standard library (/usr/lib/python3.11), 670 files.
# - js: npm's own sources with the packages it bundles, their node_modules
#   folders renamed bundled (prask skips node_modules): Debian's npm package
#   (/usr/share/nodejs/npm) or, where the installed nodejs ships npm itself,
#   /usr/lib/node_modules/npm (1,900 files).
# - glibc: the GNU C library's sources (glibc-source), GNU style C.

PRASK_KERNEL_DIR=${PRASK_KERNEL_DIR:-/tmp/prask-bench}

# The source of tree $1 (a folder, a .zip or a .tar.xz: the first of the
# candidates that is there) and its package, in language_tree_source and
# language_tree_package.
language_tree_origin() {
  local candidates=()
  case $1 in
    go) language_tree_package=golang-1.19-src candidates=(/usr/share/go-1.19/src) ;;
    rust) language_tree_package=librust-tokio-dev candidates=(/usr/share/cargo/registry/tokio-[0-9]*) ;;
    java) language_tree_package=openjdk-17-source candidates=(/usr/lib/jvm/openjdk-17/lib/src.zip) ;;
    python) language_tree_package=libpython3.11-stdlib candidates=(/usr/lib/python3.11) ;;
    js) language_tree_package=npm candidates=(/usr/share/nodejs/npm /usr/lib/node_modules/npm) ;;
    glibc) language_tree_package=glibc-source candidates=(/usr/src/glibc/glibc-*.tar.xz) ;;
    *) echo "no language tree named $1 (go, rust, java, python, js, glibc)" >&2; exit 2 ;;
  esac
  local path
  language_tree_source=
  for path in "${candidates[@]}"; do
    if [[ -e $path ]]; then language_tree_source=$path; break; fi
  done
}

language_tree() {
  language_tree_origin "$1"
  local dir=$PRASK_KERNEL_DIR/$1-tree made=$PRASK_KERNEL_DIR/.$1-tree.made
  if [[ ! -f $made ]]; then
    if [[ -z $language_tree_source ]]; then
      echo "no sources for the $1 tree: apt-get install $language_tree_package (tools/install-deps --bench)" >&2
      exit 2
    fi
    echo "laying out $language_tree_source in $dir ..." >&2
    rm -rf "$dir"
    mkdir -p "$dir"
    case $language_tree_source in
      *.zip) unzip -q "$language_tree_source" -d "$dir" ;;
      *.tar.xz) tar -xJf "$language_tree_source" -C "$dir" --strip-components=1 ;;
      *) cp -a "$language_tree_source/." "$dir" ;;
    esac
    find "$dir" -type l -delete
    find "$dir" -name __pycache__ -prune -exec rm -rf {} +
    # prask skips node_modules folders: npm's bundled packages are read under another name.
    find "$dir" -depth -type d -name node_modules -execdir mv node_modules bundled \;
    git -C "$dir" init -q
    # The source it was made from, which the check prints.
    echo "$language_tree_source" >"$made"
  fi
  language_tree_dir=$dir
}
