/*
 * Tests the settings file codec. formatSettingsFile writes six CRLF lines in a fixed order and in
 * CP932. parseSettingsFile reads them by position, starting from values handed in and keeping
 * those for anything missing or refused. lenientNumber and roundToInt16 turn the check-box line
 * into a value. The round-trip tests require that one read and write cycle leaves every later
 * cycle unchanged.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korv;

namespace {

// Encodes with the same CP932 encoder the writer uses, so expected bytes can be spelled as
// readable text; the known-bytes check in the write test guards against both sides being wrong
// together.
QByteArray sjis(const char* utf8) {
    return encodeCp932(QString::fromUtf8(utf8));
}

// dialog is cast straight to SettingsDialogChoice; 2 reads back as Greyed in the test below. gif
// chooses between the two wallpaper kinds.
SettingsFileValues values(const char* device, const char* sender, const char* server, int dialog, bool gif) {
    SettingsFileValues v;
    v.mail.deviceAddress = QString::fromUtf8(device);
    v.mail.senderAddress = QString::fromUtf8(sender);
    v.mail.smtpServer = QString::fromUtf8(server);
    v.choices.settingsDialog = static_cast<SettingsDialogChoice>(dialog);
    v.choices.wallpaperKind = gif ? WallpaperKind::Gif : WallpaperKind::Jpeg;
    return v;
}

// Start values the reader begins from: what the program holds before reading.
const SettingsFileValues kStart = values("", "", "", 0, true);

}  // namespace

struct WriteCase {
    const char* name;
    SettingsFileValues values;
    QByteArray expected;
};

// Whole byte arrays are compared, so key padding up to the '=' column, CRLF endings, dropped
// control characters and '?' for each unencodable character are all fixed exactly.
TEST(SettingsFile, WritesSixCrLfLinesByteForByte) {
    const WriteCase cases[] = {
        {"empty settings end each value line right after '='", kStart,
         "IniDataVersion =0\r\nMailAddress    =\r\nFromAddress    =\r\nSMTPAddress    =\r\n"
         "Form1Check1    =0\r\nForm1Option(0) =True\r\n"},
        {"ticked, JPEG chosen", values("k@example.jp", "me@example.jp", "smtp.example.jp", 1, false),
         "IniDataVersion =0\r\nMailAddress    =k@example.jp\r\nFromAddress    =me@example.jp\r\n"
         "SMTPAddress    =smtp.example.jp\r\nForm1Check1    =1\r\nForm1Option(0) =False\r\n"},
        {"greyed", values("a", "b", "c", 2, true),
         "IniDataVersion =0\r\nMailAddress    =a\r\nFromAddress    =b\r\nSMTPAddress    =c\r\n"
         "Form1Check1    =2\r\nForm1Option(0) =True\r\n"},
        {"Japanese and half-width katakana in CP932, blanks kept as held",
         values(" 山田@例え.jp ", "ｺﾙｳﾞｪﾘﾝ", "ﾒｰﾙ　サーバ", 0, true),
         "IniDataVersion =0\r\nMailAddress    =" + sjis(" 山田@例え.jp ") + "\r\nFromAddress    =" + sjis("ｺﾙｳﾞｪﾘﾝ") +
             "\r\nSMTPAddress    =" + sjis("ﾒｰﾙ　サーバ") + "\r\nForm1Check1    =0\r\nForm1Option(0) =True\r\n"},
        {"a pasted line end or any other control character never reaches the file",
         values("device@korvelin.example\r\n", "me@\texample.jp", "smtp\x1b.example.jp\n", 0, true),
         "IniDataVersion =0\r\nMailAddress    =device@korvelin.example\r\nFromAddress    =me@example.jp\r\n"
         "SMTPAddress    =smtp.example.jp\r\nForm1Check1    =0\r\nForm1Option(0) =True\r\n"},
        {"characters CP932 cannot hold become '?', one each (emoji is a surrogate pair)",
         values("é😀x〜", "", "", 0, true),
         "IniDataVersion =0\r\nMailAddress    =??x?\r\nFromAddress    =\r\nSMTPAddress    =\r\n"
         "Form1Check1    =0\r\nForm1Option(0) =True\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatSettingsFile(c.values), c.expected);
    }
    // Known CP932 bytes, so the Japanese case above is not just the encoder agreeing with itself.
    EXPECT_EQ(sjis("山田ｱ～①"), QByteArray("\x8e\x52\x93\x63\xb1\x81\x60\x87\x40"));
}

TEST(SettingsFile, ReadingWhatWasWrittenGivesItBackButTheOuterBlanks) {
    const SettingsFileValues written = values(" 山田@例え.jp", "a=b@c", "smtp ", 2, false);
    const SettingsFileValues read = parseSettingsFile(formatSettingsFile(written), kStart);
    EXPECT_EQ(read.mail.deviceAddress, QString::fromUtf8("山田@例え.jp"));
    EXPECT_EQ(read.mail.senderAddress, "a=b@c");
    EXPECT_EQ(read.mail.smtpServer, "smtp");
    EXPECT_EQ(read.choices.settingsDialog, SettingsDialogChoice::Greyed);
    EXPECT_EQ(read.choices.wallpaperKind, WallpaperKind::Jpeg);
}

struct ReadCase {
    const char* name;
    QByteArray file;
    SettingsFileValues expected;
};

TEST(SettingsFile, ReadsByPositionLikeTheProgramAlwaysHas) {
    const QByteArray rest =
        "MailAddress    =m@x\r\nFromAddress    =f@x\r\nSMTPAddress    =s\r\n"
        "Form1Check1    =1\r\nForm1Option(0) =False\r\n";
    const SettingsFileValues full = values("m@x", "f@x", "s", 1, false);
    const ReadCase cases[] = {
        {"version 1 leaves everything at its start", "IniDataVersion =1\r\n" + rest, kStart},
        {"version ' 1 ' too", "IniDataVersion = 1 \r\n" + rest, kStart},
        {"version line ending at '=' counts as 0", "IniDataVersion =\r\n" + rest, full},
        {"version text without a number counts as 0", "IniDataVersion =abc\r\n" + rest, full},
        {"version line without '=' counts as 0", "Version\r\n" + rest, full},
        {"version '&H0' is 0", "IniDataVersion =&H0\r\n" + rest, full},
        {"keys are ignored", "X=0\r\nFromAddress=m@x\r\nQ=f@x\r\n=s\r\n=1\r\n=False", full},
        {"blanks around values dropped, '=' inside a value kept",
         "IniDataVersion =0\r\nMailAddress    =  a=b@c  \r\nFromAddress    == f \r\nSMTPAddress    =s\r\n"
         "Form1Check1    = 1 \r\nForm1Option(0) = True \r\n",
         values("a=b@c", "= f", "s", 1, true)},
        {"LF alone does not end a line: one line, the version, so nothing else is read",
         "IniDataVersion =0\nMailAddress    =m@x\nFromAddress    =f@x\n", kStart},
        {"an empty file changes nothing", "", kStart},
        {"a short file keeps what it read", "IniDataVersion =0\r\nMailAddress    =m@x\r\nFromAddress    =f@x",
         values("m@x", "f@x", "", 0, true)},
        {"lines after the sixth are never read", "IniDataVersion =0\r\n" + rest + "Extra=1\r\n", full},
        {"control characters are left out of a text value before its blanks are trimmed; a byte that is no "
         "CP932 character (0xFF) is one of them",
         "IniDataVersion =0\r\nMailAddress    =m@x \xff\xff\r\nFromAddress    =\x01 f@\tx\r\nSMTPAddress    =s\x1b\r\n"
         "Form1Check1    =1\r\nForm1Option(0) =False\r\n",
         full},
        {"CR alone ends a line, a LF right after CR belongs to none",
         "IniDataVersion =0\rMailAddress    =m@x\r\nFromAddress    =f@x\rSMTPAddress    =s\rForm1Check1    "
         "=1\rForm1Option(0) =False",
         full},
    };
    // Each field is compared on its own, so a failure names the field that differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsFileValues read = parseSettingsFile(c.file, kStart);
        EXPECT_EQ(read.mail.deviceAddress, c.expected.mail.deviceAddress);
        EXPECT_EQ(read.mail.senderAddress, c.expected.mail.senderAddress);
        EXPECT_EQ(read.mail.smtpServer, c.expected.mail.smtpServer);
        EXPECT_EQ(read.choices.settingsDialog, c.expected.choices.settingsDialog);
        EXPECT_EQ(read.choices.wallpaperKind, c.expected.choices.wallpaperKind);
    }
}

// Whatever a file held, what is read and written once is what every later read and write gives:
// a settings file changes only when the user changes something.
TEST(SettingsFile, WhatWasReadIsWrittenBackAsItWasRead) {
    const QByteArray files[] = {
        // A byte CP932 cannot read, after a blank: read, it used to keep a control character
        // whose removal on writing left the blank at the end of the written value.
        "IniDataVersion =0\r\nMailAddress    =m@x\r\nFromAddress    =f@x\r\nSMTPAddress \xff\xff\xff\r\n"
        "Form1Check1    =1\r\nForm1Option(0) =False\r\n",
        "IniDataVersion =0\r\nMailAddress    =\x01 \x8e\x52\x93\x63 \x02\r\nFromAddress    =\x80\xa0\xfd\r\n",
    };
    // The check is on the second read. The first read may differ from the file, but writing it and
    // reading again must change nothing more.
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.toStdString());
        const SettingsFileValues read = parseSettingsFile(file, kStart);
        const QByteArray written = formatSettingsFile(read);
        EXPECT_EQ(parseSettingsFile(written, kStart), read);
    }
}

TEST(SettingsFile, CheckBoxAndOptionLines) {
    struct Case {
        const char* line5;
        int check;
        const char* line6;
        bool option0;
    };
    // Line 5 rounds halves to even and keeps the start value for anything a check box cannot
    // take; line 6 selects GIF only for the exact text "True".
    const Case cases[] = {
        {"0", 0, "True", true},      {"1", 1, "False", false},  {"2", 2, "", false},        {"0.5", 0, "true", false},
        {"1.5", 2, "TRUE", false},   {"2.5", 2, " True", true}, {"&H2", 2, "True ", true},  {" 1 ", 1, "Yes", false},
        {"x", 0, "True", true},      {"", 0, "True", true},     {"3", 0, "True", true},     {"-1", 0, "True", true},
        {"70000", 0, "True", true},  {"1E10", 0, "True", true}, {"1 e 0", 1, "True", true}, {"1.4999", 1, "True", true},
        {"&HFFFF", 0, "True", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("line5='") + c.line5 + "' line6='" + c.line6 + "'");
        const QByteArray file =
            QByteArray("IniDataVersion =0\r\nMailAddress    =\r\nFromAddress    =\r\nSMTPAddress    =\r\n") +
            "Form1Check1    =" + c.line5 + "\r\nForm1Option(0) =" + c.line6 + "\r\n";
        const SettingsFileValues read = parseSettingsFile(file, kStart);
        EXPECT_EQ(read.choices.settingsDialog, SettingsDialogChoice(c.check));
        EXPECT_EQ(read.choices.wallpaperKind, c.option0 ? WallpaperKind::Gif : WallpaperKind::Jpeg);
    }
}

// Reads a leading number and stops at the first character that cannot continue it. Blanks, tabs
// and LF inside are skipped (" 1 2 3" is 123), but CR and ',' stop it. D works like E as an
// exponent, and &H or &O read hex or octal. Up to four hex digits read as signed 16-bit (&HFFFF is
// -1, &H8000 is -32768); longer ones as signed 32-bit (&H10000 is 65536, &HFFFFFFFF is -1).
TEST(LenientNumber, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"", 0},        {"abc", 0},         {"12abc", 12},      {" 1 2 3", 123},    {"\t-4\n2", -42}, {"+7", 7},
        {"1.5", 1.5},   {".5", 0.5},        {"-.5", -0.5},      {"1.", 1},          {"1.2.3", 1.2},   {"2E3", 2000},
        {"2e-1", 0.2},  {"3D2", 300},       {"1E", 1},          {"1E+", 1},         {"&H1F", 31},     {"&h1f", 31},
        {"&HFFFF", -1}, {"&H8000", -32768}, {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&O17", 15},     {"&O8", 0},
        {"&H", 0},      {"&X1", 0},         {"-", 0},           {".", 0},           {"1\r2", 1},      {"1,5", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(lenientNumber(QString::fromUtf8(c.text)), c.value);
    }
    // Overflow gives infinity rather than a clamped value: 1E999 exceeds a double and nine hex
    // digits exceed 32 bits, while 1E-999 underflows to 0.
    EXPECT_TRUE(std::isinf(lenientNumber(u"1E999")));
    EXPECT_TRUE(std::isinf(lenientNumber(u"&H123456789")));
    EXPECT_EQ(lenientNumber(u"1E-999"), 0);
}

// Halves round to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2, and -2.5 gives -2. A
// result outside -32768 to 32767 is refused rather than wrapped.
TEST(RoundToInt16, HalvesGoToEvenAndRangeIsChecked) {
    EXPECT_EQ(roundToInt16(0.5), 0);
    EXPECT_EQ(roundToInt16(1.5), 2);
    EXPECT_EQ(roundToInt16(2.5), 2);
    EXPECT_EQ(roundToInt16(-2.5), -2);
    EXPECT_EQ(roundToInt16(2.51), 3);
    EXPECT_EQ(roundToInt16(32767.4), 32767);
    EXPECT_EQ(roundToInt16(-32768.5), -32768);
    // 32767.5 rounds to even 32768, one past the maximum, so it is refused. -32768.5 above rounds
    // to even -32768 and is kept.
    EXPECT_FALSE(roundToInt16(32767.5));
    EXPECT_FALSE(roundToInt16(-32769));
    EXPECT_FALSE(roundToInt16(INFINITY));
}
