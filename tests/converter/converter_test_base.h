#pragma once

// What the converter's test files share: a source folder and a target folder per test, and the
// checks every test of a refusal makes.

#include "fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace korv::converter::test {

constexpr std::int16_t i16(int v) {
    return std::int16_t(v);
}

// The extension ConvertFiles gives a TargetImageType.
inline QString extensionFor(const QString& target) {
    return target == "jpeg" ? ".jpg" : target == "bitmap" ? ".bmp" : "." + target;
}

inline void expectNear(const Rgb& got, const Rgb& want, double tolerance) {
    for (int b = 0; b < 3; ++b)
        EXPECT_NEAR(got[b], want[b], tolerance)
            << "band " << b << " of (" << got[0] << ", " << got[1] << ", " << got[2] << ")";
}

// A reason a person reads: a Japanese sentence, not a library's English words.
inline void expectJapaneseReason(const QString& reason) {
    bool kana = false;
    for (QChar c : reason) kana = kana || (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF);
    EXPECT_TRUE(kana) << "not a Japanese sentence: " << reason.toStdString();
    for (const char* english : {"unknown", "invalid", "mismatch", "argument", "error"})
        EXPECT_FALSE(reason.contains(QLatin1String(english), Qt::CaseInsensitive)) << reason.toStdString();
}

// A reason the component gives ends with what the user can do about it.
inline void expectAdvice(const QString& reason) {
    EXPECT_TRUE(reason.endsWith(QStringLiteral("ください。"))) << "no advice at the end: " << reason.toStdString();
}

class ConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startImageLibraries(); }

    QString source(const QString& name) const { return sources_.filePath(name); }
    QString target(const QString& name) const { return targetDir_.filePath(name); }
    QString folder() const { return targetDir_.path(); }

    // The target folder must hold exactly these files besides the log: no temporary leftovers.
    void expectTargetHolds(QStringList names) const {
        names << "korvimag.log";
        names.sort();
        EXPECT_EQ(filesIn(folder()), names);
    }

    QTemporaryDir sources_;
    QTemporaryDir targetDir_;
};

}  // namespace korv::converter::test
