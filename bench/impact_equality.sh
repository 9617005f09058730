#!/usr/bin/env bash
# Before/after check of `prask SYMBOL` on the Linux kernel sources
# (kernel_tree.sh): two builds of prask must give byte-identical reports,
# text and JSON, the same exit status and the same summary apart from its
# timings, for every symbol of the list (functions, types and macros, rare
# and frequent, short names, one with no use).
#
#   bench/impact_equality.sh BEFORE_PRASK AFTER_PRASK
#
# IMPACT_EQUALITY_SYMBOLS replaces the list; IMPACT_EQUALITY_JOBS symbols are
# compared at once (default 1). Prints one line per difference and the count
# of symbols compared; exits 1 when any report differs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
before=$(realpath "$1")
after=$(realpath "$2")
source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"

list="${IMPACT_EQUALITY_SYMBOLS:-
kfree kmalloc kzalloc kmalloc_array kvfree spin_lock spin_unlock spin_lock_irqsave mutex_lock mutex_unlock
printk pr_err dev_err dev_warn memcpy memset strcmp strlen copy_from_user copy_to_user schedule
wake_up_process kthread_create request_irq free_irq ioremap iounmap platform_get_resource devm_kzalloc
of_property_read_u32 list_add list_del list_for_each_entry INIT_LIST_HEAD atomic_inc atomic_dec_and_test
refcount_inc kref_put get_device put_device dma_alloc_coherent dma_free_coherent pci_enable_device
pci_read_config_dword netif_rx napi_schedule skb_put alloc_skb kfree_skb sock_create vfs_read vfs_write
filp_open fput fget d_alloc iput igrab ext4_map_blocks btrfs_search_slot xfs_trans_commit tcp_sendmsg
udp_rcv ip_route_output_key rcu_read_lock synchronize_rcu call_rcu msleep udelay jiffies_to_msecs
ktime_get init_waitqueue_head wait_event_interruptible complete wait_for_completion queue_work
schedule_work cancel_work_sync del_timer_sync mod_timer
task_struct dev_pm_ops file_operations inode dentry super_block sk_buff net_device pci_dev
platform_device device_driver list_head spinlock_t work_struct timer_list wait_queue_head_t page
vm_area_struct mm_struct bio request_queue gendisk
EXPORT_SYMBOL EXPORT_SYMBOL_GPL MODULE_LICENSE BUG_ON WARN_ON likely unlikely container_of ARRAY_SIZE
GFP_KERNEL PAGE_SIZE IS_ERR PTR_ERR ERR_PTR min_t max_t BIT GENMASK READ_ONCE WRITE_ONCE
kvfree_call_rcu drm_gem_shmem_vmap snd_soc_dapm_new_controls ath9k_hw_init id init data len
prask_nowhere_symbol}"
read -r -d '' -a symbols <<<"$list" || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# stdout, status, and stderr with the summary's timings blanked.
run() {
  local out=$1; shift
  local status=0
  "$@" >"$out.stdout" 2>"$out.stderr" || status=$?
  echo "$status" >"$out.status"
  sed -i -E -e 's/(load|compute) [0-9]+ ms/\1 - ms/g' -e 's/"(load|compute)_ms":[0-9]+/"\1_ms":-/g' "$out.stderr"
}

# Both reports of one symbol, text and JSON; prints a line per difference.
compare() {
  local symbol=$1 form flags part
  for form in text json; do
    flags=()
    [[ $form == json ]] && flags=(--json)
    run "$work/$symbol.before" "$before" "$symbol" "${flags[@]}" .
    run "$work/$symbol.after" "$after" "$symbol" "${flags[@]}" .
    for part in stdout status stderr; do
      cmp -s "$work/$symbol.before.$part" "$work/$symbol.after.$part" || echo "differs: $symbol $form $part"
    done
  done
}
export -f run compare
export before after work

# IMPACT_EQUALITY_JOBS symbols at once (default 1).
printf '%s\0' "${symbols[@]}" | xargs -0 -n 1 -P "${IMPACT_EQUALITY_JOBS:-1}" bash -c 'compare "$1"' _ >"$work/differences"
cat "$work/differences"
if [[ -s $work/differences ]]; then
  echo "compared ${#symbols[@]} symbols, text and JSON: DIFFERENT"
  exit 1
fi
echo "compared ${#symbols[@]} symbols, text and JSON: identical"
