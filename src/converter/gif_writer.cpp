#include "converter/gif_writer.h"

#include <cgif.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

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
    Moments& operator+=(const Moments& o) {
        count += o.count;
        for (int c = 0; c < 3; ++c) {
            sum[c] += o.sum[c];
            squares[c] += o.squares[c];
        }
        return *this;
    }
    Moments operator-(const Moments& o) const {
        Moments d = *this;
        d.count -= o.count;
        for (int c = 0; c < 3; ++c) {
            d.sum[c] -= o.sum[c];
            d.squares[c] -= o.squares[c];
        }
        return d;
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
    double error = moments.error();  // -1 when the box cannot be split
};

Moments momentsOf(const std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
    Moments m;
    for (std::size_t i = begin; i < end; ++i) m.add(entries[i]);
    return m;
}

// Splits the boxes with the largest squared error, each along its widest channel at the point
// that leaves the least error on both sides, until there are `wanted` of them.
std::vector<Rgb> medianCut(std::vector<Entry>& entries, int wanted, std::vector<int>& assigned) {
    std::vector<Box> boxes{{0, entries.size(), momentsOf(entries, 0, entries.size())}};
    std::array<Moments, 256> byValue;
    while (int(boxes.size()) < wanted) {
        auto worst = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return (a.end - a.begin > 1 ? a.error : -1) < (b.end - b.begin > 1 ? b.error : -1);
        });
        if (worst->end - worst->begin < 2 || worst->error <= 0) break;
        const Box box = *worst;
        int channel = 0;
        for (int c = 1; c < 3; ++c)
            if (box.moments.error(c) > box.moments.error(channel)) channel = c;
        // The box's colours gathered by their value in that channel: the split is between two
        // values, so 256 sums are all it needs.
        int low = 255, high = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            low = std::min<int>(low, entries[i].colour[channel]);
            high = std::max<int>(high, entries[i].colour[channel]);
        }
        std::fill(byValue.begin() + low, byValue.begin() + high + 1, Moments{});
        for (std::size_t i = box.begin; i < box.end; ++i) byValue[entries[i].colour[channel]].add(entries[i]);
        Moments left, bestLeft;
        double bestError = std::numeric_limits<double>::max();
        int bestValue = -1;
        for (int v = low; v < high; ++v) {
            if (byValue[v].count == 0) continue;
            left += byValue[v];
            const Moments right = box.moments - left;
            if (right.count <= 0) break;
            const double e = left.error() + right.error();
            if (e < bestError) {
                bestError = e;
                bestValue = v;
                bestLeft = left;
            }
        }
        if (bestValue < 0) break;  // every colour of the box has the same value there
        const auto middle =
            std::partition(entries.begin() + std::ptrdiff_t(box.begin), entries.begin() + std::ptrdiff_t(box.end),
                           [&](const Entry& e) { return e.colour[channel] <= bestValue; });
        const std::size_t split = std::size_t(middle - entries.begin());
        *worst = Box{box.begin, split, bestLeft};
        boxes.push_back(Box{split, box.end, box.moments - bestLeft});
    }
    std::vector<Rgb> palette;
    assigned.assign(entries.size(), 0);
    for (const Box& b : boxes) {
        std::fill(assigned.begin() + std::ptrdiff_t(b.begin), assigned.begin() + std::ptrdiff_t(b.end),
                  int(palette.size()));
        palette.push_back(b.moments.mean());
    }
    return palette;
}

// Nearest palette colour by plain RGB distance. The palette is kept sorted along its principal
// axis, the direction in which its colours spread most: a search starts where the projection
// matches and stops on each side once the projection alone is further away than the best match
// found, which for a photograph's palette leaves a handful of candidates.
class NearestColour {
public:
    explicit NearestColour(const std::vector<Rgb>& palette) {
        const auto axis = principalAxis(palette);
        std::vector<std::pair<float, int>> projected;
        for (std::size_t i = 0; i < palette.size(); ++i)
            projected.push_back({project(axis, palette[i][0], palette[i][1], palette[i][2]), int(i)});
        std::sort(projected.begin(), projected.end());
        axis_ = axis;
        position_.resize(palette.size());
        for (std::size_t k = 0; k < projected.size(); ++k) {
            const int i = projected[k].second;
            sorted_.push_back({projected[k].first, palette[i][0], palette[i][1], palette[i][2], i});
            position_[i] = int(k);
        }
    }

    // `guess` is a palette index likely to be close (the previous pixel's, the colour's box):
    // starting from its distance, the search stops much sooner.
    int find(int r, int g, int b, int guess) const {
        const int n = int(sorted_.size());
        const float p = project(axis_, r, g, b);
        int best = position_[guess];
        int bestDistance = distance(best, r, g, b);
        int up = int(std::lower_bound(sorted_.begin(), sorted_.end(), p,
                                      [](const Candidate& c, float v) { return c.projection < v; }) -
                     sorted_.begin());
        int down = up - 1;
        while (up < n || down >= 0) {
            if (up < n) {
                const float d = sorted_[up].projection - p;
                if (d * d >= float(bestDistance)) {
                    up = n;
                } else {
                    consider(up++, r, g, b, best, bestDistance);
                }
            }
            if (down >= 0) {
                const float d = p - sorted_[down].projection;
                if (d * d >= float(bestDistance)) {
                    down = -1;
                } else {
                    consider(down--, r, g, b, best, bestDistance);
                }
            }
        }
        return sorted_[best].index;
    }

private:
    struct Candidate {
        float projection;
        int r, g, b;
        int index;
    };

    static float project(const std::array<float, 3>& axis, int r, int g, int b) {
        return axis[0] * float(r) + axis[1] * float(g) + axis[2] * float(b);
    }

    // The unit vector along which the palette varies most, by power iteration on its covariance.
    static std::array<float, 3> principalAxis(const std::vector<Rgb>& palette) {
        double mean[3] = {};
        for (const Rgb& c : palette)
            for (int k = 0; k < 3; ++k) mean[k] += c[k];
        for (double& m : mean) m /= double(palette.size());
        double cov[3][3] = {};
        for (const Rgb& c : palette)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) cov[a][b] += (c[a] - mean[a]) * (c[b] - mean[b]);
        double v[3] = {0.58, 0.58, 0.58};
        for (int step = 0; step < 12; ++step) {
            double w[3] = {};
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) w[a] += cov[a][b] * v[b];
            const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            if (length <= 0) break;
            for (int a = 0; a < 3; ++a) v[a] = w[a] / length;
        }
        return {float(v[0]), float(v[1]), float(v[2])};
    }

    int distance(int k, int r, int g, int b) const {
        const int dr = sorted_[k].r - r, dg = sorted_[k].g - g, db = sorted_[k].b - b;
        return dr * dr + dg * dg + db * db;
    }

    void consider(int k, int r, int g, int b, int& best, int& bestDistance) const {
        const int d = distance(k, r, g, b);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }

    std::array<float, 3> axis_{};
    std::vector<int> position_;  // sorted position of each palette index
    std::vector<Candidate> sorted_;
};

// Lloyd's k-means on the distinct colours, weighted by how often each occurs: moves each palette
// colour to the mean of the colours nearest to it.
void refine(std::vector<Rgb>& palette, const std::vector<Entry>& entries, std::vector<int>& assigned, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        const NearestColour nearest(palette);
        std::vector<Moments> cells(palette.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Entry& e = entries[k];
            assigned[k] = nearest.find(e.colour[0], e.colour[1], e.colour[2], assigned[k]);
            cells[assigned[k]].add(e);
        }
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (cells[i].count > 0) palette[i] = cells[i].mean();
    }
}

std::vector<Entry> grouped(const std::vector<Entry>& entries, int droppedBits) {
    struct Sum {
        std::uint32_t count = 0;
        std::array<std::uint32_t, 3> colour{};
    };
    QHash<std::uint32_t, Sum> sums;
    sums.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries) {
        const std::uint32_t key = std::uint32_t(e.colour[0] >> droppedBits) << 16 |
                                  std::uint32_t(e.colour[1] >> droppedBits) << 8 | (e.colour[2] >> droppedBits);
        Sum& sum = sums[key];
        sum.count += e.count;
        for (int c = 0; c < 3; ++c) sum.colour[c] += e.count * e.colour[c];
    }
    std::vector<Entry> groups;
    groups.reserve(std::size_t(sums.size()));
    for (const Sum& sum : sums) {
        Rgb mean{};
        for (int c = 0; c < 3; ++c) mean[c] = std::uint8_t((sum.colour[c] + sum.count / 2) / sum.count);
        groups.push_back({mean, sum.count});
    }
    return groups;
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
            index.insert(keyOf(e.colour.data()), std::uint8_t(out.palette.size()));
            out.palette.push_back(e.colour);
        }
        for (std::size_t i = 0; i < pixels; ++i) out.indices[i] = index.value(keyOf(rgb + 3 * i));
        return out;
    }

    // The palette is chosen from colours taken together when they differ only in their lowest
    // bits, each group at its exact mean: about a third fewer to split and assign, at no cost a
    // wallpaper shows.
    std::vector<Entry> groups = grouped(entries, 2);
    std::vector<int> assigned;
    out.palette = medianCut(groups, maxColours, assigned);
    refine(out.palette, groups, assigned, 1);
    const NearestColour nearest(out.palette);

    if (!dither) {
        QHash<std::uint32_t, std::uint8_t> cache;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = rgb + 3 * i;
            const auto key = keyOf(p);
            auto hit = cache.constFind(key);
            if (hit == cache.constEnd()) hit = cache.insert(key, std::uint8_t(nearest.find(p[0], p[1], p[2], 0)));
            out.indices[i] = *hit;
        }
        return out;
    }

    // Floyd–Steinberg, serpentine, the error carried at four fifths of its strength: full-strength
    // diffusion adds more grain at this size than the banding it hides (on the benchmark's
    // photograph 0.7 dB less PSNR than this, which is within 0.2 dB of libimagequant's).
    std::vector<std::array<int, 3>> current(std::size_t(width) + 2), next(std::size_t(width) + 2);
    int previous = 0;
    for (int y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), std::array<int, 3>{});
        const bool forward = y % 2 == 0;
        for (int step = 0; step < width; ++step) {
            const int x = forward ? step : width - 1 - step;
            const int dir = forward ? 1 : -1;
            const std::uint8_t* p = rgb + 3 * (std::size_t(y) * width + x);
            int wanted[3];
            for (int c = 0; c < 3; ++c) wanted[c] = std::clamp(p[c] + (current[x + 1][c] + 10) / 20, 0, 255);
            const int chosen = previous = nearest.find(wanted[0], wanted[1], wanted[2], previous);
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
