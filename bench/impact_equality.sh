#!/usr/bin/env bash
# Before/after check of `prask SYMBOL` on real trees: two builds of prask must
# give byte-identical reports, text and JSON, the same exit status and the
# same summary apart from its timings, for every symbol of each tree's list.
#
#   bench/impact_equality.sh BEFORE_PRASK AFTER_PRASK
#
# IMPACT_EQUALITY_TREES names the trees (default: kernel): kernel (the Linux
# sources of kernel_tree.sh: functions, types and macros, rare and frequent,
# short names, one with no use, some whose seed file has a twin), src (a copy
# of this repository's src/, taken when the run starts), or a tree of
# language_trees.sh (go, rust, java,
# python, js, glibc, ruby, php, shell, ts), each with a list of its own
# symbols (the forms each language writes: methods, nested and body-less
# functions, predicates, hyphenated names, generic heads); "all" names every
# tree. IMPACT_EQUALITY_SYMBOLS replaces the list of a run of one tree;
# IMPACT_EQUALITY_JOBS symbols are compared at once (default 1). Prints one
# line per difference and the count of symbols compared; exits 1 when any
# report differs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
before=$(realpath "$1")
after=$(realpath "$2")

trees=${IMPACT_EQUALITY_TREES:-kernel}
[[ $trees == all ]] && trees="kernel src go rust java python js glibc ruby php shell ts"

symbols_of() {
  case $1 in
    kernel) echo "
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
afs_get_read futex_q_lock __netdev_alloc_skb cpuset_css_online stacktrace __ice_vsi_set_outer_port_vlan
__test prask_nowhere_symbol rb_insert_color hlist_add_head jhash" ;;
    src) echo "computeOutputCaps analyzeSymbol findDependencies stepLexer buildMuster rateDefinition
findEnclosingUnit SourceLanguage languageOf Corpus classifySpans sketchPhrases runProcess" ;;
    go) echo "StringToUTF16Ptr EndElement Background ReadFull qualifier startProcess StructOf typedmemmove tgkill
throw Kind NewReader Decoder flagIndir mspan" ;;
    rust) echo "initialized write spawn block_on poll_read JoinHandle Runtime Semaphore" ;;
    java) echo "SecureRandomParameters makeNodeBuilder failed decode getInstance ProviderConfig HashMap
set_map" ;;
    python) echo "list copy_tree _max_append urlopen has_function OrderedDict openhook mkpath" ;;
    js) echo "enumToMap chmodFix doWhich dispatch stat preferredCharsets fetch chownErOk" ;;
    glibc) echo "xpthread_join ___ieee128_isoc99_fwscanf DCIGETTEXT getinmod2 re_node_set_contains __libc_malloc
ctype_read do_test" ;;
    ruby) echo "started? push start_sequence show_release_notes exclusive? compile_with_errors_suppressed verbose
YAMLTree" ;;
    php) echo "extractStabilityFlags isMatch execute Preg getPackages UpdateCommand" ;;
    shell) echo "_service _user_at_host _systemd-cryptenroll _init_completion _get_comp_words_by_ref __git_ps1
_filedir" ;;
    ts) echo "combineLatest fromFetch createHotObservable WebSocketSubjectConfig Observable mergeMap DEFAULT_CONFIG
delegate" ;;
    *) echo "no tree named $1 (kernel, src, go, rust, java, python, js, glibc, ruby, php, shell, ts)" >&2; exit 2 ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The folder a tree's runs start in, over ".".
tree_dir() {
  case $1 in
    kernel) source "$here/kernel_tree.sh"; echo "$KERNEL_TREE" ;;
    src) mkdir -p "$work/src-copy"; cp -a "$repo/src" "$work/src-copy/src"; echo "$work/src-copy" ;;
    *) source "$here/language_trees.sh"; language_tree "$1" >&2; echo "$language_tree_dir" ;;
  esac
}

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
  local tree=$1 symbol=$2 form flags part name
  name="$tree.$(printf '%s' "$symbol" | od -An -tx1 | tr -d ' \n')"
  for form in text json; do
    flags=()
    [[ $form == json ]] && flags=(--json)
    run "$work/$name.before" "$before" "$symbol" "${flags[@]}" .
    run "$work/$name.after" "$after" "$symbol" "${flags[@]}" .
    for part in stdout status stderr; do
      cmp -s "$work/$name.before.$part" "$work/$name.after.$part" || echo "differs: $tree $symbol $form $part"
    done
  done
}
export -f run compare
export before after work

count=0
for tree in $trees; do
  list=${IMPACT_EQUALITY_SYMBOLS:-$(symbols_of "$tree")}
  read -r -d '' -a symbols <<<"$list" || true
  dir=$(tree_dir "$tree")
  (cd "$dir" && printf "$tree\0%s\0" "${symbols[@]}" |
     xargs -0 -n 2 -P "${IMPACT_EQUALITY_JOBS:-1}" bash -c 'compare "$1" "$2"' _) >>"$work/differences"
  count=$((count + ${#symbols[@]}))
done
cat "$work/differences"
if [[ -s $work/differences ]]; then
  echo "compared $count symbols over $trees, text and JSON: DIFFERENT"
  exit 1
fi
echo "compared $count symbols over $trees, text and JSON: identical"
