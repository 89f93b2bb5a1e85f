#pragma once

#include "core/transfer_types.h"

#include <QString>

namespace korv {

// The question asked before a server's key is trusted, after a send or a connection test could not
// verify its certificate: who the certificate names, who issued it, how long it holds, and its
// key's SHA-256, with a warning first when a key trusted before has changed, and last when it is
// safe to answer yes. `failure` carries the certificate.
QString certificateQuestion(const TransferFailure& failure);

}  // namespace korv
