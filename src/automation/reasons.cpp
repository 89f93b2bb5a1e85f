#include "automation/reasons.h"

namespace korv::automation {
namespace {

// A module is part of the installation: whatever keeps it from loading, putting the program
// back in place mends it.
const QString kReinstall = QStringLiteral("プログラムを入れ直してください。");

QString notLoaded(const QString& fileName, const QString& why) {
    const QString head = QStringLiteral("モジュール「%1」を読み込めませんでした。").arg(fileName);
    return why.isEmpty() ? head + kReinstall : head + why + u'。' + kReinstall;
}

// The loader's words in Japanese, for the cases worth telling apart; empty for the rest. The
// loader starts its words with the file it could not open, which tells the module itself apart
// from a library it needs.
QString loaderCause(const QString& path, const QString& words) {
    if (words.contains(QLatin1String("No such file")))
        return words.startsWith(path + u':') ? QStringLiteral("ファイルが見つかりません")
                                             : QStringLiteral("モジュールが必要とするライブラリが見つかりません");
    if (words.contains(QLatin1String("invalid ELF header")) || words.contains(QLatin1String("file too short")) ||
        words.contains(QLatin1String("wrong ELF class")))
        return QStringLiteral("このプログラムのモジュールではないか、壊れています");
    if (words.contains(QLatin1String("undefined symbol")) || words.contains(QLatin1String("version `")))
        return QStringLiteral("モジュールが必要とするライブラリが合いません");
    if (words.contains(QLatin1String("Permission denied"))) return QStringLiteral("読み込む権限がありません");
    return QString();
}

}  // namespace

Failure moduleNotFound(const QString& fileName, const QStringList& searched) {
    return fail(notLoaded(fileName, QStringLiteral("ファイルが見つかりません")),
                QStringLiteral("探した場所: %1").arg(searched.join(QStringLiteral(", "))));
}

Failure moduleNotLoaded(const QString& fileName, const QString& path, const QString& loaderWords) {
    return fail(notLoaded(fileName, loaderCause(path, loaderWords)), loaderWords);
}

Failure moduleFunctionMissing(const QString& fileName, const QString& symbol, const QString& loaderWords) {
    return fail(
        QStringLiteral("モジュール「%1」は、このプログラムのモジュールではないか、版が合っていません。").arg(fileName) +
            kReinstall,
        QStringLiteral("関数「%1」がありません: %2").arg(symbol, loaderWords));
}

Failure classNotRegistered(const QString& progId) {
    return fail(QStringLiteral("部品「%1」が登録されていません。").arg(progId) + kReinstall);
}

Failure classNotMade(const QString& progId) {
    return fail(QStringLiteral("部品「%1」を作れませんでした。プログラムを起動し直してから、もう一度お試しください。")
                    .arg(progId));
}

Failure classNotInModule(const QString& fileName, const QString& progId) {
    return fail(QStringLiteral("モジュール「%1」には部品「%2」がありません。").arg(fileName, progId) + kReinstall);
}

Failure unknownProperty(const QString& name) {
    return fail(QStringLiteral("「%1」という設定項目はありません。").arg(name));
}

Failure unknownMethod(const QString& name) {
    return fail(QStringLiteral("「%1」という操作はありません。").arg(name));
}

Failure wrongArgumentCount(const QString& method, qsizetype expected, qsizetype given) {
    return fail(QStringLiteral("「%1」には引数が %2 個必要ですが、%3 個渡されました。")
                    .arg(method, QString::number(expected), QString::number(given)));
}

Failure wrongKind(const QString& name, Variant::Kind wanted, Variant::Kind given) {
    return fail(QStringLiteral("「%1」に渡す値の型が違います。%2が必要ですが、%3が渡されました。")
                    .arg(name, Variant::kindName(wanted), Variant::kindName(given)));
}

}  // namespace korv::automation
