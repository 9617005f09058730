// The ASCII search aids of a caseless pattern, read from the required literal
// of its case-sensitive build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prask {

struct CaselessAids {
    std::string needle;                 // lower case; empty: none
    std::vector<std::string> variants;  // every case form of one window; empty: none
};

// From the case-sensitive required literal of a caseless pattern: its longest
// ASCII run of at least 2 bytes (with unicode, free of 'K', 'S', 'k', 's',
// whose case folds leave ASCII), lowered; and every upper/lower form of the
// window of min(length, 4) bytes with the fewest letters.
CaselessAids deriveCaselessAids(std::string_view required_literal, bool unicode);

}  // namespace prask
