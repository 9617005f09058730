# Sourced by the line benchmarks: provides $KERNEL_TEXT, 1 GiB of the Linux
# kernel sources concatenated into one file (after kernel_tree.sh has
# unpacked the tree). The files are those the corpus loader would keep (below
# 4 MiB, no NUL byte in the first 8192 bytes), in path order, each ending in a
# line feed, starting over from the first file when the tree runs out (all
# of it comes to about 0.95 GiB); the text stops at the last whole line
# within 1 GiB. It is made once, outside the repository, beside the tree.

source "$(dirname "${BASH_SOURCE[0]}")/kernel_tree.sh"
KERNEL_TEXT=$PRASK_KERNEL_DIR/kernel-1g.txt

if [[ ! -s $KERNEL_TEXT ]]; then
  echo "concatenating the kernel sources into $KERNEL_TEXT ..." >&2
  (cd "$KERNEL_TREE" && find . -path ./.git -prune -o -type f -size -4M -printf '%P\0' | LC_ALL=C sort -z) |
    python3 -c '
import os, sys
root, out_path = sys.argv[1], sys.argv[2]
limit = 1 << 30
names = sys.stdin.buffer.read().split(b"\0")[:-1]
with open(out_path + ".part", "wb") as out:
    size = 0
    for name in names * 2:
        with open(os.path.join(root.encode(), name), "rb") as f:
            body = f.read()
        if not body or b"\0" in body[:8192]:
            continue
        if not body.endswith(b"\n"):
            body += b"\n"
        if size + len(body) > limit:
            body = body[:limit - size]
            body = body[:body.rfind(b"\n") + 1]
            out.write(body)
            break
        out.write(body)
        size += len(body)
os.rename(out_path + ".part", out_path)
' "$KERNEL_TREE" "$KERNEL_TEXT"
fi
