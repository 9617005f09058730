#include "corpus/root_walk.h"

#include <fcntl.h>

#include <algorithm>
#include <new>

#include "corpus/ignore_eval.h"
#include "corpus/skip_list.h"

namespace prask {

DirWalker::DirWalker(int root_dir) { frames_.push_back(std::make_unique<Frame>(UniqueFd(), root_dir, 0)); }

Result<std::optional<DirWalker::Entry>> DirWalker::step() {
    while (!frames_.empty()) {
        Frame& top = *frames_.back();
        Result<std::optional<DirEntry>> entry = top.reader.next();
        if (!entry || !*entry) {
            frames_.pop_back();
            if (!entry) return fail(entry.error());
            continue;
        }
        name_.resize(top.path_length);
        if (top.path_length != 0) name_.push_back('/');
        size_t nameStart = name_.size();
        name_.append((*entry)->name);
        return std::optional<Entry>{Entry{std::string_view(name_).substr(nameStart), name_, top.reader.fd(),
                                          (*entry)->kind}};
    }
    return std::optional<Entry>{};
}

void DirWalker::enter(UniqueFd fd) {
    int raw = fd.get();
    frames_.push_back(std::make_unique<Frame>(std::move(fd), raw, name_.size()));
}

uint64_t walkRootDepth(std::string_view root) {
    while (root.starts_with("./")) root.remove_prefix(2);
    if (root.empty() || root == ".") return 0;
    return static_cast<uint64_t>(std::count(root.begin(), root.end(), '/')) + 1;
}

Result<RootWalk> openRootWalk(IoLayer& io, Arena& arena, std::string_view root,
                              std::span<const std::string_view> roots) {
    try {
        RootWalk walk;
        Result<int> fd = openDirectoryAt(AT_FDCWD, std::string(root).c_str(), true);
        if (!fd) return fail(fd.error());
        walk.root_dir_ = UniqueFd(*fd);
        walk.walker_ = std::make_unique<DirWalker>(walk.root_dir_.get());
        Result<IgnoreSet> set = buildIgnoreSet(io, IgnoreOptions{}, roots);
        if (!set) return fail(set.error());
        walk.ignore_set_ = std::move(*set);
        walk.ignore_set_.root_depth = walkRootDepth(root);
        std::string_view key = root.size() >= 2 && root.starts_with("./") ? root.substr(2) : root;
        if (Error error = loadDirIgnores(walk.ignore_set_, root, key); error != Error::None) return fail(error);
        walk.root_ = root;
        walk.arena_ = &arena;
        return walk;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

Result<std::optional<WalkFile>> nextWalkFile(RootWalk& walk) {
    try {
        for (;;) {
            Result<std::optional<DirWalker::Entry>> stepped = walk.walker_->step();
            if (!stepped) return fail(stepped.error());
            if (!*stepped) return std::optional<WalkFile>{};
            const DirWalker::Entry& entry = **stepped;
            if (entry.kind != EntryKind::File && entry.kind != EntryKind::Directory) continue;

            // Root "." gives bare paths; any other root is joined as written.
            std::string& path = walk.path_;
            path.clear();
            if (walk.root_ != ".") path.append(walk.root_).push_back('/');
            path.append(entry.path);

            if (entry.kind == EntryKind::File) {
                if (isPathIgnored(walk.ignore_set_, path, false, entry.name)) continue;
                return std::optional<WalkFile>{WalkFile{walk.arena_->copy(path), entry.name, entry.dir}};
            }
            if (isDefaultSkipDir(entry.name) || isSkippedName(entry.name) ||
                isPathIgnored(walk.ignore_set_, path, true, entry.name)) {
                continue;
            }
            if (Error error = loadDirIgnores(walk.ignore_set_, path, path); error != Error::None) return fail(error);
            // No link is followed below the root. An entry that is no longer
            // a directory (swapped for a link or a file since the listing) is
            // passed over like any entry of another kind.
            Result<int> fd = openDirectoryAt(entry.dir, entry.name.data(), false);
            if (!fd && (fd.error() == Error::NotDir || fd.error() == Error::SymLinkLoop)) continue;
            if (!fd) return fail(fd.error());
            walk.walker_->enter(UniqueFd(*fd));
        }
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
