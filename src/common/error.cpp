/*
 * Maps error codes to names and back through one constant table, which both lookups scan from the
 * start. Code and name of an entry come from the same token, so the two directions cannot
 * disagree.
 */
#include "common/error.h"

#include <array>
#include <utility>

namespace prask {
namespace {

struct NamedError {
    Error code;
    std::string_view name;
};

// #name keeps the bare spelling: PRASK_ERROR(IsDir) becomes NamedError{Error::IsDir, "IsDir"}.
#define PRASK_ERROR(name) NamedError{Error::name, #name}
// The length is deduced from the entries, so a new code needs just one more line here; without it
// errorName answers "Unexpected" and errorFromName does not find the name.
constexpr std::array kErrorNames{
    PRASK_ERROR(None),
    PRASK_ERROR(Unexpected),
    PRASK_ERROR(FileNotFound),
    PRASK_ERROR(Unsupported),
    PRASK_ERROR(AccessDenied),
    PRASK_ERROR(PermissionDenied),
    PRASK_ERROR(NotDir),
    PRASK_ERROR(IsDir),
    PRASK_ERROR(SymLinkLoop),
    PRASK_ERROR(NameTooLong),
    PRASK_ERROR(NoSpaceLeft),
    PRASK_ERROR(BrokenPipe),
    PRASK_ERROR(TimedOut),
    PRASK_ERROR(ConnClosed),
    PRASK_ERROR(UnexpectedFrame),
    PRASK_ERROR(StreamTooLong),
    PRASK_ERROR(VersionMismatch),
    PRASK_ERROR(SystemResources),
    PRASK_ERROR(ProcessFdQuotaExceeded),
    PRASK_ERROR(SystemFdQuotaExceeded),
    PRASK_ERROR(InvalidSyscall),
    PRASK_ERROR(LockedMemoryLimitExceeded),
    PRASK_ERROR(MappingAlreadyExists),
    PRASK_ERROR(MemoryMappingNotSupported),
    PRASK_ERROR(MadviseUnavailable),
    PRASK_ERROR(WouldExceedMaximumResidentSetSize),
    PRASK_ERROR(OutOfMemory),
    PRASK_ERROR(InputOutput),
    PRASK_ERROR(NotOpenForWriting),
    PRASK_ERROR(BadPattern),
    PRASK_ERROR(TooManyPatterns),
    PRASK_ERROR(TooManyLiterals),
    PRASK_ERROR(LiteralBytesExceeded),
    PRASK_ERROR(BoundUnsupported),
    PRASK_ERROR(PowersetCapHit),
    PRASK_ERROR(Oversized),
    PRASK_ERROR(TooLarge),
    PRASK_ERROR(Malformed),
    PRASK_ERROR(Truncated),
    PRASK_ERROR(NonCanonical),
    PRASK_ERROR(GenerationMismatch),
    PRASK_ERROR(UnknownKey),
    PRASK_ERROR(DuplicateKey),
    PRASK_ERROR(ExpectedEquals),
    PRASK_ERROR(ExpectedValue),
    PRASK_ERROR(UnterminatedString),
    PRASK_ERROR(BadEscape),
    PRASK_ERROR(TooManyEntries),
    PRASK_ERROR(EmptyValue),
    PRASK_ERROR(Corrupt),
    PRASK_ERROR(Exhausted),
    PRASK_ERROR(BudgetExceeded),
    PRASK_ERROR(Bail),
    PRASK_ERROR(NeedleTooShort),
};
#undef PRASK_ERROR

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view errorName(Error error) {
    for (const auto& entry : kErrorNames) {
        if (entry.code == error) return entry.name;
    }
    return "Unexpected";
}

std::expected<Error, Error> errorFromName(std::string_view name) {
    for (const auto& entry : kErrorNames) {
        // Names match byte for byte: "isdir" finds nothing.
        if (entry.name == name) return entry.code;
    }
    // The name "Unsupported" gives this code as the value, an unknown name gives it as the error,
    // so callers must test which of the two they hold.
    return std::unexpected(Error::Unsupported);
}

}  // namespace prask
