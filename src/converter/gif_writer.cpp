#include "converter/gif_writer.h"

#include <cgif.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace korv::converter {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

struct Entry {
    Rgb colour;
    std::uint32_t count;
};

std::uint32_t keyOf(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Sums over a run of entries, from which a box's mean and squared error follow.
struct Moments {
    double count = 0;
    std::array<double, 3> sum{};
    std::array<double, 3> squares{};

    void add(const Entry& e) {
        count += e.count;
        for (int c = 0; c < 3; ++c) {
            sum[c] += double(e.count) * e.colour[c];
            squares[c] += double(e.count) * e.colour[c] * e.colour[c];
        }
    }
    double error(int channel) const { return count > 0 ? squares[channel] - sum[channel] * sum[channel] / count : 0; }
    double error() const { return error(0) + error(1) + error(2); }
    Rgb mean() const {
        Rgb m{};
        for (int c = 0; c < 3; ++c) m[c] = std::uint8_t(std::clamp(std::lround(sum[c] / count), 0L, 255L));
        return m;
    }
};

struct Box {
    std::size_t begin, end;  // entries [begin, end)
    Moments moments;
};

Moments momentsOf(const std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
    Moments m;
    for (std::size_t i = begin; i < end; ++i) m.add(entries[i]);
    return m;
}

// Splits the boxes with the largest squared error, each along its widest channel at the point
// that leaves the least error on both sides, until there are `wanted` of them.
std::vector<Rgb> medianCut(std::vector<Entry>& entries, int wanted) {
    std::vector<Box> boxes{{0, entries.size(), momentsOf(entries, 0, entries.size())}};
    while (int(boxes.size()) < wanted) {
        auto worst = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return (a.end - a.begin > 1 ? a.moments.error() : -1) < (b.end - b.begin > 1 ? b.moments.error() : -1);
        });
        if (worst->end - worst->begin < 2 || worst->moments.error() <= 0) break;
        const Box box = *worst;
        int channel = 0;
        for (int c = 1; c < 3; ++c)
            if (box.moments.error(c) > box.moments.error(channel)) channel = c;
        std::sort(entries.begin() + box.begin, entries.begin() + box.end,
                  [channel](const Entry& a, const Entry& b) { return a.colour[channel] < b.colour[channel]; });
        Moments left;
        double bestError = std::numeric_limits<double>::max();
        std::size_t split = box.begin + 1;
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            left.add(entries[i]);
            if (entries[i].colour[channel] == entries[i + 1].colour[channel]) continue;
            Moments right = box.moments;
            for (int c = 0; c < 3; ++c) {
                right.sum[c] -= left.sum[c];
                right.squares[c] -= left.squares[c];
            }
            right.count -= left.count;
            const double e = left.error() + right.error();
            if (e < bestError) {
                bestError = e;
                split = i + 1;
            }
        }
        *worst = Box{box.begin, split, momentsOf(entries, box.begin, split)};
        boxes.push_back(Box{split, box.end, momentsOf(entries, split, box.end)});
    }
    std::vector<Rgb> palette;
    for (const Box& b : boxes) palette.push_back(b.moments.mean());
    return palette;
}

// Nearest palette colour by plain RGB distance. The palette is kept sorted by green, so a search
// starts where the green matches and stops on each side once green alone is further away than the
// best match found.
class NearestColour {
public:
    explicit NearestColour(const std::vector<Rgb>& palette) : order_(palette.size()) {
        std::iota(order_.begin(), order_.end(), 0);
        std::sort(order_.begin(), order_.end(), [&](int a, int b) { return palette[a][1] < palette[b][1]; });
        for (int i : order_) sorted_.push_back({palette[i][0], palette[i][1], palette[i][2]});
    }

    int find(int r, int g, int b) const {
        const int n = int(sorted_.size());
        int start = int(std::lower_bound(sorted_.begin(), sorted_.end(), g,
                                         [](const std::array<int, 3>& p, int green) { return p[1] < green; }) -
                        sorted_.begin());
        int best = -1;
        int bestDistance = std::numeric_limits<int>::max();
        const auto consider = [&](int i) {
            const int dr = sorted_[i][0] - r, dg = sorted_[i][1] - g, db = sorted_[i][2] - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
            return dg * dg;
        };
        for (int up = start, down = start - 1; up < n || down >= 0;) {
            if (up < n && consider(up++) >= bestDistance) up = n;
            if (down >= 0 && consider(down--) >= bestDistance) down = -1;
        }
        return order_[best];
    }

private:
    std::vector<int> order_;
    std::vector<std::array<int, 3>> sorted_;
};

// Lloyd's k-means on the distinct colours, weighted by how often each occurs: moves each palette
// colour to the mean of the colours nearest to it.
void refine(std::vector<Rgb>& palette, const std::vector<Entry>& entries, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        const NearestColour nearest(palette);
        std::vector<Moments> cells(palette.size());
        for (const Entry& e : entries) cells[nearest.find(e.colour[0], e.colour[1], e.colour[2])].add(e);
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (cells[i].count > 0) palette[i] = cells[i].mean();
    }
}

int writeTo(void* context, const std::uint8_t* data, const size_t length) {
    static_cast<QByteArray*>(context)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CGIF_OK;
}

}  // namespace

IndexedPicture quantise(const std::uint8_t* rgb, int width, int height, int maxColours, bool dither) {
    IndexedPicture out;
    out.width = width;
    out.height = height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    out.indices.resize(pixels);

    QHash<std::uint32_t, std::uint32_t> counts;
    counts.reserve(qsizetype(pixels));
    for (std::size_t i = 0; i < pixels; ++i) ++counts[keyOf(rgb + 3 * i)];
    std::vector<Entry> entries;
    entries.reserve(std::size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        entries.push_back(
            {Rgb{std::uint8_t(it.key() >> 16), std::uint8_t(it.key() >> 8), std::uint8_t(it.key())}, it.value()});

    if (int(entries.size()) <= maxColours) {
        // Every colour fits: the picture is kept exactly, with nothing to diffuse.
        QHash<std::uint32_t, std::uint8_t> index;
        for (const Entry& e : entries) {
            index.insert(std::uint32_t(e.colour[0]) << 16 | std::uint32_t(e.colour[1]) << 8 | e.colour[2],
                         std::uint8_t(out.palette.size()));
            out.palette.push_back(e.colour);
        }
        for (std::size_t i = 0; i < pixels; ++i) out.indices[i] = index.value(keyOf(rgb + 3 * i));
        return out;
    }

    out.palette = medianCut(entries, maxColours);
    refine(out.palette, entries, 2);
    const NearestColour nearest(out.palette);

    if (!dither) {
        QHash<std::uint32_t, std::uint8_t> cache;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = rgb + 3 * i;
            const auto key = keyOf(p);
            auto hit = cache.constFind(key);
            if (hit == cache.constEnd()) hit = cache.insert(key, std::uint8_t(nearest.find(p[0], p[1], p[2])));
            out.indices[i] = *hit;
        }
        return out;
    }

    // Floyd–Steinberg, serpentine, the error carried at four fifths of its strength: full-strength
    // diffusion adds more grain at this size than the banding it hides (39.2 dB against 38.4 on
    // the benchmark's photograph, where libimagequant gives 39.2).
    std::vector<std::array<int, 3>> current(std::size_t(width) + 2), next(std::size_t(width) + 2);
    for (int y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), std::array<int, 3>{});
        const bool forward = y % 2 == 0;
        for (int step = 0; step < width; ++step) {
            const int x = forward ? step : width - 1 - step;
            const int dir = forward ? 1 : -1;
            const std::uint8_t* p = rgb + 3 * (std::size_t(y) * width + x);
            int wanted[3];
            for (int c = 0; c < 3; ++c) wanted[c] = std::clamp(p[c] + (current[x + 1][c] + 10) / 20, 0, 255);
            const int chosen = nearest.find(wanted[0], wanted[1], wanted[2]);
            out.indices[std::size_t(y) * width + x] = std::uint8_t(chosen);
            for (int c = 0; c < 3; ++c) {
                const int error = wanted[c] - out.palette[chosen][c];
                current[x + 1 + dir][c] += error * 7;
                next[x + 1 - dir][c] += error * 3;
                next[x + 1][c] += error * 5;
                next[x + 1 + dir][c] += error * 1;
            }
        }
        std::swap(current, next);
    }
    return out;
}

Result<QByteArray> writeGif(const IndexedPicture& picture, bool interlaced) {
    QByteArray bytes;
    // cgif wants a table whose size is a power of two from 2 to 256; unused entries stay black.
    int tableSize = 2;
    while (tableSize < int(picture.palette.size())) tableSize *= 2;
    std::vector<std::uint8_t> table(std::size_t(tableSize) * 3, 0);
    for (std::size_t i = 0; i < picture.palette.size(); ++i) std::copy_n(picture.palette[i].data(), 3, &table[i * 3]);
    std::vector<std::uint8_t> indices = picture.indices;

    CGIF_Config config{};
    config.pGlobalPalette = table.data();
    config.numGlobalPaletteEntries = std::uint16_t(tableSize);
    config.width = std::uint16_t(picture.width);
    config.height = std::uint16_t(picture.height);
    config.pWriteFn = writeTo;
    config.pContext = &bytes;
    CGIF* gif = cgif_newgif(&config);
    if (!gif) return fail(QString(), QStringLiteral("cgif could not start"));
    CGIF_FrameConfig frame{};
    frame.pImageData = indices.data();
    if (interlaced) frame.attrFlags |= CGIF_FRAME_ATTR_INTERLACED;
    const int added = cgif_addframe(gif, &frame);
    const int closed = cgif_close(gif);
    if (added != CGIF_OK || closed != CGIF_OK)
        return fail(QString(), QStringLiteral("cgif error %1").arg(added != CGIF_OK ? added : closed));
    return bytes;
}

}  // namespace korv::converter
