#pragma once
// Scales a picture of colour indices (a 640 x 350 page, the 640 x 400 text
// screen) to 32-bit pixels of any size. Sharp scaling is area coverage: an
// output pixel takes each source pixel's colour by the share of the output
// pixel that the source pixel covers. Every source pixel so covers the same
// area at any size, edges blend over at most one output pixel when scaling
// up, and scaling down averages, so that no one-pixel line vanishes. Nearest
// scaling takes the source pixel under each output pixel's centre.
//
// configure() builds per-axis weight tables once for a size; scale() and
// scaleArea() then run on integers only, with no allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skyloom {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Colour indices, one byte a pixel, rows one after another.
struct Picture {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next
    const uint8_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
};

// The largest 4:3 rectangle that fits the output, centred in it: the monitor
// the modes were made for had that shape, whatever their pixel counts.
PixelRect letterbox(int outputWidth, int outputHeight);

enum class Scaling : uint8_t { sharp, nearest };

class SharpScaler {
  public:
    // A source of sourceWidth x sourceHeight fills an output rectangle of
    // outputWidth x outputHeight. Rebuilds the tables only when something
    // changed; sizes of 0 leave nothing to draw.
    void configure(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight,
                   Scaling scaling = Scaling::sharp);

    int sourceWidth() const { return columns_.sourceSize; }
    int sourceHeight() const { return rows_.sourceSize; }
    int outputWidth() const { return columns_.outputSize; }
    int outputHeight() const { return rows_.outputSize; }
    Scaling scaling() const { return scaling_; }

    // The output pixels whose colour depends on a source rectangle, in the
    // output rectangle's own coordinates.
    PixelRect showing(const PixelRect& source) const;
    // The source pixels that an output rectangle takes its colours from: to
    // paint the picture again under something drawn over it.
    PixelRect takenBy(const PixelRect& output) const;

    // Scales the whole picture. out is the output rectangle's top-left pixel
    // and outPitch the bytes from one output row to the next. The palette
    // gives the 16 colours in the output's own 32-bit format; every byte of
    // it is blended on its own, so any format with 8-bit channels will do.
    void scale(const Picture& picture, const uint32_t (&palette)[16], uint32_t* out,
               std::ptrdiff_t outPitch);
    // Scales only the output pixels that show a source rectangle (clipped to
    // the picture), and returns them as showing() does.
    PixelRect scaleArea(const Picture& picture, const uint32_t (&palette)[16],
                        const PixelRect& source, uint32_t* out, std::ptrdiff_t outPitch);
    // The same for a band of whole source rows, firstRow to endRow - 1.
    PixelRect scaleRows(const Picture& picture, const uint32_t (&palette)[16], int firstRow,
                        int endRow, uint32_t* out, std::ptrdiff_t outPitch) {
        return scaleArea(picture, palette, {0, firstRow, sourceWidth(), endRow - firstRow}, out,
                         outPitch);
    }

    // Weights are in 1/256 and sum to exactly 256 for every output pixel, so
    // that a pixel wholly inside one source pixel keeps its colour exactly.
    static constexpr int weightOne = 256;

  private:
    // One axis: for every output position the source pixels it takes (taps,
    // from tapFirst, up to maxTaps of them, weights in a fixed stride), and
    // for every source pixel the output positions that take it.
    struct Axis {
        int sourceSize = 0;
        int outputSize = 0;
        int maxTaps = 1;
        std::vector<int32_t> tapFirst;
        std::vector<uint16_t> weights;  // maxTaps a position
        std::vector<int32_t> shownFirst;
        std::vector<int32_t> shownEnd;
        // The same as runs, where no output position takes more than two
        // neighbouring source pixels (every size for nearest, every larger
        // size for sharp): source pixel j shows alone in runLength[j]
        // positions from runStart[j], then, when runMix[j] is not 0, mixed
        // with j + 1 in one position, j taking runMix[j]. runOwner gives the
        // source pixel whose run holds each output position.
        bool hasRuns = false;
        std::vector<int32_t> runStart;
        std::vector<uint16_t> runLength;
        std::vector<uint16_t> runMix;
        std::vector<int32_t> runOwner;
        int runLongest = 0;
        bool runMixes = false;

        void build(int source, int output, Scaling scaling);
        // Output positions [first, end) that depend on source [from, to).
        void outputsOf(int from, int to, int& first, int& end) const;
        void buildRuns();
        // Source positions [first, end) that output [from, to) reads.
        void sourcesOf(int from, int to, int& first, int& end) const;
    };

    static constexpr int runBlock = 8;
    size_t acrossPitch() const { return static_cast<size_t>(columns_.outputSize + runBlock + 1); }
    void scaleRuns(const uint8_t* source, const uint32_t (&palette)[16], int first, int last,
                   uint32_t* line) const;
    void scaleColumns(const uint8_t* source, const uint32_t (&palette)[16], int first, int end,
                      uint32_t* line);

    // Areas of a size with columnRepeat_ output columns to each source
    // column (1x and 2x across), with at most two source rows to an output
    // row: straight from the picture, with no pass across.
    void scaleWholeColumns(const Picture& picture, const uint32_t (&palette)[16],
                           const PixelRect& shown, uint32_t* out, std::ptrdiff_t outPitch) const;

    Axis columns_;
    Axis rows_;
    int columnRepeat_ = 0;
    Scaling scaling_ = Scaling::sharp;
    // Source rows scaled across, the first pass of the two: rows_.maxTaps of
    // them at a time.
    std::vector<uint32_t> across_;
    std::vector<uint32_t> sourceColours_;  // one source row in output colours
};

}  // namespace skyloom
