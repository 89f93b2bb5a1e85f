/*
 * Checks two text helpers: pictureStem drops the last extension and trims plain spaces but keeps
 * tabs and full-width spaces, and the control-character helpers find or strip characters such as
 * line breaks.
 */
#include "base/text.h"

#include <gtest/gtest.h>

using namespace korv;

TEST(PictureStem, NamesTheOutputAndTheMailBody) {
    const struct {
        const char* name;
        const char* stem;
    } cases[] = {
        {"photo.jpg", "photo"},     {"my.photo.jpg", "my.photo"}, {"beach .png", "beach"},
        {"  beach .png", "beach"},  {".png", ""},                 {" snapshot ", "snapshot"},
        {"夏の海.png", "夏の海"},   {"tab\t.png", "tab\t"},       {"full　width.png", "full　width"},
    };
    // The name streamed after each comparison tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(pictureStem(QString::fromUtf8(c.name)), QString::fromUtf8(c.stem)) << c.name;
}

TEST(ControlCharacters, AreFoundAndLeftOut) {
    EXPECT_EQ(withoutControlCharacters(QStringLiteral("device@korvelin.example\r\n")),
              QStringLiteral("device@korvelin.example"));
    // Tab, DEL, U+2028 and U+0085 are all removed, so non-ASCII separators count too.
    EXPECT_EQ(withoutControlCharacters(QString::fromUtf8("a\tb\x7f" "c\u2028d\u0085e")), QStringLiteral("abcde"));
    EXPECT_FALSE(hasControlCharacter(QStringLiteral("山田 太郎@example.jp")));
    EXPECT_TRUE(hasControlCharacter(QStringLiteral("x\ny")));
}
