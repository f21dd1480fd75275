/*
 * Holds the command line's options as a table and writes the manual's option section from it. Each
 * row joins an option's names, texts and hosts to a function that checks the value and stores it
 * in Options, or fills error and returns false. The switches of --diagnostics have a table of
 * their own, which parseDiagnostics searches and applies. manualOptions walks both tables, so a
 * new row in one of its groups reaches the manual without more code.
 */
#include "platform/options/option_table.h"

#include "platform/input/decimal.h"

namespace skyloom {

namespace {

// The limit that --scale checks. The option's help and its error message spell out the 8
// themselves, so they must change with it.
constexpr uint32_t maxWindowScale = 8;

std::string quoted(std::string_view value) {
    return "'" + std::string(value) + "'";
}

// Returns true so that a row's function can end with this call: choosing a host cannot fail.
bool setHost(Options& options, HostChoice host) {
    options.host = host;
    return true;
}

// Splits at the first colon, so the path may hold more of them: 12:a:b.png is frame 12 and the
// path a:b.png. On false the request may be partly filled and is not to be used.
bool parseScreenshot(std::string_view value, ScreenshotRequest& request) {
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos || colon + 1 == value.size()) return false;
    const std::string_view when = value.substr(0, colon);
    request.path = std::string(value.substr(colon + 1));
    // Tested before the number, as "end" is no decimal. The request's frame is left untouched in
    // this case.
    if (when == "end") {
        request.when = ScreenshotRequest::When::end;
        return true;
    }
    // Frame 0 is accepted here and becomes the start prompt below, so When::frame goes only with
    // frames from 1.
    if (!parseDecimal(when, 0, 100000000, request.frame)) return false;
    request.when =
        request.frame == 0 ? ScreenshotRequest::When::startPrompt : ScreenshotRequest::When::frame;
    return true;
}

// Switches are applied as they are read: when a later one is unknown, the earlier ones are already
// set in options, so false must end the run. An empty list sets nothing and succeeds.
bool parseDiagnostics(std::string_view list, Options& options, std::string& error) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        // The test for npos is needed: npos + 1 wraps to 0, and the loop would take the same item
        // for ever. A comma at the very end is accepted, since nothing is left after it, but an
        // empty item before another comma is refused as ''.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const DiagnosticRow* found = nullptr;
        // The table is reached through its function because the array is defined further down. Its
        // names all differ, so at most one row matches although the loop runs to the end.
        for (const DiagnosticRow& row : diagnosticTable()) {
            if (row.name == item) found = &row;
        }
        if (found == nullptr) {
            error = "--diagnostics takes ";
            const auto table = diagnosticTable();
            for (size_t i = 0; i < table.size(); ++i) {
                // Puts " or " before the last name and a comma before the others, as in "a, b or
                // c".
                if (i > 0) error += i + 1 == table.size() ? " or " : ", ";
                error += table[i].name;
            }
            error += ", not " + quoted(item);
            return false;
        }
        found->apply(options);
        // Keeps a pointer to the row, which stays good for the whole run because the table is
        // static.
        options.diagnosticsGiven.push_back(found);
    }
    return true;
}

// Within a group the manual lists rows in this order. An empty argument name marks an option
// without a value, and an empty manual text makes the manual use the help text. A function that
// returns false must have set error, which main prints.
constexpr OptionRow optionSpecs[] = {
    {"--window", "", "", OptionGroup::hosts, forWindow, "show the PC screen in a window", "",
     [](Options& o, std::string_view, std::string&) { return setHost(o, HostChoice::window); }},
    {"--terminal", "", "", OptionGroup::hosts, forTerminal, "show it in this text terminal", "",
     [](Options& o, std::string_view, std::string&) { return setHost(o, HostChoice::terminal); }},
    {"--headless", "", "", OptionGroup::hosts, forHeadless,
     "no screen: a deterministic run for tests and recordings", "",
     [](Options& o, std::string_view, std::string&) { return setHost(o, HostChoice::headless); }},

    {"--refresh", "", "HZ", OptionGroup::options, forEveryHost,
     "vertical retrace rate (default 70; 60 as on an EGA monitor; 0: never wait)",
     "Vertical retrace rate, default 70 (60 as on an EGA monitor; 0: never wait).",
     [](Options& o, std::string_view value, std::string& error) {
         if (parseDecimal(value, 0, 1000, o.refreshHz)) return true;
         error = "--refresh takes a rate in Hz from 0 to 1000, not " + quoted(value);
         return false;
     }},
    {"--keys", "", "SCRIPT", OptionGroup::options, forEveryHost,
     "type the keys of a key script (see below)",
     "Type the keys of a key script (see KEY SCRIPTS).",
     [](Options& o, std::string_view value, std::string& error) {
         return parseKeyScriptOption(o, std::string(value), error);
     }},
    {"--keys-file", "", "FILE", OptionGroup::options, forEveryHost,
     "read the key script from a file (at most 64 MiB)", "",
     [](Options& o, std::string_view value, std::string& error) {
         o.keysPath = value;
         std::string script;
         // The script is parsed only if the file could be read, so error keeps the reason of the
         // step that failed. Both key options end in parseKeyScriptOption and follow the same
         // rules.
         return readKeyFile(o.keysPath, script, error) && parseKeyScriptOption(o, script, error);
     }},
    {"--record", "", "FILE", OptionGroup::options, forEveryHost,
     "write every key the program gets as a key script",
     "Write every key the program gets, typed or repeated, as a key script that replays the "
     "same flight.",
     [](Options& o, std::string_view value, std::string&) {
         // Only the name is stored; no file is opened while the options are being read.
         o.recordPath = value;
         return true;
     },
     true},
    {"--frames", "", "N", OptionGroup::options, forEveryHost,
     "stop after frame N (headless: at most 100000 by default)", "",
     [](Options& o, std::string_view value, std::string& error) {
         // The upper limit is the one for @N in a key script and for --screenshot, so any frame
         // that those can name can also be the last.
         if (parseDecimal(value, 1, 100000000, o.frames)) return true;
         error = "--frames takes a frame count from 1, not " + quoted(value);
         return false;
     }},
    {"--trace", "", "FILE", OptionGroup::options, forEveryHost,
     "one JSON line of flight state per frame", "",
     [](Options& o, std::string_view value, std::string&) {
         o.tracePath = value;
         return true;
     },
     true},
    {"--screenshot", "", "N:FILE", OptionGroup::options, forEveryHost,
     "PNG of the image drawn in frame N; 0:FILE the start prompt, end:FILE the last screen",
     "A PNG of the image drawn in frame N; 0:FILE is the start prompt, end:FILE the last "
     "screen.",
     [](Options& o, std::string_view value, std::string& error) {
         // Filled apart from the options, so that a refused value adds no half-made request to the
         // list.
         ScreenshotRequest request;
         if (!parseScreenshot(value, request)) {
             error = "--screenshot takes N:FILE, 0:FILE or end:FILE, not " + quoted(value);
             return false;
         }
         // Added to the list rather than replacing what is there, so one run can hold several
         // requests.
         o.screenshots.push_back(request);
         return true;
     }},
    {"--video", "", "FILE", OptionGroup::options, forEveryHost,
     "record every retrace from the title to the farewell: .mp4 (H.264), .webm (VP9), .mkv "
     "(FFV1, lossless) or .gif (at most 50 frames a second)",
     "Record every retrace, from the title and the start prompt through the flight to the "
     "farewell, as a video; the extension chooses the format: .mp4 (H.264), .webm (VP9), .mkv "
     "(FFV1, lossless) or .gif (exact colours, at most 50 frames a second). Frame k is shown "
     "at k / HZ seconds. A recording cut off, even by SIGKILL, plays up to its last second. The "
     "farewell, and a start prompt that had its key at once (headless, or a scripted start "
     "key), are held for 2 seconds each. Needs a build with FFmpeg's libraries, and a retrace "
     "rate.",
     [](Options& o, std::string_view value, std::string& error) {
         o.video.path = value;
         // The format comes from the path's ending alone, and a path without a known one is
         // refused before any recording starts.
         if (videoFormatForPath(value, o.video.format)) return true;
         error = "--video takes a file ending in .mp4, .webm, .mkv or .gif, not " + quoted(value);
         return false;
     },
     true},
    {"--video-size", "", "WxH", OptionGroup::options, forEveryHost,
     "the video's frame, default 1280x960 (640x480 for .gif)",
     "The video's frame, default 1280x960 (640x480 for a GIF), even sizes from 640x480 to "
     "4096x3072; the screen fills the largest 4:3 rectangle in it, scaled sharp as in the "
     "window.",
     [](Options& o, std::string_view value, std::string& error) {
         // parseVideoSize gets error as well, since it is the one that knows which part of the
         // size is wrong.
         return parseVideoSize(value, o.video.width, o.video.height, error);
     }},
    {"--scaling", "", "HOW", OptionGroup::options, forWindow,
     "sharp (default: every pixel the same size, edges blended) or nearest (pure pixels, some "
     "a pixel wider)",
     "sharp (the default: every emulated pixel covers the same area of the screen at any size, "
     "only edges blended; below 1x pixels are averaged, so no line vanishes) or nearest (pure "
     "pixels, some a screen pixel wider than others).",
     [](Options& o, std::string_view value, std::string& error) {
         if (value == "sharp") {
             o.scaling = Scaling::sharp;
         } else if (value == "nearest") {
             o.scaling = Scaling::nearest;
         } else {
             error = "--scaling takes sharp or nearest, not " + quoted(value);
             return false;
         }
         return true;
     }},
    {"--fullscreen", "", "", OptionGroup::options, forWindow, "start in full screen", "",
     [](Options& o, std::string_view, std::string&) {
         o.fullscreen = true;
         return true;
     }},
    {"--scale", "", "N", OptionGroup::options, forWindow,
     "first size 640 x 480 times N, 1 to 8, at most what fits (default: the size kept, else 2 "
     "where it fits, else 1)",
     "",
     [](Options& o, std::string_view value, std::string& error) {
         if (parseDecimal(value, 1, maxWindowScale, o.windowScale)) return true;
         error = "--scale takes a whole number from 1 to 8, not " + quoted(value);
         return false;
     }},
    {"--capture-dir", "", "DIR", OptionGroup::options, forWindow,
     "screenshots and videos go into DIR (default: Skyloom in the pictures and videos folders)", "",
     [](Options& o, std::string_view value, std::string& error) {
         // Only an empty value is refused, which is why the message can spell out '' instead of
         // quoting the value.
         o.captureDir = value;
         if (!value.empty()) return true;
         error = "--capture-dir takes a folder, not ''";
         return false;
     }},
    {"--no-config", "", "", OptionGroup::options, forWindow,
     "start from the defaults and keep nothing (see FILES in the manual)", "",
     [](Options& o, std::string_view, std::string&) {
         o.noConfig = true;
         return true;
     }},
    {"--present", "", "HOW", OptionGroup::options, forWindow,
     "auto (default), surface (the window's own pixels: light anywhere) or renderer (SDL's "
     "accelerated renderer: for a graphics processor, heavy on software OpenGL)",
     "auto (the default: renderer where SDL's renderer runs on a graphics processor, else "
     "surface), surface (the window's own pixels: light on any machine) or renderer (SDL's "
     "accelerated renderer: for a real graphics processor; on software OpenGL it costs several "
     "cores at 3840 x 2160).",
     [](Options& o, std::string_view value, std::string& error) {
         // The fourth way, Presentation::sdlDefault, is not offered here but through
         // --diagnostics. Both write the same field, so the one applied last decides.
         if (value == "auto") {
             o.present = Presentation::automatic;
         } else if (value == "surface") {
             o.present = Presentation::surface;
         } else if (value == "renderer") {
             o.present = Presentation::renderer;
         } else {
             error = "--present takes auto, surface or renderer, not " + quoted(value);
             return false;
         }
         return true;
     }},
    {"--diagnostics", "", "LIST", OptionGroup::options, forEveryHost,
     "switches for measuring the hosts, comma-separated:", "",
     [](Options& o, std::string_view value, std::string& error) {
         // manualOptions looks for this row by its name to print the switches under it, so a new
         // name must be changed there too.
         return parseDiagnostics(value, o, error);
     }},
    {"--help", "-h", "", OptionGroup::program, forEveryHost, "print this help and exit",
     "Print the options and keys, and exit.",
     [](Options& o, std::string_view, std::string&) {
         // Only a flag: main prints the help after all options have been read without error. With
         // --version given as well, the help wins.
         o.help = true;
         return true;
     }},
    {"--version", "", "", OptionGroup::program, forEveryHost, "print the version and exit",
     "Print the version, and exit.",
     [](Options& o, std::string_view, std::string&) {
         o.version = true;
         return true;
     }},
};

// A switch is compared whole, so the = in terminal-redraw=full is part of its name and not a
// separator. The two terminal-redraw rows write one field, and the later one in the list given
// wins.
constexpr DiagnosticRow diagnosticSpecs[] = {
    {"show-presenter", forWindow, "the window says on standard error how it presents",
     [](Options& o) { o.showPresenter = true; }},
    {"frame-gaps", forWindow,
     "the window says on standard error, at the end, its longest gap between two frames of "
     "the flight",
     [](Options& o) { o.reportFrameGaps = true; }},
    {"sdl-default-present", forWindow,
     "SDL's default presentation path, the peer of the window's benchmark",
     [](Options& o) { o.present = Presentation::sdlDefault; }},
    {"terminal-redraw=every-cell", forTerminal,
     "the terminal rewrites every cell, a peer of its "
     "benchmark",
     [](Options& o) { o.terminalRedraw = TerminalRedraw::everyCell; }},
    {"terminal-redraw=full", forTerminal,
     "the terminal redraws the whole screen, a peer of its "
     "benchmark",
     [](Options& o) { o.terminalRedraw = TerminalRedraw::fullScreen; }},
};

}  // namespace

std::span<const OptionRow> optionTable() {
    return optionSpecs;
}

std::span<const DiagnosticRow> diagnosticTable() {
    return diagnosticSpecs;
}

// Gives an empty text when every host is in the mask, which forHosts takes to mean that no host
// need be named. Headless and terminal together give "headless and terminal", in the order of the
// table below whatever the order of the bits.
std::string hostsNamed(uint8_t hosts) {
    if ((hosts & forEveryHost) == forEveryHost) return "";
    static constexpr struct {
        HostBits bit;
        std::string_view name;
    } names[] = {{forHeadless, "headless"},
                 {forTerminal, "terminal"},
                 {forWindow, "window"},
                 {forPlain, "plain"}};
    std::string text;
    for (const auto& host : names) {
        if ((hosts & host.bit) == 0) continue;
        if (!text.empty()) text += " and ";
        text += host.name;
    }
    return text;
}

namespace {

// Text as the manual's markup reads it: backslashes and hyphens escaped, a
// line that would start with a control character kept as text.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            // A bare backslash would start an escape in the manual's markup.
            out += "\\e";
        } else if (c == '-') {
            // A plain hyphen may be set as a typographic one; escaped, it stays the minus sign
            // that a reader can copy into a command. --keys becomes \-\-keys.
            out += "\\-";
        } else {
            out += c;
        }
    }
    // The \& has no width and only keeps the dot or quote from being read as a request. Just the
    // start of the text is looked at, so it must be a single line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string capitalized(std::string_view text) {
    std::string out(text);
    // Only a to z are changed, 32 being the distance to the capital in ASCII. A text that starts
    // with a digit or a sign stays as it is.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}

// Text ended as a sentence is, unless it ends by leading on (a colon).
std::string ended(std::string_view text) {
    std::string out(text);
    // The colon is left for the --diagnostics text, which leads on to the list of switches under
    // it.
    if (!out.empty() && out.back() != '.' && out.back() != ':') out += '.';
    return out;
}

// A sentence of the manual: a capital first, a full stop last.
std::string sentence(std::string_view text) {
    return ended(capitalized(text));
}

// The hosts a text is for, in front of it, when it is not for all of them.
std::string forHosts(uint8_t hosts, std::string_view text) {
    const std::string named = hostsNamed(hosts);
    // After a host's name the text keeps its small letter: for the window, "start in full screen"
    // becomes "Window: start in full screen."
    return named.empty() ? sentence(text) : capitalized(named) + ": " + ended(text);
}

std::string manualText(const OptionRow& row) {
    const std::string_view text = row.manual.empty() ? row.help : row.manual;
    // Only the options group names its hosts. A row such as --window chooses the host itself, and
    // "Window:" in front of its text would say it twice.
    return row.group == OptionGroup::options ? forHosts(row.hosts, text) : sentence(text);
}

}  // namespace

// Goes through the whole option table once for each group, so rows of different groups may be
// mixed in the table. A row whose group is not in the list here would be printed nowhere.
std::string manualOptions() {
    std::string out;
    static constexpr struct {
        OptionGroup group;
        std::string_view heading;
    } groups[] = {{OptionGroup::hosts, "Hosts"},
                  {OptionGroup::options, "Options"},
                  {OptionGroup::program, "Help"}};
    for (const auto& group : groups) {
        out += ".SS " + std::string(group.heading) + "\n";
        for (const OptionRow& row : optionTable()) {
            if (row.group != group.group) continue;
            std::string names = roff(row.name);
            // The alias is escaped apart from the comma, giving \-\-help, \-h for the help option.
            if (!row.alias.empty()) names += ", " + roff(row.alias);
            out += ".TP\n";
            if (row.argument.empty()) {
                out += ".B " + names + "\n";
            } else {
                // .BI sets its arguments in bold and italic by turns. The quotes keep the names,
                // their comma and the space before the argument together as the one bold part.
                out += ".BI \"" + names + " \" \"" + roff(row.argument) + "\"\n";
            }
            // Escaping comes last, because the capital and the full stop must be decided on the
            // plain text: an added \& would hide its first character.
            out += roff(manualText(row)) + "\n";
            if (row.name != "--diagnostics") continue;
            // Indents the switches under their option. The .RE after the loop must match it, or
            // the options that follow would be indented as well.
            out += ".RS\n";
            for (const DiagnosticRow& item : diagnosticTable()) {
                out += ".TP\n.B " + roff(item.name) + "\n";
                out += roff(forHosts(item.hosts, item.help)) + "\n";
            }
            out += ".RE\n";
        }
    }
    return out;
}

}  // namespace skyloom
