/*
 * Walks one root's directory tree depth first and hands out its files one at a time. openRootWalk
 * opens the root, loads its ignore rules and lists it; after that, repeated nextWalkFile calls
 * step a DirWalker, judge the entry it returns, and either return it, skip it or enter it. Two
 * stacks move together: the walker's frames, holding listings and descriptors, and the walk's
 * scopes, holding ignore rules. Outer frames may lose their descriptors and get them back on
 * return, so running short of descriptors is first met by releasing some and trying again.
 */
#include "corpus/root_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "common/os_error.h"
#include "common/path.h"
#include "common/quoted_text.h"
#include "corpus/tree_file.h"
#include "corpus/walk_entry.h"
#include "system/diagnostics.h"
#include "system/run_state.h"

namespace prask {

// Leaves the frame's `owned` empty, so popping the root frame or calling release() does not close
// the caller's descriptor. The frame is pushed even after a failed listing, so the names read
// before the error are still walked.
DirWalker::DirWalker(int root_dir) : root_dir_(root_dir) {
    auto root = std::make_unique<Frame>();
    root->fd = root_dir;
    root->path_length = 0;
    root_error_ = list(*root);
    frames_.push_back(std::move(root));
}

Error DirWalker::list(Frame& frame) {
    DirReader reader(frame.fd);
    for (;;) {
        Result<std::optional<DirEntry>> entry = reader.next();
        if (!entry) return entry.error();
        if (!*entry) return Error::None;
        // Records an offset rather than a pointer, because `names` may reallocate as it grows.
        // Listing "a" then "bc" stores offsets 0 and 2 with lengths 1 and 2, the NUL after "a"
        // taking one byte.
        frame.entries.push_back({frame.names.size(), (*entry)->name.size(), (*entry)->kind});
        frame.names.append((*entry)->name).push_back('\0');
    }
}

Result<std::optional<DirWalker::Entry>> DirWalker::step() {
    while (!frames_.empty()) {
        Frame& top = *frames_.back();
        if (top.next == top.entries.size()) {
            frames_.pop_back();
            continue;
        }
        if (top.fd < 0) {
            // Still valid after deeper levels are popped: whatever they appended, name_ keeps this
            // directory's path as its first path_length bytes.
            std::string_view path = std::string_view(name_).substr(0, top.path_length);
            Result<int> own = reopen(path);
            // Short of descriptors, the walk gives back the ones it keeps
            // for speed and tries once more.
            if (!own && isDescriptorShortage(own.error()) && release()) own = reopen(path);
            if (!own) {
                failed_path_.assign(path);
                // Drops the directory's remaining entries; the next step resumes in its parent.
                frames_.pop_back();
                return fail(own.error());
            }
            top.owned = UniqueFd(*own);
            top.fd = *own;
        }
        const Listed& listed = top.entries[top.next++];
        // Cuts the buffer back to the directory's own path before adding the entry. With
        // path_length 3, "src/a.c" becomes "src", then "src/b.c". The base name is the tail of
        // name_, so the string's own terminator ends it too.
        name_.resize(top.path_length);
        if (top.path_length != 0) name_.push_back('/');
        size_t nameStart = name_.size();
        name_.append(top.names, listed.name_at, listed.name_length);
        return std::optional<Entry>{
            Entry{std::string_view(name_).substr(nameStart), name_, top.fd, listed.kind, frames_.size()}};
    }
    return std::optional<Entry>{};
}

Result<int> DirWalker::reopen(std::string_view path) {
    Result<int> fd = reopener_.open(root_dir_, path);
    if (!fd) return fd;
    // The reopener keeps its descriptor for later use, so the frame takes a duplicate that it can
    // close by itself.
    int own = ::fcntl(*fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return fail(errorFromErrno(errno));
    return own;
}

bool DirWalker::release() {
    bool released = false;
    // Stops before the last frame, whose descriptor the current entry's `dir` refers to. The root
    // frame is skipped because its `owned` is empty, so reopening has a base to start from.
    for (size_t i = 0; i + 1 < frames_.size(); ++i) {
        Frame& frame = *frames_[i];
        if (!frame.owned) continue;
        frame.owned = UniqueFd();
        frame.fd = -1;
        released = true;
    }
    // The call stands first so that `||` cannot skip it when a frame was already released.
    released = reopener_.release() || released;
    return released;
}

// Must follow the step that returned this directory, with no other step between, since the new
// frame takes its path length from name_ as that step left it. The frame is pushed whether or not
// the listing succeeds.
Error DirWalker::enter(UniqueFd fd) {
    auto frame = std::make_unique<Frame>();
    frame->fd = fd.get();
    frame->owned = std::move(fd);
    frame->path_length = name_.size();
    Error error = list(*frame);
    frames_.push_back(std::move(frame));
    // Outer levels let their descriptors go; the root's is the caller's.
    if (frames_.size() > kHeldLevels + 1) {
        // With 32 held levels, the 34th frame releases index 1, leaving indexes 2 to 33 open.
        // Index 0, the root, is never reached.
        Frame& outer = *frames_[frames_.size() - kHeldLevels - 1];
        outer.owned = UniqueFd();
        outer.fd = -1;
    }
    return error;
}

std::string_view walkRootPath(std::string_view root) {
    std::string_view path = root;
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Only slashes were given, so one is kept: "//" gives "/", not the empty path.
    if (path.empty() && !root.empty()) return root.substr(0, 1);
    if (path == ".") return {};
    return path;
}

// `parent` and `name` must not view `out`, which is cleared first. A parent of "/" already ends in
// the separator, so "etc" below it gives "/etc".
void appendWalkPath(std::string& out, std::string_view parent, std::string_view name) {
    out.clear();
    if (!parent.empty() && parent != ".") {
        out.append(parent);
        if (parent != "/") out.push_back('/');
    }
    out.append(name);
}

// Counts separators, so it relies on trailing slashes being gone: "src/lib" has one and gives 2.
uint64_t walkRootDepth(std::string_view root) {
    while (root.starts_with("./")) root.remove_prefix(2);
    if (root.empty() || root == ".") return 0;
    return static_cast<uint64_t>(std::count(root.begin(), root.end(), '/')) + 1;
}

void traceSkippedDirectory(std::string_view path, Error error) {
    if (!traceOn(TraceLens::Fault)) return;
    std::string shown;
    emitDiagnostic({"spared directory ", terminalSafePath(shown, path.empty() ? std::string_view(".") : path), ": ",
                    errorName(error), "\n"});
}

bool releaseWalkDescriptors(RootWalk& walk) { return walk.walker_->release(); }

Result<RootWalk> openRootWalk(IoLayer& io, Arena& arena, std::string_view root,
                              std::span<const std::string_view> roots) {
    try {
        takeDescriptorShortage();  // a shortage met before belongs to someone else
        RootWalk walk;
        walk.base_ = walkRootPath(root);
        // Opens the root as given, because base_ is empty for ".". The temporary string lives
        // until the call returns.
        Result<int> fd = openDirectoryAt(AT_FDCWD, root.empty() ? "." : std::string(root).c_str(), true);
        if (!fd) return fail(fd.error());
        walk.root_dir_ = UniqueFd(*fd);
        Result<IgnoreSet> set = buildIgnoreSet(io, IgnoreOptions{}, roots);
        if (!set) return fail(set.error());
        walk.ignore_set_ = std::move(*set);
        walk.ignore_set_.root_depth = walkRootDepth(walk.base_);
        if (Error error = loadDirIgnoresAt(walk.ignore_set_, walk.root_dir_.get(), walk.base_); error != Error::None) {
            return fail(error);
        }
        if (Error error = takeDescriptorShortage(); error != Error::None) return fail(error);
        walk.scopes_.push_back(rootSetScope(walk.ignore_set_, walk.base_));
        // The walker borrows the descriptor that root_dir_ owns. Moving the RootWalk changes
        // neither the descriptor's number nor the walker's address, so the result can be returned
        // by value.
        walk.walker_ = std::make_unique<DirWalker>(walk.root_dir_.get());
        if (const Error error = walk.walker_->rootError(); error != Error::None) {
            traceSkippedDirectory(walk.base_, error);
            if (isUnreadable(error)) walk.unread_.add(walk.base_, error);
        }
        walk.arena_ = &arena;
        return walk;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

Result<std::optional<WalkFile>> nextWalkFile(RootWalk& walk) {
    try {
        std::string& path = walk.path_;
        for (;;) {
            Result<std::optional<DirWalker::Entry>> stepped = walk.walker_->step();
            if (!stepped) {
                if (isDescriptorShortage(stepped.error())) return fail(stepped.error());
                appendWalkPath(path, walk.base_, walk.walker_->failedPath());
                traceSkippedDirectory(path, stepped.error());
                if (isUnreadable(stepped.error())) walk.unread_.add(path, stepped.error());
                continue;
            }
            if (!*stepped) return std::optional<WalkFile>{};
            const DirWalker::Entry& entry = **stepped;
            if (entry.kind != EntryKind::File && entry.kind != EntryKind::Directory) continue;
            appendWalkPath(path, walk.base_, entry.path);
            // The scopes of the directories the walker has left go with them.
            walk.scopes_.resize(entry.depth);
            const SetScope& scope = walk.scopes_.back();

            const bool isDir = entry.kind == EntryKind::Directory;
            const EntryFate fate = judgeWalkEntry(entry.name, isDir, walk.ignore_set_.options.show_hidden, [&] {
                return matchInSetScope(walk.ignore_set_, scope, path, isDir, entry.name);
            });
            if (fate == EntryFate::Keep) {
                // The path is copied because path_ is overwritten by the next call.
                return std::optional<WalkFile>{WalkFile{walk.arena_->copy(path), entry.name, entry.dir}};
            }
            if (fate == EntryFate::Refused) return fail(skipListError());
            if (fate == EntryFate::SkippedName && isDefaultSkipDir(entry.name)) walk.builtin_skips_.add(entry.name);
            if (fate != EntryFate::Enter) continue;
            // No link is followed below the root. An entry that is no longer
            // a directory (swapped for a link or a file since the listing) is
            // passed over like any entry of another kind; one that cannot be
            // opened is passed over with a note.
            Result<int> fd = openDirectoryAt(entry.dir, entry.name.data(), false);
            // Releasing spares the innermost level, so entry.dir is still open for the second try.
            if (!fd && isDescriptorShortage(fd.error()) && walk.walker_->release()) {
                fd = openDirectoryAt(entry.dir, entry.name.data(), false);
            }
            if (!fd) {
                // Passing over a directory for want of descriptors would
                // hand out part of the tree as the whole.
                if (isDescriptorShortage(fd.error())) return fail(fd.error());
                if (fd.error() != Error::NotDir && fd.error() != Error::SymLinkLoop) {
                    traceSkippedDirectory(path, fd.error());
                }
                if (isUnreadable(fd.error())) walk.unread_.add(path, fd.error());
                continue;
            }
            UniqueFd dir(*fd);
            const auto release = [&] { return walk.walker_->release(); };
            if (Error error = makeRoomForOne(dir.get(), release); error != Error::None) return fail(error);
            if (Error error = loadDirIgnoresAt(walk.ignore_set_, dir.get(), path); error != Error::None) {
                return fail(error);
            }
            // Ends the walk, since ignore rules left unread for want of descriptors could let
            // ignored files through.
            if (Error error = takeDescriptorShortage(); error != Error::None) return fail(error);
            // The new scope is built from `scope` before push_back can reallocate the vector;
            // `scope` must not be used afterwards. enter() adds its frame even when listing fails,
            // which keeps both stacks the same height.
            walk.scopes_.push_back(enterSetScope(walk.ignore_set_, scope, path));
            if (Error error = walk.walker_->enter(std::move(dir)); error != Error::None) {
                traceSkippedDirectory(path, error);
                if (isUnreadable(error)) walk.unread_.add(path, error);
            }
        }
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
