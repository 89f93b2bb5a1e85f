// From 中止 to a main window that takes input again, against a server that sits on the final dot:
// the real main window, session and mail module, on Qt's offscreen platform.
//
//   QT_QPA_PLATFORM=offscreen cancel_bench --server HOST:PORT [--runs N]
//
// Each run clicks 転送, waits for the progress window to show 応答待ち, presses 中止 and times the
// way back: the connection ended, the window's answer shown, input taken again.

#include "automation/registry.h"
#include "core/session.h"
#include "windows/main_window.h"
#include "windows/progress_window.h"
#include "windows/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_session.h"

namespace {

// Answers every message box at once.
class QuietPrompts : public korv::Prompts {
public:
    void message(QWidget*, const QString&, const QString&) override {}
    bool ask(QWidget*, const QString&, const QString&, const QString&) override { return false; }
    std::optional<korv::OpenFileChoice> openFile(QWidget*, const korv::OpenFileRequest&) override { return {}; }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QString server;
    int runs = 10;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--server") server = args[i + 1];
        if (args[i] == u"--runs") runs = args[i + 1].toInt();
    }
    if (server.isEmpty()) {
        std::fprintf(stderr, "usage: cancel_bench --server HOST:PORT [--runs N]\n");
        return 2;
    }
    BenchSession bench(false);
    writePhotoLike(bench.folder.filePath("korvimag.jpg"), 112, 94);  // a whole wallpaper to send
    korv::Session& session = bench.session;
    QuietPrompts prompts;
    korv::MainWindow window(session, prompts);
    window.show();
    session.setWallpaperKind(korv::WallpaperKind::Jpeg);
    (void)session.applyAccountEdit(
        {QStringLiteral("me@example.jp"), server, {}, {}, korv::ConnectionSecurity::Auto, {}});

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QSignalSpy finished(&window, &korv::MainWindow::transferFinished);
        window.onTransferClicked();
        korv::ProgressWindow* progress = nullptr;
        QElapsedTimer waiting;
        waiting.start();
        while (waiting.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            progress = window.findChild<korv::ProgressWindow*>();
            if (progress && progress->isVisible() &&
                progress->findChild<QLabel*>(QStringLiteral("stepLabel"))
                    ->text()
                    .startsWith(korv::ProgressWindow::stepText(korv::TransferStep::AwaitingReply)))
                break;
        }
        if (!progress) {
            std::fprintf(stderr, "no progress window\n");
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(progress, Qt::Key_Escape);  // 中止
        while (window.isSending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("中止 to a usable main window: median %.1f ms (min %.1f, max %.1f) over %d sends\n", ms[ms.size() / 2],
                ms.front(), ms.back(), runs);
    return 0;
}
