// From 中止 during the conversion of a 200-megapixel photograph to a main window that takes input
// again: the real main window, session and converter module, on Qt's offscreen platform.
//
//   QT_QPA_PLATFORM=offscreen conversion_cancel_bench [--runs N] [--width W --height H]
//
// Each run clicks 変換実行, waits for the progress window, presses 中止 (Esc) and times the way
// back to a window that takes input; then how long a preview asked for at once takes, against the
// same preview with nothing before it: the difference is how long the stopped conversion's thread
// went on, which the next call waits for.

#include "automation/registry.h"
#include "core/session.h"
#include "windows/main_window.h"
#include "windows/progress_window.h"
#include "windows/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_session.h"

namespace {

class QuietPrompts : public korv::Prompts {
public:
    void message(QWidget*, const QString& text, const QString&) override { messages << text; }
    bool ask(QWidget*, const QString&, const QString&, const QString&) override { return false; }
    std::optional<korv::OpenFileChoice> openFile(QWidget*, const korv::OpenFileRequest&) override { return {}; }
    QStringList messages;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int runs = 7, width = 16320, height = 12240;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs") runs = args[i + 1].toInt();
        if (args[i] == u"--width") width = args[i + 1].toInt();
        if (args[i] == u"--height") height = args[i + 1].toInt();
    }
    BenchSession bench(false);
    const QString photo = bench.folder.filePath(QStringLiteral("huge.jpg"));
    writePhotoLike(photo, width, height);
    korv::Session& session = bench.session;
    QuietPrompts prompts;
    korv::MainWindow window(session, prompts);
    window.show();
    (void)bench.registry.warmUp(korv::automation::kConverterProgId);  // as the program does while idle
    window.takeDroppedFile(photo);

    // A preview of the photo alone, with nothing before it: what the stopped conversion adds to
    // the next call is the rest.
    const auto timePreview = [&session] {
        QElapsedTimer timer;
        timer.start();
        auto preview = session.startPreview(QSize(64, 48));
        QEventLoop loop;
        QObject::connect(preview.get(), &korv::ConverterTask::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    std::vector<double> back, stopped, alone;
    for (int i = 0; i < runs; ++i) alone.push_back(timePreview());
    for (int i = 0; i < runs; ++i) {
        window.onConvertClicked();
        korv::ProgressWindow* progress = nullptr;
        QElapsedTimer waiting;
        waiting.start();
        while (!progress && waiting.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            progress = qobject_cast<korv::ProgressWindow*>(QApplication::activeModalWidget());
        }
        if (!progress) {
            std::fprintf(stderr, "no progress window: %s\n", qPrintable(prompts.messages.join("; ")));
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(progress, Qt::Key_Escape);  // 中止
        while (window.isConverting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        back.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The stopped conversion's thread: a preview asked for now waits for it to end.
        stopped.push_back(back.back() + timePreview());
    }
    if (!prompts.messages.isEmpty()) std::fprintf(stderr, "said: %s\n", qPrintable(prompts.messages.join("; ")));
    std::printf(
        "%d × %d JPEG: 中止 to a usable main window median %.1f ms (min %.1f, max %.1f); "
        "中止 to a 64 × 48 preview asked for then being there median %.1f ms, against %.1f ms for the "
        "preview alone: the stopped conversion held the next call up by about %.1f ms; over %d runs\n",
        width, height, median(back), *std::min_element(back.begin(), back.end()),
        *std::max_element(back.begin(), back.end()), median(stopped), median(alone),
        median(stopped) - median(alone), runs);
    return 0;
}
