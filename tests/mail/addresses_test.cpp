// The addresses as the envelope and the headers write them, and what is refused before a
// connection is made. Sending them is tested in delivery_test.cpp and failure_test.cpp.

#include "mail/addresses.h"

#include "mail_fixture.h"

using korv::mail::detail::AddressRole;
using korv::mail::detail::checkAddress;

namespace {

// SMTP's limits (RFC 5321 4.5.3.1): 64 octets before the "@", 254 in all, the domain counted
// in the ASCII form the envelope carries.
TEST(MailAddresses, LengthsUpToSmtpsLimitsAreTakenAndLongerOnesRefused) {
    const QString local64(64, u'a');
    const QString domain = QStringLiteral("korvelin.example");  // 16 octets
    // A domain of labels 63 octets long at most, to make an address exactly `octets` long.
    const auto addressOf = [](qsizetype octets) {
        QString labels;
        qsizetype left = octets - 2 - 3;  // "a@" and ".jp"
        while (left > 0) {
            const qsizetype label = std::min<qsizetype>(left == 64 ? 62 : 63, left);
            labels += QString(label, u'b') + u'.';
            left -= label + 1;
        }
        return QStringLiteral("a@") + labels + QStringLiteral("jp");
    };
    struct Case {
        QString address;
        const char16_t* refusal;  // nullptr: taken
    };
    const QString idnLabel = QStringLiteral("夏秋冬春朝昼夜星月雲雨雪");  // 12 characters, 37 octets as ASCII
    const Case cases[] = {
        {local64 + u'@' + domain, nullptr},
        {local64 + u'a' + u'@' + domain, u"は @ より前が長すぎます (64 文字までです)。"},
        {addressOf(254), nullptr},
        {addressOf(255), u"は長すぎます (メールアドレスは 254 文字までです)。"},
        // Short as typed, too long as the envelope writes it.
        {QStringLiteral("a@") + QStringList(7, idnLabel).join(u'.') + QStringLiteral(".jp"),
         u"は長すぎます (メールアドレスは 254 文字までです)。"},
        // Both too long: the whole is what the user must shorten first.
        {QString(100'000, u'a') + QStringLiteral("@example.jp"), u"は長すぎます"},
        {QStringLiteral("a@") + QString(100'000, u'b') + QStringLiteral(".jp"), u"は長すぎます"},
        // A label too long for DNS in an address that is not: the domain is wrong, not its length.
        {QStringLiteral("a@") + QString(64, u'b') + QStringLiteral(".jp"), u"のドメイン名が正しくありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.left(80).toStdString() + " (" + std::to_string(c.address.size()) + ")");
        for (AddressRole role : {AddressRole::Recipient, AddressRole::Sender}) {
            const auto checked = checkAddress(c.address, role);
            if (!c.refusal) {
                ASSERT_TRUE(checked) << checked.failure().reason.toStdString();
                EXPECT_LE(checked->size(), 254);
                continue;
            }
            ASSERT_FALSE(checked);
            const QString reason = checked.failure().reason;
            EXPECT_TRUE(reason.contains(QString::fromUtf16(c.refusal))) << reason.toStdString();
            EXPECT_TRUE(reason.startsWith(role == AddressRole::Recipient ? QStringLiteral("宛先の")
                                                                         : QStringLiteral("送信元の")));
            EXPECT_TRUE(
                reason.endsWith(role == AddressRole::Recipient
                                    ? QStringLiteral("「Korvelinのメールアドレス」を確かめてください。")
                                    : QStringLiteral("「ｱｶｳﾝﾄ設定 → Formのメールアドレス」を確かめてください。")))
                << reason.toStdString();
            EXPECT_LT(reason.size(), 300);
        }
    }
}

}  // namespace
