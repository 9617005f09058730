# Sourced, after kernel_tree.sh, by the benchmarks that run an older commit
# beside this tree (BENCH_BASE=COMMIT). base_build exports the commit once
# with git archive into $PRASK_KERNEL_DIR/prask-base-COMMIT, outside the
# repository, and builds the targets it is given there in Release. Every
# script shares that one build directory, so a target is built only once.
#
#   base_build [-DOPTION=VALUE...] TARGET...
#
# Sets base_commit (the short hash) and base_build (the build directory).
# Needs $repo; BENCH_JOBS sets the build jobs (default 3). A failed build
# prints the end of its log, kept beside the build directory.
base_build() {
  local arg options=() targets=()
  for arg in "$@"; do
    if [[ $arg == -D* ]]; then options+=("$arg"); else targets+=("$arg"); fi
  done
  base_commit=$(git -C "$repo" rev-parse --short "$BENCH_BASE^{commit}")
  local dir=$PRASK_KERNEL_DIR/prask-base-$base_commit
  if [[ ! -f $dir/.exported ]]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    git -C "$repo" archive "$base_commit" | tar -x -C "$dir"
    touch "$dir/.exported"
  fi
  base_build=$dir/build
  echo "building ${targets[*]} of $base_commit in $base_build ..." >&2
  if ! { cmake -S "$dir" -B "$base_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF "${options[@]}" &&
         cmake --build "$base_build" --parallel "${BENCH_JOBS:-3}" --target "${targets[@]}"; } >"$dir/build.log" 2>&1; then
    tail -n 30 "$dir/build.log" >&2
    echo "the build of $base_commit failed; its log: $dir/build.log" >&2
    exit 1
  fi
}
