/*
 * Turns the command line into an Options, builds the text of --help and reads key script files.
 * parseOptions looks each argument up in optionTable, has the row's apply store the value and then
 * puts the row in options.given. The checks of hosts and video run after the last argument, so
 * that they see the whole line whatever its order. optionForeignTo goes through the same list
 * again for a host its caller names. The help is made from the same table, so a row added there is
 * both parsed and listed.
 */
#include "platform/options/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/options/option_table.h"
#include "platform/video/video_recorder.h"

namespace skyloom {

namespace {

// Columns are counted in bytes, so the texts line up only as far as one byte takes one column.
constexpr size_t helpColumn = 22;
constexpr size_t helpWidth = 79;

// The words of text from column `at` of the line under way, wrapped to the
// help's width with the lines after it starting at `column`.
void appendWords(std::string& out, std::string_view text, size_t at, size_t column) {
    // True until the line under way holds a word of this text. It keeps a space from going before
    // the first word, and lets a word wider than the line stand where it is instead of wrapping
    // again and leaving a blank line.
    bool lineEmpty = true;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        // The 1 is the space before the word. From column 70 a word of 8 ends at 79 and stays; a
        // word of 9 would reach 80 and goes to the next line.
        if (!lineEmpty && at + 1 + word.size() > helpWidth) {
            out += '\n';
            out.append(column, ' ');
            at = column;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
        lineEmpty = false;
    }
    out += '\n';
}

// The hosts go in front only in the options group, and only when hostsNamed returns a text, which
// it doesn't for a row that is for every host.
std::string helpOf(const OptionRow& row) {
    const std::string hosts = hostsNamed(row.hosts);
    if (hosts.empty() || row.group != OptionGroup::options) return std::string(row.help);
    return hosts + ": " + std::string(row.help);
}

void appendGroup(std::string& out, OptionGroup group) {
    for (const OptionRow& row : optionTable()) {
        if (row.group != group) continue;
        std::string left = "  " + std::string(row.name);
        if (!row.alias.empty()) left += ", " + std::string(row.alias);
        if (!row.argument.empty()) left += " " + std::string(row.argument);
        // At least one space parts the left side from the text. A left side of 14 characters is
        // padded to column 22; one of 30 becomes 31, and its text starts there while the wrapped
        // lines still return to column 22.
        left.resize(std::max(left.size() + 1, helpColumn), ' ');
        out += left;
        appendWords(out, helpOf(row), left.size(), helpColumn);
        // The diagnostics are listed right below the option that takes them, their wrapped lines
        // two columns further in so that each name stands out.
        if (row.name != "--diagnostics") continue;
        for (const DiagnosticRow& item : diagnosticTable()) {
            out.append(helpColumn, ' ');
            appendWords(out, std::string(item.name) + ": " + std::string(item.help), helpColumn,
                        helpColumn + 2);
        }
    }
}

// Wrapped by hand: it is appended as it stands, without appendWords, so an edit has to keep the
// lines within the help's width itself.
constexpr std::string_view usageTail =
    "\n"
    "Key scripts: whitespace-separated tokens. @N puts the keys after it into\n"
    "the keyboard queue at the start of frame N; keys before the first @N are\n"
    "typed before the start. A key is one character or one of <esc> <enter>\n"
    "<space> <tab> <backspace> <up> <down> <left> <right> <f1>..<f10> <lt> <at>\n"
    "<byte:N> <scan:N>.\n"
    "\n"
    "Keys in flight: arrows turn, F/B/S speed, C stops turning, V levels and\n"
    "stops, keypad 4 6 8 2 + - drift the viewer, 5 stops it, A follows the\n"
    "craft, Q or Esc quits.\n"
    "\n"
    "The top-row digits 4 6 8 2 5 drift the viewer as the keypad's do, for\n"
    "keyboards without a keypad.\n"
    "\n"
    "Window keys: Alt+Enter full screen on or off; F12 or PrintScreen saves\n"
    "skyloom-NNNN.png (the exact screen) and skyloom-NNNN-4x3.png (as shown,\n"
    "1280 x 960) in the pictures folder's Skyloom; Shift+F12 or Shift+PrintScreen\n"
    "starts and stops a video, skyloom-NNNN.mp4, in the videos folder's; Pause\n"
    "pauses until the next key, which goes nowhere (in the terminal F12 pauses,\n"
    "as terminals send no Pause key).\n"
    "\n"
    "Gamepad (window): held controls repeat as held keys do.\n"
    "  d-pad, left stick    arrows            A, B      F, B\n"
    "  right stick          keypad 4 6 8 2    X, Y      S, C\n"
    "  right stick click    keypad 5          LB, RB    V, A\n"
    "  LT, RT               - +               Start     Enter\n"
    "  Start held 1 second, or Back with Start: Esc (quit)\n";

// The result points into the table. options.given keeps such pointers and parseOptions compares
// them, so the table must stay in one place for the whole run. An empty alias is skipped, or an
// empty argument would match the first row without one.
const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : optionTable()) {
        if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
    }
    return nullptr;
}

uint8_t hostBit(HostChoice host) {
    switch (host) {
        case HostChoice::window:
            return forWindow;
        case HostChoice::terminal:
            return forTerminal;
        case HostChoice::headless:
            return forHeadless;
        case HostChoice::automatic:
            break;
    }
    // An automatic host that is still undecided counts as the plain one here.
    return forPlain;
}

// An option for one host alone asks for that host, and any other host
// chosen would leave it unused.
bool checkHosts(Options& options, std::string& error) {
    for (const OptionRow* row : options.given) {
        // The comparison is with the whole set, not one bit: an option for the window and another
        // host has more bits set and asks for nothing.
        if (row->group != OptionGroup::options || row->hosts != forWindow) continue;
        // From here on the choice is the window, so further window options pass and the message
        // below has only the headless host and the terminal to tell apart.
        if (options.host == HostChoice::automatic) options.host = HostChoice::window;
        if (options.host == HostChoice::window) continue;
        error = std::string(row->name) + " is for the window, not the " +
                (options.host == HostChoice::headless ? "headless host" : "terminal");
        return false;
    }
    return true;
}

bool checkVideoOptions(Options& options, std::string& error) {
    VideoRequest& video = options.video;
    if (video.path.empty()) {
        // Width 0 means that no size was given, so any other width without a path is a size
        // without its video.
        if (video.width != 0) {
            error = "--video-size needs --video";
            return false;
        }
        return true;
    }
    // Asked only when a video is wanted, so that a run without one doesn't depend on the answer.
    if (!videoAvailable(error)) return false;
    // Frame k of a video is shown at k / rate seconds: a retrace that never
    // waits has no time to give it.
    if (options.refreshHz == 0) {
        error = "--video needs a retrace rate: --refresh 0 never waits for one";
        return false;
    }
    // The default depends on the format, so it is filled in only now that every option has been
    // read.
    if (video.width == 0) defaultVideoSize(video.format, video.width, video.height);
    return true;
}

}  // namespace

// Built on the first call and kept, so the reference stays valid and later calls cost nothing.
const std::string& usageText() {
    static const std::string text = [] {
        std::string out =
            "Usage: skyloom [options]\n"
            "Flies a wireframe craft on an emulated 640 x 350 EGA screen.\n"
            "\n"
            "Hosts (default: a window if a display can be opened, else the terminal):\n";
        appendGroup(out, OptionGroup::hosts);
        out += "\nOptions:\n";
        appendGroup(out, OptionGroup::options);
        appendGroup(out, OptionGroup::program);
        out += usageTail;
        return out;
    }();
    return text;
}

bool readKeyFile(const std::string& path, std::string& text, std::string& error) {
    static constexpr const char* tooLarge = "is larger than the 64 MiB a key script may hold";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read key script " + path + ": " + std::strerror(errno);
        return false;
    }
    // The open descriptor is examined, not the path, so the answer is about the very file that is
    // read below.
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        // The message is made before close, which may change errno.
        error = "cannot read key script " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    const char* refusal = nullptr;
    // Opening a directory for reading succeeds, so it has to be refused by its type. Devices are
    // refused as well, since one such as /dev/zero never ends.
    if (S_ISDIR(status.st_mode)) {
        refusal = "is a directory";
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        refusal = "is a device, not a file";
    } else if (S_ISREG(status.st_mode) &&
               static_cast<uint64_t>(status.st_size) > keyScriptLimitBytes) {
        refusal = tooLarge;
    }
    if (refusal != nullptr) {
        close(fd);
        error = "cannot read key script " + path + ": it " + refusal;
        return false;
    }
    // A pipe has no size to check beforehand: it is read up to the limit.
    // A file's size and one byte more, so that reaching its end needs no room
    // beyond it.
    text.resize(S_ISREG(status.st_mode) ? static_cast<size_t>(status.st_size) + 1 : 0);
    size_t done = 0;
    for (;;) {
        // A full buffer doesn't mean the end, so it grows, from 0 to 65536 and then by doubling.
        // At exactly 64 MiB it grows once more: only another read can tell a script of just that
        // size, which is accepted, from a longer one.
        if (done == text.size()) {
            if (done > keyScriptLimitBytes) break;
            text.resize(done + (done < 65536 ? 65536 : done));
        }
        const ssize_t got = read(fd, text.data() + done, text.size() - done);
        // A signal interrupted the read before it got anything, so it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read key script " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    // Catches what the size check could not: a pipe that holds too much, or a file that has grown
    // since.
    if (done > keyScriptLimitBytes) {
        error = "cannot read key script " + path + ": it " + tooLarge;
        return false;
    }
    // Cuts off the part of the buffer that no read has filled.
    text.resize(done);
    return true;
}

bool parseKeyScriptOption(Options& options, const std::string& script, std::string& error) {
    std::string problem;
    if (parseKeyScript(script, options.keys, problem)) return true;
    error = "bad key script: " + problem;
    return false;
}

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        const OptionRow* row = findOption(name);
        if (row == nullptr) {
            error = "unknown option '" + std::string(name) + "' (try --help)";
            return false;
        }
        // The next argument is taken as the value whatever it looks like: a path option followed
        // by --help gets "--help" as its path.
        std::string_view value;
        if (!row->argument.empty()) {
            if (i + 1 >= argc) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        // Rows are compared, not spellings, so an option and its alias count as the same one.
        if (row->once &&
            std::find(options.given.begin(), options.given.end(), row) != options.given.end()) {
            error = std::string(name) + " is given twice: a run writes one " +
                    std::string(name.substr(2));
            return false;
        }
        // The row is noted only after its value was accepted. On failure the options keep whatever
        // was applied before, so the caller shouldn't run with them.
        if (!row->apply(options, value, error)) return false;
        options.given.push_back(row);
    }
    // The host check comes first and may turn an automatic host into the window; the video check
    // runs only if it passes.
    return checkHosts(options, error) && checkVideoOptions(options, error);
}

// When two of these clash, checkOutputs names the one that comes earlier in this order first.
std::vector<NamedOutput> namedOutputs(const Options& options) {
    std::vector<NamedOutput> outputs;
    if (!options.tracePath.empty()) outputs.push_back({"--trace", options.tracePath});
    if (!options.recordPath.empty()) outputs.push_back({"--record", options.recordPath});
    for (const ScreenshotRequest& request : options.screenshots)
        outputs.push_back({"--screenshot", request.path});
    if (!options.video.path.empty()) outputs.push_back({"--video", options.video.path});
    return outputs;
}

std::string_view optionForeignTo(const Options& options, HostChoice host) {
    // The returned view needs text that outlives the call. The next call that finds a foreign
    // diagnostic overwrites it, so an answer has to be used or copied before that.
    static std::string named;
    const uint8_t bit = hostBit(host);
    for (const OptionRow* row : options.given) {
        // A row for window and terminal has the bits 1 + 2 = 3; for the headless bit 4 the result
        // is 0, so it is foreign there.
        if (row->group == OptionGroup::options && (row->hosts & bit) == 0) return row->name;
    }
    for (const DiagnosticRow* row : options.diagnosticsGiven) {
        if ((row->hosts & bit) != 0) continue;
        named = "--diagnostics " + std::string(row->name);
        return named;
    }
    return {};
}

}  // namespace skyloom
