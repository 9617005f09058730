// Reading one file's body for the corpus, under the corpus's rules: only
// regular files, shorter than 4 MiB, not empty, and with no NUL byte in their
// first 8192 bytes (the test that tells text from binary).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/arena.h"

namespace prask {

inline constexpr size_t kMaxDocumentSize = 4 * 1024 * 1024;  // this size and above is not loaded
inline constexpr size_t kBinaryProbeSize = 8192;

// Reads the file `name` of the directory `dirfd` into `arena`. nullopt when the
// file is skipped: it cannot be opened, queried or read, is no regular file
// (a symbolic link is never followed, a FIFO never waited on), is too large,
// empty or binary (one that could not be opened for want of descriptors is
// recorded as noteDescriptorShortage says). A body may be shorter than the size the file reported if it
// shrank meanwhile. Only running out of memory is an error: std::bad_alloc.
// `probe` is scratch space for the binary test.
std::optional<std::string_view> readDocumentBody(int dirfd, const char* name, Arena& arena,
                                                 char (&probe)[kBinaryProbeSize]);

// Where readDocumentInPlace put a body: `in_place` bytes at the place given,
// or, for a file whose size is no longer the one listed, `moved` into the
// arena. Both empty: the file is skipped.
struct PlacedBody {
    size_t in_place = 0;
    std::string_view moved;
};

// readDocumentBody for a file listed with `size` bytes (below 4 MiB; 0 when
// the system reported none), with room for them at `place`: the body is read
// straight there when the file still has that size, and into `arena` as
// readDocumentBody would read it when not (or when the size is 0). The same
// files are skipped. Throws std::bad_alloc (only for a moved body).
PlacedBody readDocumentInPlace(int dirfd, const char* name, size_t size, char* place, Arena& arena,
                               char (&probe)[kBinaryProbeSize]);

// readDocumentBody into `buffer`, which grows to the largest body it held
// and is reused from file to file, so that reading faults in no fresh pages
// once it has grown. The body is valid until the next read into `buffer`.
// A file still `listed` bytes long (the size its listing reported; 0: none)
// is read with no size query. Throws std::bad_alloc.
std::optional<std::string_view> readDocumentInto(int dirfd, const char* name, size_t listed, std::pmr::string& buffer);

// A file read before with `length` bytes (not 0), read again into `buffer` as
// readDocumentInto does, with no query and mostly one read: the caller holds
// its length and compares the bytes. None when it cannot be opened or no
// longer has that length (a name swapped for anything but a regular file
// reads as a different length).
std::optional<std::string_view> rereadDocumentInto(int dirfd, const char* name, size_t length, std::pmr::string& buffer);

}  // namespace prask
