/*
 * Sorts store errors into three return codes for abiOpen; the default branch also takes any Error
 * value added later, so it yields kAbiOpenFailed until it gets its own case.
 */
#include "libface/abi/abi_codes.h"

namespace prask::libface {

int openResultCode(Error error) {
    switch (error) {
        case Error::Unsupported:
        case Error::BadPattern:
        case Error::BoundUnsupported:
        case Error::TooManyPatterns:
        case Error::PowersetCapHit:
        case Error::NeedleTooShort:
            return kAbiInvalid;
        case Error::OutOfMemory:
        case Error::TimedOut:
        case Error::Exhausted:
        case Error::BudgetExceeded:
            return kAbiError;
        default:
            return kAbiOpenFailed;
    }
}

}  // namespace prask::libface
