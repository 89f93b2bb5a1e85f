#pragma once

// The SMTP dialogue as libcurl's debug hook shows it: the commands we send and the replies the
// server sends, kept as a transcript for the failure's details. Whatever a login sends after
// "AUTH" is never kept: the transcript may be shown, and a password must never be.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace korv::mail::detail {

struct Reply {
    int code = 0;       // 0 when the server's line was not SMTP at all
    QStringList lines;  // the text of each line after its code

    // As a reason quotes it: the code and the first few lines, then "…" when there are more, so
    // that a reply of hundreds of lines still makes a message box of reasonable size.
    QString summary() const;
};

class Dialogue {
public:
    // A command line as sent. Returns its verb ("EHLO", "AUTH", …); empty for what a login
    // sends after AUTH.
    QString commandSent(QByteArrayView line);
    // Bytes of the server's reply. Returns the replies they complete, oldest first.
    QList<Reply> bytesReceived(QByteArrayView bytes);
    // A reply cut short by the end of the connection, if any.
    std::optional<Reply> unfinished();

    // Every command and reply so far, "> " before what we sent and "< " before what the server
    // did, a login's secrets left out.
    const QString& transcript() const { return transcript_; }

private:
    std::optional<Reply> lineReceived(QByteArray raw);
    void record(const QString& line);

    bool inLogin_ = false;  // between AUTH and its final reply
    QByteArray partial_;
    Reply reading_;
    QString transcript_;
    bool transcriptFull_ = false;
};

}  // namespace korv::mail::detail
