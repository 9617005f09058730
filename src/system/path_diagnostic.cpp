#include "system/path_diagnostic.h"

#include <new>
#include <string>

#include "common/quoted_text.h"
#include "system/diagnostics.h"

namespace prask {

void emitPathDiagnostic(std::string_view path, std::string_view text) {
    try {
        std::string shown;
        emitDiagnostic({"prask: ", terminalSafePath(shown, path), ": ", text, "\n"});
    } catch (const std::bad_alloc&) {
        // Only the in-memory channel allocates; its line is dropped.
    }
}

}  // namespace prask
