// The framing window on a 24-megapixel JPEG: how long it takes to open (the picture decoded small
// through the real converter module), and how many times a second the live result follows a drag.
//
//   QT_QPA_PLATFORM=offscreen framing_bench [--opens N] [--moves N]

#include "automation/converter_class.h"
#include "automation/registry.h"
#include "core/session.h"
#include "windows/framing_window.h"
#include "windows/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_session.h"

int main(int argc, char* argv[]) {
    int opens = 7, moves = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--opens")) opens = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--moves")) moves = std::atoi(argv[i + 1]);
    }
    BenchSession bench;
    QApplication app(argc, argv);
    (void)bench.registry.warmUp(korv::automation::kConverterProgId);  // as the program does while idle
    korv::Session& session = bench.session;
    korv::DialogPrompts prompts;

    // The picture decoded on the converter's thread, as the main window asks for it.
    const auto preview = [&]() -> QImage {
        auto task = session.startPreview(korv::FramingWindow::previewSize(nullptr));
        QEventLoop loop;
        QObject::connect(task.get(), &korv::ConverterTask::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (!task->result()) {
            std::fprintf(stderr, "%s\n", qPrintable(task->result().failure().reason));
            std::exit(1);
        }
        return *task->result();
    };

    std::vector<double> openMs;
    for (int i = 0; i < opens; ++i) {
        QElapsedTimer timer;
        timer.start();
        korv::FramingWindow window(session, prompts, preview(), nullptr);
        window.show();
        QCoreApplication::processEvents();  // shown and painted once
        openMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(openMs.begin(), openMs.end());
    std::printf("opening on a 6000 × 4000 JPEG: median %.1f ms (min %.1f, max %.1f) over %d opens\n",
                openMs[openMs.size() / 2], openMs.front(), openMs.back(), opens);

    korv::FramingWindow window(session, prompts, preview(), nullptr);
    window.show();
    QCoreApplication::processEvents();
    korv::FrameView* view = window.view();
    for (int i = 0; i < 10; ++i) QTest::keyClick(view, Qt::Key_Minus);
    int updates = 0;
    QObject::connect(view, &korv::FrameView::frameChanged, [&] { ++updates; });
    const QPoint start = view->frame().center().toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < moves; ++i) {
        // Back and forth across the picture, as a hand drags.
        const int dx = int(120 * std::sin(i / 15.0)), dy = int(60 * std::cos(i / 23.0));
        QTest::mouseMove(view, start + QPoint(dx, dy));
        QCoreApplication::processEvents();  // the frame, the live result and the window repainted
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QTest::mouseRelease(view, Qt::LeftButton);
    std::printf("dragging: %d updates in %.3f s, %.0f updates a second (%.2f ms each)\n", updates, seconds,
                updates / seconds, seconds * 1000 / std::max(1, updates));
    return 0;
}
