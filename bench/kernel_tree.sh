# Sourced by the corpus scripts: provides a Linux kernel source tree, the
# large real tree with many nested .gitignore files that they measure and
# check against. It comes from Debian's linux-source-6.1 package
# (apt-get install linux-source-6.1) and is unpacked once, outside the
# repository, into $PRASK_KERNEL_DIR (default /tmp/prask-bench).
#
# After sourcing: $KERNEL_TREE is the unpacked tree, a git repository with
# nothing committed, so git's own view of the ignore files is available.
# Debian's packaging adds "/*" and "!/debian/" to the top .gitignore (nothing
# at the top level belongs to its packaging repository); those two lines are
# removed, or every file of the tree would be ignored.

PRASK_KERNEL_DIR=${PRASK_KERNEL_DIR:-/tmp/prask-bench}
KERNEL_TARBALL=${KERNEL_TARBALL:-/usr/src/linux-source-6.1.tar.xz}
KERNEL_TREE=$PRASK_KERNEL_DIR/linux-source-6.1

if [[ ! -f $PRASK_KERNEL_DIR/.linux-source-6.1.unpacked ]]; then
  if [[ ! -f $KERNEL_TARBALL ]]; then
    echo "no $KERNEL_TARBALL: apt-get install linux-source-6.1" >&2
    exit 2
  fi
  rm -rf "$KERNEL_TREE"
  mkdir -p "$PRASK_KERNEL_DIR"
  echo "unpacking $KERNEL_TARBALL into $PRASK_KERNEL_DIR ..." >&2
  tar -xJf "$KERNEL_TARBALL" -C "$PRASK_KERNEL_DIR"
  sed -i -e '/^\/\*$/d' -e '/^!\/debian\/$/d' "$KERNEL_TREE/.gitignore"
  git -C "$KERNEL_TREE" init -q
  touch "$PRASK_KERNEL_DIR/.linux-source-6.1.unpacked"
fi
