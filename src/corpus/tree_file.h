// Reading the small files the ignore engine finds in the scanned tree, inside
// operations that turn std::bad_alloc into OutOfMemory at their boundary.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

// The file's text; nullopt when it cannot be read, is not a regular file or
// reaches `limit` bytes (such files are passed over silently). Throws
// std::bad_alloc when memory runs out.
std::optional<std::string> readTreeFile(std::string_view path, size_t limit);

// The same for the entry `name` of the walked directory `dirfd`; a symbolic
// link is not followed (it reads as absent).
std::optional<std::string> readTreeFileAt(int dirfd, const char* name, size_t limit);

// The string of a result whose only error is OutOfMemory (joinPath,
// joinChildPath, expandTilde); throws std::bad_alloc on that error.
std::string stringOrThrow(Result<std::string> result);

// Throws std::bad_alloc for OutOfMemory, the only error of the ignore
// engine's loading operations.
void throwIfOutOfMemory(Error error);

// Whether an error says the process or the system ran out of file
// descriptors: a file that cannot be opened for that reason is not absent.
bool isDescriptorShortage(Error error);

// A tree file (or a document) that could not be opened for want of
// descriptors reads as absent to its caller, but the shortage is recorded on
// the calling thread: a walk takes it after loading a directory's rules or
// reading a body, and ends rather than judge the tree with rules or files
// missing. Returns the recorded error (None when there was none) and clears
// it.
Error takeDescriptorShortage();
void noteDescriptorShortage(Error error);

// Makes sure one more descriptor can be opened (a directory's ignore files
// are read one at a time), calling `release` once to give back a walk's own
// descriptors when the process is short of them; `fd` is any open
// descriptor, to duplicate. The shortage when that does not help; None for
// any other failure, which the open that follows reports.
Error makeRoomForOne(int fd, const std::function<bool()>& release);

}  // namespace prask
