// Reading the SMTP server setting. The default ports cannot be reached in a test, so the
// URL each form turns into is checked here directly.

#include "mail/server_address.h"

#include <gtest/gtest.h>

using korv::mail::Security;
using korv::mail::detail::parseSmtpServer;

namespace {

TEST(MailServerAddress, AcceptedFormsAndTheirUrls) {
    struct Case {
        const char16_t* text;
        const char* url;
    };
    const Case cases[] = {
        {u"mail.example.jp", "smtp://mail.example.jp:25"},
        {u"mail.example.jp:587", "smtp://mail.example.jp:587"},
        {u"smtp://mail.example.jp", "smtp://mail.example.jp:25"},
        {u"smtp://mail.example.jp:2525/", "smtp://mail.example.jp:2525"},
        {u"SMTPS://mail.example.jp", "smtps://mail.example.jp:465"},
        {u"smtps://mail.example.jp:10465", "smtps://mail.example.jp:10465"},
        {u"mail.example.jp:465", "smtps://mail.example.jp:465"},        // that port speaks TLS at once
        {u"smtp://mail.example.jp:465", "smtp://mail.example.jp:465"},  // unless told otherwise
        {u"127.0.0.1", "smtp://127.0.0.1:25"},
        {u"[::1]:2525", "smtp://[::1]:2525"},
        {u"smtps://[2001:db8::25]", "smtps://[2001:db8::25]:465"},
        {u" \u3000mail.example.jp:25 ", "smtp://mail.example.jp:25"},
        {u"メール.example.jp", "smtp://xn--4dkua4c.example.jp:25"},
    };
    // SCOPED_TRACE puts the input text on any failure, so a failing row names itself.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const auto parsed = parseSmtpServer(text);
        // An ASSERT inside the loop ends the whole test at the first refused row, printing the
        // parser's reason, before url() is reached.
        ASSERT_TRUE(parsed) << parsed.failure().reason.toStdString();
        EXPECT_EQ(parsed->url().toStdString(), c.url);
    }
}

// The account's choice of protection decides where the setting leaves it open, and a setting
// that says the opposite is refused rather than one of the two ignored.
TEST(MailServerAddress, SecurityChoiceAndSchemeTogether) {
    // Exactly one of url and reasonPart is set per row; a null url selects the refusal branch
    // below.
    struct Case {
        const char16_t* text;
        Security security;
        const char* url;             // when accepted
        const char16_t* reasonPart;  // when refused
    };
    // Tls turns a bare host into smtps on 465, while StartTls and None keep smtp even on port 465;
    // only an explicit scheme that contradicts the choice is refused, in both directions.
    const Case cases[] = {
        {u"mail.example.jp", Security::Tls, "smtps://mail.example.jp:465", nullptr},
        {u"mail.example.jp:10465", Security::Tls, "smtps://mail.example.jp:10465", nullptr},
        {u"smtps://mail.example.jp", Security::Tls, "smtps://mail.example.jp:465", nullptr},
        {u"mail.example.jp", Security::StartTls, "smtp://mail.example.jp:25", nullptr},
        {u"mail.example.jp:587", Security::StartTls, "smtp://mail.example.jp:587", nullptr},
        {u"mail.example.jp:465", Security::StartTls, "smtp://mail.example.jp:465", nullptr},
        {u"smtp://mail.example.jp", Security::None, "smtp://mail.example.jp:25", nullptr},
        {u"mail.example.jp:465", Security::None, "smtp://mail.example.jp:465", nullptr},
        {u"smtps://mail.example.jp", Security::StartTls, nullptr, u"「STARTTLS必須」になっています"},
        {u"smtps://mail.example.jp", Security::None, nullptr, u"「なし」になっています"},
        {u"smtp://mail.example.jp", Security::Tls, nullptr, u"「SSL/TLS」になっています"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // The enum is cast to int so std::to_string can render it in the trace.
        SCOPED_TRACE(text.toStdString() + " / " + std::to_string(int(c.security)));
        const auto parsed = parseSmtpServer(text, c.security);
        if (c.url) {
            ASSERT_TRUE(parsed) << parsed.failure().reason.toStdString();
            EXPECT_EQ(parsed->url().toStdString(), c.url);
        } else {
            ASSERT_FALSE(parsed);
            // Only part of the reason is matched, so the surrounding wording may change without
            // breaking the row.
            EXPECT_TRUE(parsed.failure().reason.contains(QString::fromUtf16(c.reasonPart)))
                << parsed.failure().reason.toStdString();
        }
    }
}

// Ports must be digits only and lie in 1..65535, so an empty port, 0, 65536, a trailing letter and
// a leading plus sign are all refused with the text in brackets. A bare IPv6 address needs
// brackets, a name inside brackets is refused as bad IPv6, and user info, paths, spaces, doubled
// dots and unknown schemes are refused too.
TEST(MailServerAddress, RefusedFormsSayWhy) {
    struct Case {
        const char16_t* text;
        const char16_t* reasonPart;
    };
    const Case cases[] = {
        {u"", u"SMTPサーバーが設定されていません"},
        {u"   ", u"SMTPサーバーが設定されていません"},
        {u"mail.example.jp\r\n", u"改行や制御文字"},
        {u"mail.example.jp\tx", u"改行や制御文字"},
        {u"mail.example.jp:", u"ポート番号「」"},
        {u"mail.example.jp:0", u"ポート番号「0」"},
        {u"mail.example.jp:65536", u"ポート番号「65536」"},
        {u"mail.example.jp:25x", u"ポート番号「25x」"},
        {u"mail.example.jp:+25", u"ポート番号「+25」"},
        {u"http://mail.example.jp", u"形式には対応していません"},
        {u"::1", u"[ ] で囲んで"},
        {u"[::1", u"読み取れません"},
        {u"[::1]25", u"読み取れません"},
        {u"[mail.example.jp]:25", u"IPv6 アドレスが正しくありません"},
        {u"smtp://", u"読み取れません"},
        {u"user@mail.example.jp", u"読み取れません"},
        {u"mail.example.jp/path", u"読み取れません"},
        {u"smtp://mail.example.jp/path", u"読み取れません"},
        {u"mail example.jp", u"読み取れません"},
        {u"mail..example.jp", u"サーバー名が正しくありません"},
        {u"[1::2::3]:25", u"IPv6 アドレスが正しくありません"},
        {u"[:::::::::::::::::::::::::::::::::::::::::::::::::::::::]", u"IPv6 アドレスが正しくありません"},
    };
    // Refused rows share one check: the result must be false and its reason must contain the
    // expected part.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const auto parsed = parseSmtpServer(text);
        ASSERT_FALSE(parsed);
        EXPECT_TRUE(parsed.failure().reason.contains(QString::fromUtf16(c.reasonPart)))
            << parsed.failure().reason.toStdString();
    }
    // More than DNS allows, though every label is short enough.
    const auto tooLong = parseSmtpServer(QStringLiteral("a.").repeated(127) + QStringLiteral("jp"));
    ASSERT_FALSE(tooLong);
    EXPECT_TRUE(tooLong.failure().reason.contains(QStringLiteral("サーバー名が長すぎます (253 文字までです)")))
        << tooLong.failure().reason.toStdString();
}

}  // namespace
