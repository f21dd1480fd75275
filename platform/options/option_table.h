#pragma once
// Every option of the command line once: its name, its argument, the hosts
// that take it and its texts. The parser, --help and the manual's OPTIONS
// section all read this table.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/options/options.h"

namespace skyloom {

// The hosts an option means something to, as a set of bits.
enum HostBits : uint8_t {
    forWindow = 1,
    forTerminal = 2,
    forHeadless = 4,
    forPlain = 8,
    forEveryHost = forWindow | forTerminal | forHeadless | forPlain,
};

enum class OptionGroup : uint8_t { hosts, options, program };

struct OptionRow {
    std::string_view name;      // "--refresh"
    std::string_view alias;     // "-h", or empty
    std::string_view argument;  // "HZ", or empty for a switch
    OptionGroup group;
    uint8_t hosts;  // HostBits
    // --help's text, lines joined by '\n'; the hosts it is for go in front
    // when they are not all of them.
    std::string_view help;
    // The manual's text when it says more than --help does; plain text, the
    // manual's markup is made from it.
    std::string_view manual;
    // Applies the option and its value (empty for a switch); false with a
    // message.
    bool (*apply)(Options& options, std::string_view value, std::string& error);
    // It names the run's one file of its kind, and may be given once.
    bool once = false;
};

std::span<const OptionRow> optionTable();

// The switches of --diagnostics, each for the hosts it measures.
struct DiagnosticRow {
    std::string_view name;
    uint8_t hosts;
    std::string_view help;
    void (*apply)(Options& options);
};

std::span<const DiagnosticRow> diagnosticTable();

// The hosts' names as the help and the manual say them in front of a text:
// "window", "headless and window"; empty for every host.
std::string hostsNamed(uint8_t hosts);

// The manual's OPTIONS section in its own markup (man(7)), from the table.
std::string manualOptions();

}  // namespace skyloom
