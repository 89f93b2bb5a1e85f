#pragma once

// What every reason the program shows must be, for the reason tests of each layer and the fuzz
// targets: a text for a person that ends with what they can do, holds no Latin-letter word but a
// name, and nothing that would break or bloat a message box. Each layer says which sentences
// count as advice there, which Latin words it may use, and which texts stand alone.

#include "base/system_errors.h"
#include "base/text.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace korv::test {

struct ReasonRules {
    // Whole sentences a reason may end with: each tells the user what to do.
    QStringList advice;
    // Latin-letter words a reason may hold besides the names it is given: protocols, picture
    // formats, the device's name.
    QStringList words;
    // Texts shown exactly as they stand, without advice: refusals the program has always shown
    // word for word, and a cancel, about which there is nothing to do.
    QStringList alone;
    // Whether a reason may set its parts on lines of their own ("…を保存できませんでした。\n理由: …").
    // Where it may not, a line break can only have come from outside, unmade readable.
    bool lineBreaks = false;
};

// The sentences the program's tables of system errors give as advice, for every error number:
// a reason built on readErrorText or writeErrorText ends with one of them.
inline QStringList systemErrorAdvice() {
    QStringList sentences;
    for (int error = 0; error < 134; ++error)
        for (const QString& s : {readErrorAdvice(error), writeErrorAdvice(error)})
            if (!sentences.contains(s)) sentences.append(s);
    return sentences;
}

// Its longest: a server's reply of three long lines quoted, and the rest.
inline constexpr qsizetype kMaxReasonChars = 1200;

// What is wrong with `reason` under `rules`, or an empty text when nothing is. `names` are what
// the reason was given to name (a file, the server, addresses, the server's reply …): a
// Latin-letter word is fine when it is part of one of them. `extraAdvice` is advice a reason may
// end with besides the rules' own.
inline QString wrongWithReason(const QString& reason, const ReasonRules& rules, const QStringList& names,
                               const QString& extraAdvice = {}) {
    if (reason.size() > kMaxReasonChars) return QStringLiteral("longer than %1 characters").arg(kMaxReasonChars);
    for (qsizetype i = 0; i < reason.size(); ++i) {
        const QChar c = reason[i];
        // Other control characters, and what turns text around, come from outside and must have
        // been made readable.
        if ((isControlCharacter(c) && !(rules.lineBreaks && c == u'\n')) || c.unicode() == 0xFEFF ||
            (c.unicode() >= 0x202A && c.unicode() <= 0x202E) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069))
            return QStringLiteral("holds U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        if (c.isHighSurrogate() && !(i + 1 < reason.size() && reason[i + 1].isLowSurrogate()))
            return QStringLiteral("holds a lone high surrogate");
        if (c.isLowSurrogate() && !(i > 0 && reason[i - 1].isHighSurrogate()))
            return QStringLiteral("holds a lone low surrogate");
    }

    if (!rules.alone.contains(reason)) {
        bool advised = !extraAdvice.isEmpty() && reason.endsWith(extraAdvice);
        for (const QString& advice : rules.advice) {
            // A whole sentence: the end of another sentence, or of a line, comes before it.
            const qsizetype at = reason.size() - advice.size();
            if (at > 0 && reason.endsWith(advice) &&
                (reason[at - 1] == u'。' || (rules.lineBreaks && reason[at - 1] == u'\n')))
                advised = true;
        }
        if (!advised) return QStringLiteral("does not end with advice");
    }

    static const QRegularExpression word(QStringLiteral(R"(\p{Latin}[\p{Latin}\d]*)"));
    QStringList namedWords;
    for (const QString& name : names) {
        // A regular expression reads nothing of a text with half a surrogate pair in it.
        const QString whole = QString::fromUtf8(name.toUtf8());
        for (const QRegularExpressionMatch& m : word.globalMatch(whole)) namedWords.append(m.captured());
    }
    for (const QRegularExpressionMatch& m : word.globalMatch(reason)) {
        const QString w = m.captured();
        if (rules.words.contains(w) || namedWords.contains(w)) continue;
        // A name quoted by its beginning only ends in "…", perhaps in the middle of a word; a
        // character quoted alone (one an address may not hold) comes from within one.
        const bool cut = m.capturedEnd() < reason.size() && reason[m.capturedEnd()] == u'…';
        const bool oneCharacter = w.size() == 1 || (w.size() == 2 && w[0].isHighSurrogate());
        bool named = false;
        for (const QString& n : namedWords)
            named = named || (cut && n.startsWith(w)) || (oneCharacter && n.contains(w));
        if (!named) return QStringLiteral("holds the word \"%1\"").arg(w);
    }
    return {};
}

}  // namespace korv::test
