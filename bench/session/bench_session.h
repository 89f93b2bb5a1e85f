#pragma once

// What the program's own benchmarks share: a session with the real converter, in a folder of its
// own, with a 24-megapixel photograph chosen.
//
// The photograph: light and shade: light and shade at three scales and sensor grain,
// written as a JPEG at quality 90 by libvips in a child process, so that the process measuring
// starts with no image library of its own loaded.

#include "automation/converter_class.h"
#include "automation/registry.h"
#include "core/session.h"

#include <QString>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

// Qt makes "signals" a keyword; GLib's headers use it as a name.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

inline void writePhotoLike(const QString& path, int width = 6000, int height = 4000) {
    const pid_t child = fork();
    if (child != 0) {
        waitpid(child, nullptr, 0);
        return;
    }
    VIPS_INIT("korvimag-bench");
    using vips::VImage;
    auto perlin = [&](int cell) { return VImage::perlin(width, height, VImage::option()->set("cell_size", cell)); };
    const VImage light = perlin(900) * 0.5 + perlin(160) * 0.3 + perlin(24) * 0.2;
    const VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 6.0));
    const VImage r = light * 140 + 70 + grain, g = light * 120 + 60 + grain, b = light * 90 + 90 + grain;
    r.bandjoin(g).bandjoin(b).cast(VIPS_FORMAT_UCHAR).jpegsave(path.toUtf8().constData(),
                                                               VImage::option()->set("Q", 90));
    _exit(0);
}

// The program's session as main() makes it, working in a folder of its own, the converter found
// where the program finds it, and the photograph chosen (unless none is asked for).
struct BenchSession {
    QTemporaryDir folder;
    korv::automation::Registry registry;
    korv::Session session{korv::WorkingFolder(folder.path()), registry};
    QString photo = folder.filePath(QStringLiteral("photo.jpg"));

    explicit BenchSession(bool withPhoto = true) {
        registry.registerModule(korv::automation::kConverterProgId, korv::automation::kConverterModuleFile);
        session.startUp();
        session.setDeviceAddress(QStringLiteral("device@korvelin.example"));
        if (!withPhoto) return;
        writePhotoLike(photo);
        session.choosePicture(photo, QStringLiteral("photo.jpg"));
    }
};
