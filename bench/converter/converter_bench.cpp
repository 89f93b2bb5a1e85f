// How fast, how lean and how good the wallpaper conversion is, on a 24-megapixel photograph.
//
// Speed: ConvertFiles (through the automation object, as the main window calls it) against the
// floor, libjpeg-turbo decoding the same file at 1/8 scale (every compressed byte must be decoded
// whatever the output size). Memory: the peak resident size of a fresh process that does one
// conversion and nothing else, so the figure is the component's own. First use: in a fresh
// process, the first ConvertFiles after korvimag_warm_up ran on a background thread, against the
// median of the later ones. Preview: RenderPreview of the same photograph for the framing window.
// Quality: PSNR of the GIF and JPEG wallpapers against the same 112 × 94 reduction before palette
// or JPEG coding.
//
//   converter_bench [google-benchmark flags]
//   converter_bench --make-huge PATH           writes the 16320 × 12240 JPEG of huge_vs_vipsthumbnail.sh
//   converter_bench --convert SOURCE FOLDER TYPE   one ConvertFiles in this process, nothing else
//   converter_bench --make-photo PATH WIDTH HEIGHT the bench photograph at that size (.png, .bmp, ...)
//   converter_bench --time SOURCE FOLDER TYPE RUNS ConvertFiles RUNS times in this process: median
//   converter_bench --cancel-latency SOURCE FOLDER DELAY_MS
//                                                  Cancel DELAY_MS into a conversion: how soon it ends

#include "converter/pipeline.h"  // first: libvips before Qt's keywords

#include "converter/easythumbnail.h"
#include "converter/source_file.h"
#include "core/converter_job.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace korv::converter;
using korv::automation::Object;
using korv::automation::Variant;
using vips::VImage;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Files {
    QString jpeg, png, tiff;  // the same photograph three times
    QString output;           // TargetFolder
};
Files files;

// A sky-to-ground gradient, light and shade at three scales, a cellular texture (stones,
// leaves) and sensor grain: smooth areas and fine detail, as a photograph has, so the JPEG's
// entropy coding does realistic work.
VImage photoLike(int width = kWidth, int height = kHeight) {
    const VImage xyz = VImage::xyz(width, height);
    const VImage x = xyz[0] / double(width);
    const VImage y = xyz[1] / double(height);
    const auto perlin = [&](int cell) {
        return VImage::perlin(width, height, VImage::option()->set("cell_size", cell));
    };
    const VImage light = perlin(900) * 0.5 + perlin(160) * 0.3 + perlin(24) * 0.2;
    const VImage stones = VImage::worley(width, height, VImage::option()->set("cell_size", 90)) / 90.0;
    const VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("mean", 0.0)->set("sigma", 5.0));
    const VImage red = x * 40 + y * 120 + light * 45 + stones * 30 + grain + 70;
    const VImage green = y * 60 - x * 30 + light * 40 + stones * 25 + grain + 110;
    const VImage blue = y * -140 + light * 35 + stones * 15 + grain + 190;
    return VImage::bandjoin({red, green, blue})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void makeFiles(const QString& folder) {
    files.jpeg = folder + "/photo.jpg";
    files.png = folder + "/photo.png";
    files.tiff = folder + "/photo.tif";
    files.output = folder + "/out";
    QDir().mkpath(files.output);
    const VImage photo = photoLike().copy_memory();
    // Quality 92 with 4:2:0 chroma, as cameras and phones write.
    photo.jpegsave(files.jpeg.toUtf8().constData(),
                   VImage::option()->set("Q", 92)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON));
    photo.pngsave(files.png.toUtf8().constData());
    photo.tiffsave(files.tiff.toUtf8().constData());
    std::printf("photograph %d x %d: JPEG q92 %.1f MB, PNG %.1f MB, TIFF %.1f MB\n", kWidth, kHeight,
                double(QFile(files.jpeg).size()) / 1e6, double(QFile(files.png).size()) / 1e6,
                double(QFile(files.tiff).size()) / 1e6);
}

void set(Object& converter, const QString& name, const Variant& value) {
    if (!converter.setProperty(name, value)) {
        std::fprintf(stderr, "property %s refused\n", qPrintable(name));
        std::exit(2);
    }
}

// The 23 settings the main window stores.
std::unique_ptr<Object> makeConverter(const QString& folder, const QString& type) {
    std::unique_ptr<Object> c = std::make_unique<EasyThumbnail>();
    // The program's own list, then another target type where one is asked for.
    const korv::WallpaperKind kind = type == u"jpeg" ? korv::WallpaperKind::Jpeg : korv::WallpaperKind::Gif;
    for (const auto& [name, value] : korv::converterJob(folder + "/korvimag.log", folder, kind)) set(*c, name, value);
    if (type != u"gif" && type != u"jpeg") set(*c, "TargetImageType", Variant(type));
    return c;
}

QString convertOnce(const QString& source, const QString& folder, const QString& type) {
    auto converter = makeConverter(folder, type);
    QList<Variant> args{Variant(source)};
    auto answer = converter->invoke("ConvertFiles", args);
    return answer ? answer->toString() : answer.failure().reason;
}

// RenderPreview as the framing window asks for it.
QString previewOnce(const QString& source, int width, int height) {
    auto converter = makeConverter(files.output, "gif");
    QList<Variant> args{Variant(source), Variant(std::int16_t(width)), Variant(std::int16_t(height))};
    auto answer = converter->invoke("RenderPreview", args);
    return answer ? QString() : answer.failure().reason;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// libjpeg-turbo at 1/8 scale: 6000 × 4000 → 750 × 500.
bool turboDecodeEighth(tjhandle tj, const QByteArray& jpeg, std::vector<unsigned char>& out) {
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj, data, jpeg.size(), &width, &height, &subsampling, &colourspace) != 0) return false;
    out.resize(size_t(width / 8) * (height / 8) * 3);
    return tjDecompress2(tj, data, jpeg.size(), out.data(), width / 8, 0, height / 8, TJPF_RGB, 0) == 0;
}

// --- Timed runs -------------------------------------------------------------------------------

void floorReadAndDecode(benchmark::State& state) {
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        const QByteArray jpeg = readFile(files.jpeg);
        if (!turboDecodeEighth(tj, jpeg, pixels)) state.SkipWithError(tjGetErrorStr2(tj));
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(tj);
}

void floorDecodeOnly(benchmark::State& state) {
    tjhandle tj = tjInitDecompress();
    const QByteArray jpeg = readFile(files.jpeg);
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        if (!turboDecodeEighth(tj, jpeg, pixels)) state.SkipWithError(tjGetErrorStr2(tj));
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(tj);
}

void previewForFraming(benchmark::State& state, const QString* source, int width, int height) {
    for (auto _ : state) {
        const QString reason = previewOnce(*source, width, height);
        if (!reason.isEmpty()) state.SkipWithError(reason.toStdString().c_str());
    }
}

void convertFiles(benchmark::State& state, const QString* source, const char* type) {
    for (auto _ : state) {
        const QString reason = convertOnce(*source, files.output, type);
        if (!reason.isEmpty()) state.SkipWithError(reason.toStdString().c_str());
    }
}

// Keeps the median of each benchmark (in milliseconds) for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// --- Peak memory, each in a fresh process -----------------------------------------------------

// The high-water mark of this process's own resident memory, in KiB.
long peakResidentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

int firstVersusLater(const QString& source, const QString& folder, bool warmUp, int later);

int childWork(int argc, char** argv) {
    const std::string mode = argv[2];
    if (mode == "turbojpeg" && argc == 4) {
        tjhandle tj = tjInitDecompress();
        std::vector<unsigned char> pixels;
        const bool ok = turboDecodeEighth(tj, readFile(argv[3]), pixels);
        tjDestroy(tj);
        return ok ? 0 : 1;
    }
    (void)initImageLibraries();
    if (mode == "idle" && argc == 4) {
        makeConverter(argv[3], "gif");
        return 0;
    }
    if (mode == "convert" && argc == 6) return convertOnce(argv[3], argv[4], argv[5]).isEmpty() ? 0 : 1;
    if (mode == "first" && argc == 6) return firstVersusLater(argv[4], argv[5], std::string(argv[3]) == "warm", 9);
    return 2;
}

// Runs `/proc/self/exe args...` and returns what it printed; empty when it failed.
std::string runChild(std::vector<std::string> all) {
    all.insert(all.begin(), "converter_bench");
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return report;
}

// In a fresh process: korvimag_warm_up's work on a background thread (as the program starts it),
// then the first conversion and `later` more, each timed alone. Prints the first and the median
// of the later ones, in milliseconds.
int firstVersusLater(const QString& source, const QString& folder, bool warmUp, int later) {
    if (warmUp) std::thread([] { warmUpComponent(); }).join();
    const auto timeOne = [&] {
        const auto start = std::chrono::steady_clock::now();
        if (!convertOnce(source, folder, "gif").isEmpty()) return -1.0;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const double first = timeOne();
    std::vector<double> rest;
    for (int i = 0; i < later; ++i) rest.push_back(timeOne());
    std::sort(rest.begin(), rest.end());
    std::printf("%.2f %.2f\n", first, rest[rest.size() / 2]);
    return first < 0 ? 1 : 0;
}

// A child reports its own VmHWM on stdout: the kernel's ru_maxrss for a child would also count
// the pages it shared with this (much larger) process between fork and exec.
int childMain(int argc, char** argv) {
    const int result = childWork(argc, argv);
    std::printf("%ld\n", peakResidentKiB());
    return result;
}

// Peak resident size in MiB of `/proc/self/exe --child args...`, the largest of three runs.
double childPeakMiB(const std::vector<std::string>& args) {
    long peakKiB = 0;
    for (int run = 0; run < 3; ++run) {
        std::vector<std::string> all{"converter_bench", "--child"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string report;
        char buffer[256];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
        close(out[0]);
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "child %s failed\n", args.front().c_str());
            return -1;
        }
        peakKiB = std::max(peakKiB, std::atol(report.c_str()));
    }
    return double(peakKiB) / 1024.0;
}

// --- Quality ----------------------------------------------------------------------------------

double psnr(const QString& wallpaper, const VImage& reference) {
    VImage coded = VImage::new_from_file(wallpaper.toUtf8().constData());
    if (coded.has_alpha()) coded = coded.flatten();
    coded = coded.colourspace(VIPS_INTERPRETATION_sRGB).extract_band(0, VImage::option()->set("n", 3));
    const VImage difference = coded.cast(VIPS_FORMAT_DOUBLE) - reference.cast(VIPS_FORMAT_DOUBLE);
    const double mse = (difference * difference).avg();
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
}

}  // namespace

// 16320 × 12240, the size of the largest phone and medium-format photographs: the bench
// photograph's texture, enlarged, with fresh sensor grain at full size, streamed to the file.
int makeHuge(const char* path) {
    if (!initImageLibraries()) return 1;
    const VImage texture = photoLike().resize(16320.0 / kWidth, VImage::option()->set("kernel", VIPS_KERNEL_LINEAR));
    const VImage grain = VImage::gaussnoise(16320, 12240, VImage::option()->set("mean", 0.0)->set("sigma", 3.0));
    (texture + grain)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(path, VImage::option()->set("Q", 92)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON));
    return 0;
}

// The bench photograph at any size, in the format the name's extension says (BMP through
// ImageMagick, as cameras' software writes it: 24 bits, bottom-up).
int makePhoto(const char* path, int width, int height) {
    if (!initImageLibraries()) return 1;
    photoLike(width, height).write_to_file(path);
    return 0;
}

// ConvertFiles in this process: one untimed, then `runs` timed; prints the median and the
// fastest in milliseconds.
int timeInProcess(const QString& source, const QString& folder, const QString& type, int runs) {
    if (!initImageLibraries() || !convertOnce(source, folder, type).isEmpty()) return 1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!convertOnce(source, folder, type).isEmpty()) return 1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("ConvertFiles %s -> %s, in process: median %.2f ms, fastest %.2f ms (%d runs)\n",
                qPrintable(QFileInfo(source).fileName()), qPrintable(type), times[times.size() / 2], times.front(),
                runs);
    return 0;
}

// 中止 in the middle of a conversion: ConvertFiles on another thread, Cancel after `delayMs`,
// and how long the call took to return after it. Prints Cancel's answer, the reason and the
// latency in milliseconds.
int cancelLatency(const QString& source, const QString& folder, int delayMs) {
    if (!initImageLibraries()) return 1;
    auto converter = makeConverter(folder, "gif");
    std::chrono::steady_clock::time_point cancelledAt, returnedAt;
    QString reason;
    std::thread worker([&] {
        QList<Variant> args{Variant(source)};
        auto answer = converter->invoke("ConvertFiles", args);
        returnedAt = std::chrono::steady_clock::now();
        reason = answer ? answer->toString() : answer.failure().reason;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    cancelledAt = std::chrono::steady_clock::now();
    const auto answer = converter->invoke("Cancel");
    worker.join();
    std::printf("%s: Cancel after %d ms answered %s; returned %.1f ms later with \"%s\"\n",
                qPrintable(QFileInfo(source).fileName()), delayMs, answer && answer->toBool() ? "True" : "False",
                std::chrono::duration<double, std::milli>(returnedAt - cancelledAt).count(), qPrintable(reason));
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return childMain(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make-huge") == 0) return makeHuge(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--make-photo") == 0)
        return makePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0) {
        if (!initImageLibraries()) return 1;
        return convertOnce(argv[2], argv[3], argv[4]).isEmpty() ? 0 : 1;
    }
    if (argc == 6 && std::strcmp(argv[1], "--time") == 0)
        return timeInProcess(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    if (argc == 5 && std::strcmp(argv[1], "--cancel-latency") == 0)
        return cancelLatency(argv[2], argv[3], std::atoi(argv[4]));

    if (!initImageLibraries()) return 1;
    QTemporaryDir work;
    makeFiles(work.path());

    const auto timed = [](benchmark::internal::Benchmark* b, int repetitions) {
        b->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    };
    timed(benchmark::RegisterBenchmark("floor: read + turbojpeg 1/8", floorReadAndDecode), 31);
    timed(benchmark::RegisterBenchmark("floor: turbojpeg 1/8 from memory", floorDecodeOnly), 31);
    timed(benchmark::RegisterBenchmark("ConvertFiles jpeg -> gif", convertFiles, &files.jpeg, "gif"), 31);
    timed(benchmark::RegisterBenchmark("ConvertFiles jpeg -> jpeg", convertFiles, &files.jpeg, "jpeg"), 31);
    timed(benchmark::RegisterBenchmark("RenderPreview jpeg 800x600", previewForFraming, &files.jpeg, 800, 600), 31);
    timed(benchmark::RegisterBenchmark("RenderPreview jpeg 1024x768", previewForFraming, &files.jpeg, 1024, 768), 31);
    timed(benchmark::RegisterBenchmark("ConvertFiles png -> gif", convertFiles, &files.png, "gif"), 5);
    timed(benchmark::RegisterBenchmark("ConvertFiles tiff -> gif", convertFiles, &files.tiff, "gif"), 5);

    // Repetitions of all benchmarks are interleaved at random, so that load from elsewhere on
    // the machine falls on the floor and on the conversions alike. A flag given later wins.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average before the run: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto median = [&](const char* name) {
        const auto it = reporter.medians.find(name);
        return it == reporter.medians.end() ? NAN : it->second;
    };
    const double floorRead = median("floor: read + turbojpeg 1/8");
    const double floorMemory = median("floor: turbojpeg 1/8 from memory");
    const double toGif = median("ConvertFiles jpeg -> gif");
    std::printf("\n== Speed (medians) ==\n");
    std::printf("floor, read + decode at 1/8:       %8.2f ms\n", floorRead);
    std::printf("floor, decode at 1/8 from memory:  %8.2f ms\n", floorMemory);
    std::printf("ConvertFiles 6000x4000 JPEG -> GIF: %8.2f ms\n", toGif);
    std::printf("ConvertFiles 6000x4000 JPEG -> JPG: %8.2f ms\n", median("ConvertFiles jpeg -> jpeg"));
    std::printf("ConvertFiles 6000x4000 PNG  -> GIF: %8.2f ms\n", median("ConvertFiles png -> gif"));
    std::printf("ConvertFiles 6000x4000 TIFF -> GIF: %8.2f ms\n", median("ConvertFiles tiff -> gif"));
    std::printf("RenderPreview 6000x4000 JPEG  800x600: %8.2f ms  (target well under 150)\n",
                median("RenderPreview jpeg 800x600"));
    std::printf("RenderPreview 6000x4000 JPEG 1024x768: %8.2f ms  (target well under 150)\n",
                median("RenderPreview jpeg 1024x768"));
    std::printf("ratio JPEG -> GIF / floor (read + decode): %.2f  (target <= 1.15)\n", toGif / floorRead);
    std::printf("ratio JPEG -> GIF / floor (decode only):   %.2f\n", toGif / floorMemory);

    std::printf("\n== First conversion in a fresh process (ms; median of 5 processes) ==\n");
    for (const char* warm : {"warm", "cold"}) {
        std::vector<double> firsts, laters;
        for (int run = 0; run < 5; ++run) {
            const std::string report =
                runChild({"--child", "first", warm, files.jpeg.toStdString(), files.output.toStdString()});
            double first = 0, later = 0;
            if (std::sscanf(report.c_str(), "%lf %lf", &first, &later) != 2) continue;
            firsts.push_back(first);
            laters.push_back(later);
        }
        if (firsts.empty()) continue;
        std::sort(firsts.begin(), firsts.end());
        std::sort(laters.begin(), laters.end());
        const double first = firsts[firsts.size() / 2], later = laters[laters.size() / 2];
        std::printf("%s: first %7.2f, later (median of 9) %7.2f, first / later %.2f%s\n",
                    warm == std::string("warm") ? "after korvimag_warm_up" : "without warm-up       ", first, later,
                    first / later, warm == std::string("warm") ? "  (target <= 1.10)" : "");
    }

    const std::string out = files.output.toStdString();
    std::printf("\n== Peak resident memory, fresh process each (max of 3) ==\n");
    const double idle = childPeakMiB({"idle", out});
    const double jpegToGif = childPeakMiB({"convert", files.jpeg.toStdString(), out, "gif"});
    std::printf("component loaded, no conversion:   %6.1f MiB\n", idle);
    std::printf("ConvertFiles JPEG -> GIF:          %6.1f MiB  (target <= 80)\n", jpegToGif);
    std::printf("ConvertFiles JPEG -> JPG:          %6.1f MiB\n",
                childPeakMiB({"convert", files.jpeg.toStdString(), out, "jpeg"}));
    std::printf("ConvertFiles PNG  -> GIF:          %6.1f MiB\n",
                childPeakMiB({"convert", files.png.toStdString(), out, "gif"}));
    std::printf("ConvertFiles TIFF -> GIF:          %6.1f MiB\n",
                childPeakMiB({"convert", files.tiff.toStdString(), out, "gif"}));
    std::printf("floor process (turbojpeg 1/8):     %6.1f MiB\n",
                childPeakMiB({"turbojpeg", files.jpeg.toStdString()}));

    // The reference is the component's own reduction, taken before any coding.
    auto source = SourceFile::open(files.jpeg);
    if (!source) return 1;
    auto picture = Picture::open(*source, JobSettings{});
    if (!picture) return 1;
    auto rendered = renderWallpaper(*picture, JobSettings{});
    if (!rendered) return 1;
    const VImage reference = *rendered;
    const bool converted = convertOnce(files.jpeg, files.output, "gif").isEmpty() &&
                           convertOnce(files.jpeg, files.output, "jpeg").isEmpty();
    if (!converted) return 1;
    const QString gif = files.output + "/photo.gif", jpg = files.output + "/photo.jpg";
    std::printf("\n== Quality against the uncoded 112x94 reduction ==\n");
    std::printf("GIF  (256 colours, dithered): PSNR %.2f dB, %lld bytes\n", psnr(gif, reference), QFile(gif).size());
    std::printf("JPEG (quality 75, 4:4:4):     PSNR %.2f dB, %lld bytes\n", psnr(jpg, reference), QFile(jpg).size());
    return 0;
}
