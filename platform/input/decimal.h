#pragma once
#include <cstdint>
#include <string_view>

namespace skyloom {

// A count written in decimal digits only, from low to high inclusive.
inline bool parseDecimal(std::string_view digits, uint32_t low, uint32_t high, uint32_t& value) {
    if (digits.empty() || digits.size() > 9) return false;
    uint32_t result = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint32_t>(c - '0');
    }
    if (result < low || result > high) return false;
    value = result;
    return true;
}

}  // namespace skyloom
