# Sourced by the checks that run prask on real code of other languages
# (definition_check.sh): provides trees of Go, Rust, Java, Python,
# JavaScript and GNU style C from the sources that Debian packages install
# (tools/install-deps --bench installs them; nothing else is downloaded but
# rxjs, from the npm registry).
# Each is copied or unpacked once, outside the repository, into
# $PRASK_KERNEL_DIR (default /tmp/prask-bench), its symbolic links removed
# (prask and ctags then read the same files), and made a git repository with
# nothing committed, as kernel_tree.sh does, so that prask reads every file
# git does not ignore.
#
#   language_tree NAME     NAME: go, rust, java, python, js, glibc, ruby, php,
#                          shell or ts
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
# - ruby: Ruby 3.1's standard library (/usr/lib/ruby/3.1.0, libruby3.1 of
#   ruby3.1), 850 .rb files.
# - php: Composer's PHP sources (/usr/share/php/Composer, composer and the
#   php-composer-* libraries it installs there), 320 files.
# - shell: bash-completion's scripts (completion/, the completions and
#   bash_completion itself) and git's shell scripts (git/, the git-core
#   programs that are shell scripts and its shell libraries), each saved with
#   the ending .sh, 620 files.
# - ts: the TypeScript sources of rxjs 7.8.2 (src/ of its npm package,
#   fetched with npm pack), 250 .ts files.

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
    ruby) language_tree_package=ruby3.1 candidates=(/usr/lib/ruby/3.1.0) ;;
    php) language_tree_package=composer candidates=(/usr/share/php/Composer) ;;
    shell) language_tree_package="bash-completion git" candidates=(/usr/share/bash-completion/bash_completion) ;;
    ts) language_tree_package=npm candidates=("$(command -v npm)") ;;
    *) echo "no language tree named $1 (go, rust, java, python, js, glibc, ruby, php, shell, ts)" >&2; exit 2 ;;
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
    case $1:$language_tree_source in
      shell:*) shell_tree "$dir" ;;
      ts:*) rxjs_tree "$dir" ;;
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

# Shell scripts named as prask reads them (.sh) in $1: bash-completion's
# completions (their regular files: the links only name one twice) and
# bash_completion under completion/, and under git/ git's programs that are
# shell scripts (#!/bin/sh) and its shell libraries, which start with no
# interpreter line.
shell_tree() {
  local path name
  mkdir -p "$1/completion" "$1/git"
  for path in /usr/share/bash-completion/completions/* /usr/share/bash-completion/bash_completion; do
    if [[ -f $path && ! -L $path ]]; then cp "$path" "$1/completion/$(basename "$path").sh"; fi
  done
  for path in /usr/lib/git-core/git-*; do
    name=$(basename "$path")
    if [[ -f $path && ! -L $path ]] &&
       { [[ $name == git-sh-prompt || $name == git-sh-setup || $name == git-mergetool--lib ]] ||
         head -c 9 "$path" | grep -qxF '#!/bin/sh'; }; then
      cp "$path" "$1/git/$name.sh"
    fi
  done
}

# rxjs's TypeScript sources in $1/src, from its package in the npm registry.
rxjs_tree() {
  local pack
  pack=$(mktemp -d)
  (cd "$pack" && npm pack --silent rxjs@7.8.2 >/dev/null && tar -xzf rxjs-7.8.2.tgz)
  cp -a "$pack/package/src" "$1/src"
  rm -rf "$pack"
  language_tree_source="rxjs@7.8.2 from the npm registry"
}
