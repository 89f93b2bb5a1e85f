// The first conversion after start-up against the later ones, as the program does them: the real
// converter module through the registry, warmed up on a thread of its own as main() does once the
// window is shown, then the same 24-megapixel JPEG converted again and again.
//
//   first_conversion_bench [--cold] [--runs N] [--pause-ms MS]
//
// --cold leaves the warm-up out (what the first conversion cost before it); --pause-ms is the time
// a person takes to choose a picture after the window appears (default 1500 ms). Prints each
// conversion's time, the first against the median of the others.

#include "automation/converter_class.h"
#include "automation/registry.h"
#include "core/session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_session.h"

int main(int argc, char* argv[]) {
    bool cold = false;
    int runs = 9, pauseMs = 1500;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--cold")) cold = true;
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--pause-ms") && i + 1 < argc) pauseMs = std::atoi(argv[++i]);
    }
    BenchSession bench;  // the photograph is made before any image library is loaded here
    QCoreApplication app(argc, argv);
    korv::automation::Registry& registry = bench.registry;
    korv::Session& session = bench.session;

    std::thread warmUp;
    if (!cold) warmUp = std::thread([&] { (void)registry.warmUp(korv::automation::kConverterProgId); });
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // As the main window does it: started here, converted on the converter's thread.
        auto started = session.startConversion();
        if (!started) {
            std::fprintf(stderr, "%s\n", qPrintable(started.failure().reason));
            return 1;
        }
        QEventLoop loop;
        QObject::connect(started->get(), &korv::ConverterTask::finished, &loop, &QEventLoop::quit);
        loop.exec();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!(*started)->result()) {
            std::fprintf(stderr, "%s\n", qPrintable((*started)->result().failure().reason));
            return 1;
        }
    }
    if (warmUp.joinable()) warmUp.join();
    std::vector<double> later(times.begin() + 1, times.end());
    std::sort(later.begin(), later.end());
    const double median =
        later.size() % 2 ? later[later.size() / 2] : (later[later.size() / 2 - 1] + later[later.size() / 2]) / 2;
    std::printf("%s: first %.1f ms, later median %.1f ms (min %.1f, max %.1f), first/later %.2f\n",
                cold ? "without warm-up" : "warmed up", times[0], median, later.front(), later.back(),
                times[0] / median);
    return 0;
}
