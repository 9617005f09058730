#!/usr/bin/env bash
# A muster of 64 \bNAME\b patterns (Unicode on; common and rare identifiers
# of the kernel) over every file of the Linux kernel tree (kernel_tree.sh),
# read whole into memory, against one pass of `grep -F -w -f names -r -c`
# over the same files (find . -type f lists what grep -r reads). The muster's
# answer should take less time than the grep pass. Prints the tier, both
# times and the ratios ours/grep (prask-bench-muster).
#
#   bench/muster_kernel.sh [BUILD_DIR]     (default: build/release, built here)
#
# BENCH_ROUNDS sets the rounds per side (default 3; each side's best counts).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build/release}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-bench-muster >/dev/null
bench=$build/bench/prask-bench-muster

source "$here/kernel_tree.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 40 common identifiers, then 24 rare ones (a few to a few dozen files).
cat >"$work/names" <<'NAMES'
kmalloc
kfree
kzalloc
mutex_lock
mutex_unlock
spin_lock
spin_unlock
spin_lock_irqsave
printk
pr_err
pr_info
dev_err
dev_info
dev_dbg
memcpy
memset
list_head
list_for_each_entry
list_add_tail
EXPORT_SYMBOL
EXPORT_SYMBOL_GPL
MODULE_LICENSE
container_of
ARRAY_SIZE
BUG_ON
WARN_ON
unlikely
EINVAL
ENOMEM
GFP_KERNEL
platform_device
file_operations
task_struct
inode
dentry
jiffies
rcu_read_lock
atomic_t
IRQ_HANDLED
of_match_table
zswap_frontswap_store
befs_btree_find
hpfs_map_dnode
nvme_submit_sync_cmd
jffs2_sum_scan_sumnode
ocfs2_dlm_lock
xfs_bmapi_write
btrfs_search_slot
ath9k_hw_gpio_get
snd_soc_dapm_add_routes
mlx5e_xdp_xmit
qede_ptp_enable
rtl_init_one
kvm_vcpu_ioctl
tcp_v4_connect
ext4_journal_start
drm_gem_object_put
i915_gem_object_pin_map
cifs_sb_master_tcon
usb_submit_urb
reiserfs_write_lock
nilfs_btree_lookup
udf_get_filename
squashfs_read_table
NAMES

cd "$KERNEL_TREE"
find . -type f -print0 >"$work/files"
"$bench" --rounds "${BENCH_ROUNDS:-3}" "$work/names" "$work/files"
