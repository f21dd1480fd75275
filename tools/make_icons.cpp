// Draws Skyloom's icon from the craft's own wireframe, the 45 rows the program
// flies, seen from above and ahead with the nose climbing to the upper right,
// and writes it in every form the program ships:
//
//   --hicolor DIR      DIR/scalable/apps/skyloom.svg and DIR/NxN/apps/skyloom.png
//   --window-icon FILE a C++ source holding the window's 64 x 64 RGBA icon
//   --web DIR          DIR/icon-192.png, DIR/icon-512.png and DIR/icon.svg
//
// Every picture comes from one drawing in icon units (a 256 x 256 square): the
// SVG states it, and the PNGs are its exact area-sampled rendering, so no
// vector renderer is needed. Nearer lines are brighter, which keeps the
// wireframe readable as a solid.
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_table.h"

namespace {

constexpr double iconUnits = 256.0;
constexpr double backgroundInset = 8.0;
constexpr double backgroundRadius = 44.0;
// Measured to the ends of the lines, not to their painted edge: half a stroke, 2.5 units, reaches
// further out.
constexpr double wireMargin = 34.0;  // from the icon's edge to the wireframe's bounds
constexpr double strokeWidth = 5.0;
constexpr double thinnestStrokePx = 0.5;  // below it small sizes fade lines, not merge them

constexpr int hicolorSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
constexpr int webSizes[] = {192, 512};
constexpr int windowIconSize = 64;

struct Colour {
    double r, g, b;  // 0..255
};
constexpr Colour background = {22, 27, 46};
constexpr Colour farWire = {150, 120, 30};
constexpr Colour nearWire = {255, 255, 85};  // the EGA's yellow

struct Vec3 {
    double x, y, z;
};

struct Stroke {
    double x1, y1, x2, y2;  // icon units, y down
    Colour colour;
};

// Turns p about x for axis 0, y for 1 and z otherwise, counterclockwise when seen from that axis's
// positive end. With axis 2 and 90 degrees, (1, 0, 0) becomes (0, 1, 0).
Vec3 rotate(Vec3 p, int axis, double degrees) {
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    switch (axis) {
        case 0:
            return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
        case 1:
            return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
        default:
            return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
    }
}

// The craft's rows in view space: x right, y up, z toward the eye. The
// program's own y grows downward on the screen and its z points at the viewer.
Vec3 toView(double x, double y, double z, const Vec3& centre) {
    // Moving the centre to the origin first makes the turns below pivot on the craft's middle.
    // Their order matters: each turns about the fixed view axes, and the last one leaves z alone,
    // so it tilts the picture without changing any depth.
    Vec3 p = {x - centre.x, -(y - centre.y), z - centre.z};
    p = rotate(p, 1, -20.0);  // turn the nose toward the eye
    p = rotate(p, 0, 16.0);   // look down on the top
    p = rotate(p, 2, 38.0);   // and climb along the diagonal
    return p;
}

// Works in passes, since each needs the whole of the one before: the model's bounds give the
// centre and the eye's distance, the projected bounds give the scale, and the range of depths
// gives the colours.
std::vector<Stroke> wireframe() {
    skyloom::readModel();
    const skyloom::ModelSegment* rows = skyloom::modelSegments;
    const int count = skyloom::modelRowCount;

    Vec3 low = {1e9, 1e9, 1e9}, high = {-1e9, -1e9, -1e9};
    for (int i = 0; i < count; ++i) {
        for (const Vec3 p : {Vec3{double(rows[i].x1), double(rows[i].y1), double(rows[i].z1)},
                             Vec3{double(rows[i].x2), double(rows[i].y2), double(rows[i].z2)}}) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    }
    // The middle of the bounding box, not the mean of the points, so that a finely detailed part
    // doesn't pull the centre towards itself.
    const Vec3 centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    // Three widths away keeps the perspective mild: a point half a width nearer than the centre is
    // enlarged by 3 / 2.5 = 1.2, and one half a width behind it shrinks to 3 / 3.5, about 0.86.
    // The divisors below need each turned z to stay under this distance.
    const double eyeDistance = 3.0 * (high.x - low.x);

    struct Projected {
        double x1, y1, x2, y2, depth;
    };
    std::vector<Projected> lines;
    for (int i = 0; i < count; ++i) {
        const Vec3 a = toView(rows[i].x1, rows[i].y1, rows[i].z1, centre);
        const Vec3 b = toView(rows[i].x2, rows[i].y2, rows[i].z2, centre);
        const double fa = eyeDistance / (eyeDistance - a.z);
        const double fb = eyeDistance / (eyeDistance - b.z);
        // y changes sign because the view's y grows upward and the icon's downward. The depth is
        // the mean z of the two ends before projection, and a larger one is nearer.
        lines.push_back({a.x * fa, -a.y * fa, b.x * fb, -b.y * fb, (a.z + b.z) / 2});
    }

    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9, minZ = 1e9, maxZ = -1e9;
    for (const Projected& l : lines) {
        minX = std::min({minX, l.x1, l.x2});
        maxX = std::max({maxX, l.x1, l.x2});
        minY = std::min({minY, l.y1, l.y2});
        maxY = std::max({maxY, l.y1, l.y2});
        minZ = std::min(minZ, l.depth);
        maxZ = std::max(maxZ, l.depth);
    }
    // One scale serves both axes, so the craft keeps its proportions. The longer side of its
    // bounds fills 256 - 2 * 34 = 188 units, and the shorter one is centred by the offsets.
    const double scale = (iconUnits - 2 * wireMargin) / std::max(maxX - minX, maxY - minY);
    // Brings the middle of the bounds to 128. With x from -40 to 60 and a scale of 1.88 the offset
    // is 128 - 18.8 = 109.2, which puts the ends at 34 and 222.
    const double offsetX = iconUnits / 2 - scale * (minX + maxX) / 2;
    const double offsetY = iconUnits / 2 - scale * (minY + maxY) / 2;

    // Far lines first, so that the near ones are painted over them.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Projected& a, const Projected& b) { return a.depth < b.depth; });
    std::vector<Stroke> strokes;
    for (const Projected& l : lines) {
        // Runs from 0 for the farthest line to 1 for the nearest, so the depths must not all be
        // equal. Halfway, the colour is 202.5, 187.5, 57.5, rounded below to 203, 188, 58.
        const double t = (l.depth - minZ) / (maxZ - minZ);
        const Colour c = {farWire.r + t * (nearWire.r - farWire.r),
                          farWire.g + t * (nearWire.g - farWire.g),
                          farWire.b + t * (nearWire.b - farWire.b)};
        // Rounded to what the SVG states, so that both pictures are one drawing.
        auto units = [](double v) { return std::round(v * 100) / 100; };
        // hex() casts to int, which would cut a fraction off, while render() would use it; whole
        // levels give both the same colour.
        auto level = [](double v) { return std::round(v); };
        strokes.push_back({units(offsetX + scale * l.x1),
                           units(offsetY + scale * l.y1),
                           units(offsetX + scale * l.x2),
                           units(offsetY + scale * l.y2),
                           {level(c.r), level(c.g), level(c.b)}});
    }
    return strokes;
}

// Needs channels from 0 to 255: the seven characters and the closing null then fill the buffer
// exactly. The background 22, 27, 46 gives #161b2e.
std::string hex(const Colour& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", int(c.r), int(c.g), int(c.b));
    return text;
}

// Writes the paths in the order given. SVG paints later elements over earlier ones, so the
// far-to-near order from wireframe() has to be kept here, as it is in render().
std::string svg(const std::vector<Stroke>& strokes) {
    std::ostringstream out;
    // Two decimals, then trailing zeros and a bare point are dropped: 12.50 becomes 12.5 and 5.00
    // becomes 5. The point stops the loop, so 100.00 keeps the zeros of its 100.
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", v);
        std::string s = text;
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    const double side = iconUnits - 2 * backgroundInset;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
           "viewBox=\"0 0 256 256\">\n"
        << "  <title>Skyloom</title>\n"
        << "  <rect x=\"" << number(backgroundInset) << "\" y=\"" << number(backgroundInset)
        << "\" width=\"" << number(side) << "\" height=\"" << number(side) << "\" rx=\""
        << number(backgroundRadius) << "\" fill=\"" << hex(background) << "\"/>\n"
        << "  <g fill=\"none\" stroke-width=\"" << number(strokeWidth)
        << "\" stroke-linecap=\"round\">\n";
    for (const Stroke& s : strokes) {
        out << "    <path stroke=\"" << hex(s.colour) << "\" d=\"M" << number(s.x1) << " "
            << number(s.y1) << "L" << number(s.x2) << " " << number(s.y2) << "\"/>\n";
    }
    out << "  </g>\n</svg>\n";
    return out.str();
}

// Finds the nearest point of the line as a share t of its length. Holding t within 0 and 1
// measures from an end once the point lies beyond it, which gives the round caps the SVG asks for.
// A line of no length counts as its first point.
double distanceToSegment(double px, double py, const Stroke& s) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (s.x1 + t * dx), py - (s.y1 + t * dy));
}

// Signed distance to the rounded background square, negative inside.
double distanceToBackground(double px, double py) {
    // 128 - 8 - 44 = 76 is half the side of an inner square whose corners are the centres of the
    // rounding. The result is the distance to that square less the radius: -76 - 44 = -120 at the
    // icon's centre, and 44 - 44 = 0 at the middle of the left edge, x = 8.
    const double half = iconUnits / 2 - backgroundInset - backgroundRadius;
    const double qx = std::abs(px - iconUnits / 2) - half;
    const double qy = std::abs(py - iconUnits / 2) - half;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - backgroundRadius;
}

// Straight RGBA, rows top to bottom. A pixel takes each shape by the share of
// its area the shape covers, estimated from the distance to the shape's edge.
std::vector<uint8_t> render(const std::vector<Stroke>& strokes, int size) {
    const double pixelUnits = iconUnits / size;
    // Half the stroke's width in pixels. At size 16 a pixel is 16 units, so the stroke would be 5
    // / 16 = 0.31 pixels and is raised to 0.5; at 32 it is 0.63 and stays.
    const double halfStrokePx = std::max(strokeWidth / pixelUnits, thinnestStrokePx) / 2;
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distances are taken from the pixel's centre, hence the half: at size 16 the first
            // centre is at 8 units.
            const double ux = (x + 0.5) * pixelUnits, uy = (y + 0.5) * pixelUnits;
            // An edge running through the pixel's centre gives one half; from half a pixel inside
            // it is full, and from half a pixel outside it is nothing.
            double alpha = std::clamp(0.5 - distanceToBackground(ux, uy) / pixelUnits, 0.0, 1.0);
            // The colour is carried multiplied by alpha while the strokes are blended, so that a
            // transparent pixel's colour doesn't bleed into a stroke that partly covers it.
            double r = background.r * alpha, g = background.g * alpha, b = background.b * alpha;
            for (const Stroke& s : strokes) {
                const double d = distanceToSegment(ux, uy, s) / pixelUnits;
                // At size 256 half the stroke is 2.5 pixels: the cover is 1 up to a distance of 2,
                // one half at 2.5 and 0 from 3 on. At size 16 it peaks at 0.5 + 0.25 = 0.75, so
                // the line looks fainter instead of wider.
                const double cover = std::clamp(0.5 + halfStrokePx - d, 0.0, 1.0);
                if (cover == 0) continue;
                r = r * (1 - cover) + s.colour.r * cover;
                g = g * (1 - cover) + s.colour.g * cover;
                b = b * (1 - cover) + s.colour.b * cover;
                alpha = alpha * (1 - cover) + cover;
            }
            uint8_t* out = &rgba[(size_t(y) * size + x) * 4];
            // Divides alpha out again to give straight colour. An empty pixel becomes 0 without a
            // division by zero, and the limit keeps a rounding excess over 255 from wrapping round
            // in the byte.
            const auto channel = [&](double premultiplied) {
                return uint8_t(alpha > 0 ? std::lround(std::min(premultiplied / alpha, 255.0)) : 0);
            };
            out[0] = channel(r);
            out[1] = channel(g);
            out[2] = channel(b);
            out[3] = uint8_t(std::lround(alpha * 255));
        }
    }
    return rgba;
}

// Returns false so that a caller can report and give up in one expression, as in "return !error ||
// fail(...)".
bool fail(const std::string& message) {
    std::fprintf(stderr, "skyloom_icons: %s\n", message.c_str());
    return false;
}

// Judges by the error code, since create_directories also returns false when the folder is already
// there, which is no failure here.
bool makeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return !error || fail("cannot create " + folder.string() + ": " + error.message());
}

// Whole or not at all: a build that stops half way leaves no file it would
// take for made.
bool writeText(const std::filesystem::path& path, const std::string& text) {
    if (!makeFolder(path.parent_path().empty() ? "." : path.parent_path())) return false;
    std::filesystem::path partial = path;
    partial += ".part";
    std::ofstream out(partial, std::ios::binary);
    out << text;
    // Closing flushes what is still buffered, so the test of the stream comes after it; a full
    // disk may not show before. The file also has to be complete before it takes its final name.
    out.close();
    if (!out) return fail("cannot write " + partial.string() + ": " + std::strerror(errno));
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    return !error || fail("cannot write " + path.string() + ": " + error.message());
}

// Expects size * size * 4 bytes of straight RGBA, as render() returns them.
bool writePng(const std::filesystem::path& path, const std::vector<uint8_t>& rgba, int size) {
    if (!makeFolder(path.parent_path())) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return fail("cannot write " + path.string() + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero, so one
    // branch cleans up for both the setup and the writing. The null test comes first because
    // png_jmpbuf needs a valid png; if that is null, info is too.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return fail("cannot encode " + path.string());
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, &rgba[size_t(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last buffered bytes may be written only at fclose, so its result decides whether the
    // picture was written.
    return std::fclose(file) == 0 ||
           fail("cannot write " + path.string() + ": " + std::strerror(errno));
}

// The size it states comes from windowIconSize, not from the pixels, so these must be rendered at
// that size: 64 * 64 * 4 = 16384 bytes, in 1024 lines of 16.
std::string windowIconSource(const std::vector<uint8_t>& rgba) {
    std::ostringstream out;
    out << "// Made by tools/make_icons.cpp from the craft's wireframe at every build.\n"
           "#include \"platform/window/app_icon.h\"\n\n"
           "namespace skyloom {\n\nnamespace {\n\n"
           "// clang-format off\n"
           "constexpr std::uint8_t iconPixels["
        << rgba.size() << "] = {\n";
    for (size_t i = 0; i < rgba.size(); i += 16) {
        out << "   ";
        for (size_t j = i; j < std::min(i + 16, rgba.size()); ++j) {
            char text[8];
            std::snprintf(text, sizeof text, " 0x%02x,", rgba[j]);
            out << text;
        }
        out << "\n";
    }
    out << "};\n// clang-format on\n\n}  // namespace\n\n"
           "AppIcon appIcon() {\n    return {"
        << windowIconSize << ", " << windowIconSize << ", iconPixels};\n}\n\n"
        << "}  // namespace skyloom\n";
    return out.str();
}

// Returns the exit status 2 for main to pass on, apart from the 1 of a failed write.
int usage() {
    std::fprintf(stderr, "usage: skyloom_icons [--hicolor DIR] [--window-icon FILE] [--web DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string hicolor, windowIcon, web;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        std::string* target = option == "--hicolor"       ? &hicolor
                              : option == "--window-icon" ? &windowIcon
                              : option == "--web"         ? &web
                                                          : nullptr;
        // An empty value is refused because an empty string is how the code below knows that an
        // option wasn't given.
        if (target == nullptr || i + 1 == argc || *argv[i + 1] == '\0') return usage();
        *target = argv[++i];
    }
    if (hicolor.empty() && windowIcon.empty() && web.empty()) return usage();

    // Made once and shared by all the outputs, so they show the same drawing whichever options are
    // combined.
    const std::vector<Stroke> strokes = wireframe();
    const std::string picture = svg(strokes);
    // Once a write fails, "ok && ..." skips the later ones along with the rendering in their
    // arguments, so the first failure is the one reported.
    bool ok = true;
    if (!hicolor.empty()) {
        const std::filesystem::path root = hicolor;
        ok = ok && writeText(root / "scalable/apps/skyloom.svg", picture);
        for (int size : hicolorSizes) {
            const std::string folder = std::to_string(size) + "x" + std::to_string(size);
            ok = ok && writePng(root / folder / "apps/skyloom.png", render(strokes, size), size);
        }
    }
    if (!windowIcon.empty())
        ok = ok && writeText(windowIcon, windowIconSource(render(strokes, windowIconSize)));
    if (!web.empty()) {
        const std::filesystem::path root = web;
        ok = ok && writeText(root / "icon.svg", picture);
        for (int size : webSizes) {
            ok = ok && writePng(root / ("icon-" + std::to_string(size) + ".png"),
                                render(strokes, size), size);
        }
    }
    return ok ? 0 : 1;
}
