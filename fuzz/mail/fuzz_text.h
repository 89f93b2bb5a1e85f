#pragma once

// Turning a fuzzer's bytes into the texts the mail module takes. Most inputs are read as UTF-8,
// as a person or a server would give them (seeds stay readable); some as raw UTF-16, so that
// what UTF-8 can never hold (a lone surrogate) reaches the module too.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace korv::fuzz {

inline QString text(QByteArrayView bytes, bool utf16) {
    if (!utf16) return QString::fromUtf8(bytes);
    return QString(reinterpret_cast<const QChar*>(bytes.data()), bytes.size() / 2);
}

// `count` pieces split at 0x1F (the unit separator); the last piece takes the rest.
inline QList<QByteArrayView> pieces(QByteArrayView bytes, int count) {
    QList<QByteArrayView> out;
    while (out.size() < count - 1) {
        const qsizetype at = bytes.indexOf('\x1f');
        if (at < 0) break;
        out.append(bytes.first(at));
        bytes = bytes.sliced(at + 1);
    }
    out.append(bytes);
    while (out.size() < count) out.append(QByteArrayView());
    return out;
}

// Stops the run with what was wrong, so that libFuzzer keeps the input.
[[noreturn]] inline void broken(const char* what, const QString& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

}  // namespace korv::fuzz
