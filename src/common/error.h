// The program-wide error codes and their names.
//
// Every fallible operation returns its result beside one of these codes
// (std::expected<T, Error>, or a bare Error where there is no value).
// Codes travel up unchanged; only the top of a verb, the front end or an
// exported function turns them into a message, an exit status or a return code.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace prask {

// The numbers are part of the contract only where they are spelled out below
// with a comment; the others are stable within one build.
enum class Error : uint16_t {
    None = 0,
    Unexpected = 1,
    FileNotFound = 2,
    Unsupported = 3,  // fixed
    AccessDenied = 4,
    PermissionDenied = 5,
    NotDir = 6,
    IsDir = 7,
    SymLinkLoop = 8,
    NameTooLong = 9,
    NoSpaceLeft = 10,
    BrokenPipe = 11,
    TimedOut = 12,
    ConnClosed = 13,
    UnexpectedFrame = 14,
    StreamTooLong = 15,
    VersionMismatch = 16,
    SystemResources = 17,
    ProcessFdQuotaExceeded = 18,
    SystemFdQuotaExceeded = 19,
    InvalidSyscall = 20,
    LockedMemoryLimitExceeded = 21,
    MappingAlreadyExists = 22,
    MemoryMappingNotSupported = 23,
    MadviseUnavailable = 24,
    WouldExceedMaximumResidentSetSize = 25,
    OutOfMemory = 26,  // fixed
    InputOutput = 27,
    NotOpenForWriting = 28,  // standard output was closed when the process started
    BadPattern = 128,  // fixed: every syntax error of the own regex parser
    TooManyPatterns = 129,
    TooManyLiterals = 130,
    LiteralBytesExceeded = 131,
    BoundUnsupported = 132,
    PowersetCapHit = 133,
    Oversized = 134,  // fixed
    TooLarge = 135,   // fixed
    Malformed = 136,  // fixed
    Truncated = 137,
    NonCanonical = 138,
    GenerationMismatch = 139,
    UnknownKey = 140,          // fixed: charter grammar
    DuplicateKey = 141,        // fixed
    ExpectedEquals = 142,      // fixed
    ExpectedValue = 143,       // fixed
    UnterminatedString = 144,  // fixed
    BadEscape = 145,           // fixed
    TooManyEntries = 146,      // fixed
    EmptyValue = 147,          // fixed
    Corrupt = 148,             // fixed
    Exhausted = 149,
    BudgetExceeded = 150,
    Bail = 151,  // a pattern rewrite that cannot be done; never leaves the pattern compiler
    NeedleTooShort = 155,  // fixed
};

// The UpperCamelCase name of a code ("OutOfMemory"); "None" for 0.
// A number that names no code gives "Unexpected".
std::string_view errorName(Error error);

// The code of a name, for tools and tests that take names as input.
std::expected<Error, Error> errorFromName(std::string_view name);

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected(error); }

}  // namespace prask
