#pragma once

// What a system error number means to a person, in Japanese: one phrase for when a file was being
// read and one for when it was being written, since "no permission" or "not found" mean different
// things and call for different remedies in the two cases. Each comes with the sentence that tells
// the user what to do about it.

#include <QString>

namespace korv {

// "読み取る権限がありません": why a file could not be read.
QString readErrorText(int errorNumber);
// "ファイルの読み取り権限を確認してください。": what the user can do about it.
QString readErrorAdvice(int errorNumber);

// "ディスクの空き領域が足りません": why a file could not be written.
QString writeErrorText(int errorNumber);
// "ディスクの空き領域を増やしてから、もう一度お試しください。"
QString writeErrorAdvice(int errorNumber);

// The system's own words for the error, for a message's details (never its text).
QString systemErrorDetails(int errorNumber);

}  // namespace korv
