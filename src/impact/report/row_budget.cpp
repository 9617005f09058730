/*
 * Charges rows against a token cap, first come, first served.
 */
#include "impact/report/report_writers.h"

namespace prask {

bool RowBudget::admit(std::string_view path, std::string_view text) {
    if (!budget_) return true;
    const uint64_t cost = (path.size() + text.size()) / 4 + 4;
    // Compares by subtraction because running_ + cost could overflow; the first test keeps
    // *budget_ - cost from wrapping below zero. A refused row is not charged.
    if (cost > *budget_ || running_ > *budget_ - cost) {
        ++omitted_;
        return false;
    }
    running_ += cost;
    return true;
}

}  // namespace prask
