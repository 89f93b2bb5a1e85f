#include "converter/colour.h"

#include <cmath>
#include <vector>

namespace korv::converter {

using vips::VImage;

namespace {

const char* const kPrimariesField = "korv-nclx-primaries";
const char* const kTransferField = "korv-nclx-transfer";

// Diffuse white of high dynamic range pictures, in cd/m² (ITU-R BT.2408).
constexpr double kReferenceWhite = 203;
// HLG is displayed on a display of this peak, which sets its system gamma (ITU-R BT.2100).
constexpr double kHlgDisplayPeak = 1000;
// Below this (of reference white) a high dynamic range picture is left as it is.
constexpr double kKnee = 0.6;
// The brightest light kept apart from white, in cd/m²: what most HDR pictures are mastered for.
constexpr double kHighlightPeak = 1000;

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

std::array<double, 3> transformed(const Matrix& m, const std::array<double, 3>& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

std::array<double, 3> whiteXyz(double x, double y) {
    return {x / y, 1.0, (1 - x - y) / y};
}

// Linear RGB of these primaries to CIE XYZ, white at Y = 1.
Matrix rgbToXyz(const std::array<double, 8>& p) {
    Matrix primaries{};
    for (int c = 0; c < 3; ++c) {
        const double x = p[2 * c], y = p[2 * c + 1];
        primaries[0][c] = x / y;
        primaries[1][c] = 1;
        primaries[2][c] = (1 - x - y) / y;
    }
    const auto scale = transformed(inverse(primaries), whiteXyz(p[6], p[7]));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) primaries[r][c] *= scale[c];
    return primaries;
}

// Bradford adaptation from one white to another, in XYZ.
Matrix adaptation(const std::array<double, 3>& from, const std::array<double, 3>& to) {
    const Matrix bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const auto a = transformed(bradford, from), b = transformed(bradford, to);
    const Matrix gain{{{b[0] / a[0], 0, 0}, {0, b[1] / a[1], 0}, {0, 0, b[2] / a[2]}}};
    return multiply(inverse(bradford), multiply(gain, bradford));
}

const std::array<double, 8> kSrgbPrimaries{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

// The picture's linear RGB to linear sRGB.
Matrix toLinearSrgb(const std::array<double, 8>& primaries) {
    Matrix toXyz = rgbToXyz(primaries);
    const auto white = whiteXyz(primaries[6], primaries[7]);
    const auto d65 = whiteXyz(kSrgbPrimaries[6], kSrgbPrimaries[7]);
    if (std::abs(white[0] - d65[0]) > 1e-4 || std::abs(white[2] - d65[2]) > 1e-4)
        toXyz = multiply(adaptation(white, d65), toXyz);
    return multiply(inverse(rgbToXyz(kSrgbPrimaries)), toXyz);
}

// A coded value (0–1) to linear light: for standard dynamic range 1 is the picture's white; for
// PQ and HLG, 1 is diffuse white and highlights go above it (HLG before its system gamma).
double toLinear(double v, int transfer) {
    v = std::clamp(v, 0.0, 1.0);
    switch (transfer) {
        case 1:   // BT.709
        case 6:   // BT.601
        case 7:   // SMPTE 240M, close enough to BT.709's curve
        case 11:  // IEC 61966-2-4 (xvYCC) within 0–1
        case 12:  // BT.1361 within 0–1
        case 14:  // BT.2020, 10-bit
        case 15:  // BT.2020, 12-bit
            return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
        case 4:
            return std::pow(v, 2.2);
        case 5:
            return std::pow(v, 2.8);
        case 8:
            return v;
        case 9:
            return v <= 0 ? 0 : std::pow(10.0, (v - 1) * 2);
        case 10:
            return v <= 0 ? 0 : std::pow(10.0, (v - 1) * 2.5);
        case 17:  // SMPTE ST 428 (cinema): a plain 2.6 power
            return std::pow(v, 2.6);
        case 16: {  // PQ, SMPTE ST 2084: absolute luminance up to 10 000 cd/m²
            constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
            constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
            const double p = std::pow(v, 1 / m2);
            return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) / kReferenceWhite;
        }
        case 18: {  // HLG, scene light 0–1; the display's gamma follows on the whole pixel
            constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
            return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
        }
        default:  // sRGB, and what is unspecified or unknown
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
}

VImage lookUp(const VImage& coded, int transfer) {
    const int levels = coded.format() == VIPS_FORMAT_USHORT ? 65536 : 256;
    std::vector<float> table(static_cast<size_t>(levels));
    for (int i = 0; i < levels; ++i) table[size_t(i)] = float(toLinear(double(i) / (levels - 1), transfer));
    VipsImage* lut =
        vips_image_new_from_memory_copy(table.data(), table.size() * sizeof(float), levels, 1, 1, VIPS_FORMAT_FLOAT);
    if (!lut) throw vips::VError();
    return coded.maplut(VImage(lut));
}

VImage larger(const VImage& a, const VImage& b) {
    return (a > b).ifthenelse(a, b);
}

// Brings high dynamic range down to the wallpaper's: the brightest channel of each pixel passes
// through a curve that is the identity up to the knee and above it rolls off (Reinhard's curve,
// extended so that the peak reaches 1 exactly); the pixel is scaled by the same factor, so that
// its hue stays.
VImage toneMap(const VImage& linear) {
    const VImage brightest = larger(larger(linear[0], linear[1]), linear[2]);
    const VImage over = (brightest - kKnee) / (1 - kKnee);
    const double peak = (kHighlightPeak / kReferenceWhite - kKnee) / (1 - kKnee);
    const VImage rolled = over * (over / (peak * peak) + 1) / (over + 1) * (1 - kKnee) + kKnee;
    const VImage mapped = (brightest > kKnee).ifthenelse(rolled, brightest);
    const VImage factor = (brightest > 1e-6).ifthenelse(mapped / brightest, 1.0);
    return linear * factor;
}

}  // namespace

bool NclxColour::isSrgb() const {
    bool srgbPrimaries = true;
    for (int i = 0; i < 8; ++i) srgbPrimaries = srgbPrimaries && std::abs(primaries[i] - kSrgbPrimaries[i]) < 1e-3;
    return srgbPrimaries && !(transfer == 1 || (transfer >= 4 && transfer <= 12) || transfer >= 14);
}

void attachNclx(VImage& image, const NclxColour& colour) {
    image.set(kPrimariesField, std::vector<double>(colour.primaries.begin(), colour.primaries.end()));
    image.set(kTransferField, colour.transfer);
}

std::optional<NclxColour> nclxOf(const VImage& image) {
    if (!image.get_typeof(kPrimariesField) || !image.get_typeof(kTransferField)) return std::nullopt;
    const std::vector<double> p = image.get_array_double(kPrimariesField);
    if (p.size() != 8) return std::nullopt;
    NclxColour colour;
    std::copy(p.begin(), p.end(), colour.primaries.begin());
    colour.transfer = image.get_int(kTransferField);
    return colour;
}

VImage nclxToSrgb(const VImage& image, const NclxColour& colour) {
    const bool wide = image.format() == VIPS_FORMAT_USHORT;
    const VImage coded = image.extract_band(0, VImage::option()->set("n", 3));
    VImage linear = lookUp(wide ? coded : coded.cast(VIPS_FORMAT_UCHAR), colour.transfer);
    if (colour.transfer == 18) {
        // HLG's display light: the scene's, raised by a system gamma that follows from the
        // display's peak (1.2 at 1000 cd/m²), on the luminance of the whole pixel.
        const double gamma = 1.2 + 0.42 * std::log10(kHlgDisplayPeak / 1000);
        const VImage luminance = linear[0] * 0.2627 + linear[1] * 0.6780 + linear[2] * 0.0593;
        linear = linear * (luminance.pow(gamma - 1) * (kHlgDisplayPeak / kReferenceWhite));
    }
    if (colour.isHighDynamicRange()) linear = toneMap(linear);
    const Matrix m = toLinearSrgb(colour.primaries);
    linear = linear.recomb(VImage::new_matrixv(3, 3, m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0],
                                               m[2][1], m[2][2]));
    const VImage clipped = (linear < 0.0).ifthenelse(0.0, (linear > 1.0).ifthenelse(1.0, linear));
    const VImage encoded = (clipped <= 0.0031308).ifthenelse(clipped * 12.92, clipped.pow(1 / 2.4) * 1.055 - 0.055);
    VImage out = (encoded * 255 + 0.5).cast(VIPS_FORMAT_UCHAR);
    if (image.bands() > 3) {
        VImage alpha = image.extract_band(3);
        alpha = wide ? (alpha >> 8).cast(VIPS_FORMAT_UCHAR) : alpha.cast(VIPS_FORMAT_UCHAR);
        out = out.bandjoin(alpha);
    }
    out = out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    out.remove(kPrimariesField);
    out.remove(kTransferField);
    return out;
}

}  // namespace korv::converter
