#pragma once

// The message-box texts the windows build themselves, in one place. Most of what the windows
// show is the core's reason as it stands; these are the rest: what a paste or a drop offered,
// how a failed transfer and a connection test are reported. The question asked before a server's
// certificate is trusted is certificateQuestion() (certificate_question.h).

#include "core/transfer_types.h"

#include <QString>

namespace korv::messages {

// ファイル → クリップボードから貼り付け found neither a picture nor a picture file.
QString noPictureOnClipboard();
// A drop or a paste offered an address on the web: the program never fetches one.
QString picturesOnTheWebRefused();
// A transfer that failed: "エラー" followed at once by the reason, as the program has always
// shown it.
QString transferFailed(const QString& reason);
// What 接続テスト found, in one message: the server's greeting, the encryption, the login
// methods, and then either success or the step that failed with its reason. `withLogin`: a login
// was given.
QString connectionReport(const ConnectionReport& report, bool withLogin);

}  // namespace korv::messages
