#pragma once

// What a session's outcome means for the user: the problem it ran into, told in the words of
// reason_texts.h (naming what failed, quoting the server, ending with what to do), the whole
// dialogue and libcurl's own words as details, and the step it failed at.

#include "mail/mail_service.h"
#include "mail/reason_texts.h"
#include "mail/smtp_session.h"

#include <QString>

#include <optional>

namespace korv::mail::detail {

struct ExplainedFailure {
    MailFailure failure;
    Step step;
};

struct ReasonContext {
    const SessionPlan& plan;
    QString recipient;  // as the user wrote them, for the reasons; empty for a connection test
    QString sender;
};

// nullopt when the session did what it was asked.
std::optional<ExplainedFailure> explainOutcome(const SessionOutcome& outcome, const ReasonContext& context);

// The dialogue and libcurl's words, as MailFailure::details holds them.
QString detailsOf(const SessionOutcome& outcome);

}  // namespace korv::mail::detail
