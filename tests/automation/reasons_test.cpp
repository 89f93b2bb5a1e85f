// Every reason the automation layer gives, made in process: loading a module and creating an
// object end with what the user can do and name nothing but the module and the class, whatever
// the system's loader said (its words go into the details); what an object answers to a call it
// cannot take says only what happened, so that the object can add its own advice once.

#include "automation/reasons.h"
#include "automation/registry.h"

#include "support/reason_checks.h"

#include <gtest/gtest.h>

using namespace korv;
using namespace korv::automation;
using korv::test::ReasonRules;
using korv::test::wrongWithReason;

namespace {

const QString kReinstall = QStringLiteral("プログラムを入れ直してください。");

const ReasonRules kRules{
    {kReinstall, QStringLiteral("プログラムを起動し直してから、もう一度お試しください。")}, {}, {}};

void expectForAPerson(const Failure& failure, const QStringList& names) {
    EXPECT_EQ(wrongWithReason(failure.reason, kRules, names), QString()) << failure.reason.toStdString();
}

// What the program meets when it creates an object, through a real registry: a ProgID nobody
// registered, a factory that makes nothing, a module that is nowhere, and a real module (built
// beside this test) without the class asked for.
TEST(AutomationReasons, CreatingAnObjectEndsWithAdviceAndNamesOnlyTheModuleAndTheClass) {
    Registry registry;
    registry.registerFactory("Test.Nothing.1", [] { return std::unique_ptr<Object>(); });
    registry.registerModule("Test.Nowhere.1", "korvimag-nowhere.so");
    registry.registerModule("Test.Missing.1", "korvimag-test-module.so");
    struct Case {
        QString progId;
        QString named;  // what the reason must name
    };
    const Case cases[] = {{"No.Such.Class.1", "No.Such.Class.1"},
                          {"Test.Nothing.1", "Test.Nothing.1"},
                          {"Test.Nowhere.1", "korvimag-nowhere.so"},
                          {"Test.Missing.1", "Test.Missing.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId.toStdString());
        const auto object = registry.createObject(c.progId);
        ASSERT_FALSE(object.ok());
        EXPECT_TRUE(object.failure().reason.contains("「" + c.named + "」")) << object.failure().reason.toStdString();
        expectForAPerson(object.failure(), {c.progId, "korvimag-nowhere.so", "korvimag-test-module.so"});
    }
}

// The loader's words, as the C library gives them, become a cause in Japanese where one helps;
// the words themselves go into the details whole.
TEST(AutomationReasons, TheLoadersWordsGoIntoTheDetailsNeverIntoTheReason) {
    const QString path = QStringLiteral("/usr/lib/korvimag/korvimag-converter.so");
    struct Case {
        QString words;
        QString cause;  // what the reason says between the module's name and the advice
    };
    const Case cases[] = {
        {path + ": cannot open shared object file: No such file or directory", "ファイルが見つかりません。"},
        {"libvips-cpp.so.42: cannot open shared object file: No such file or directory",
         "モジュールが必要とするライブラリが見つかりません。"},
        {path + ": invalid ELF header", "このプログラムのモジュールではないか、壊れています。"},
        {path + ": wrong ELF class: ELFCLASS32", "このプログラムのモジュールではないか、壊れています。"},
        {path + ": undefined symbol: _ZN4vips6VImage3newEv", "モジュールが必要とするライブラリが合いません。"},
        {"/lib/x86_64-linux-gnu/libc.so.6: version `GLIBC_2.38' not found (required by " + path + ")",
         "モジュールが必要とするライブラリが合いません。"},
        {path + ": cannot open shared object file: Permission denied", "読み込む権限がありません。"},
        {path + ": cannot map zero-fill pages", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.toStdString());
        const Failure f = moduleNotLoaded("korvimag-converter.so", path, c.words);
        EXPECT_EQ(f.reason, "モジュール「korvimag-converter.so」を読み込めませんでした。" + c.cause + kReinstall);
        EXPECT_EQ(f.details, c.words);
        expectForAPerson(f, {"korvimag-converter.so"});
    }

    const Failure missing =
        moduleFunctionMissing("libc.so.6", "korvimag_create_object",
                              "/lib/x86_64-linux-gnu/libc.so.6: undefined symbol: korvimag_create_object");
    expectForAPerson(missing, {"libc.so.6"});
    EXPECT_TRUE(missing.details.contains("korvimag_create_object")) << missing.details.toStdString();
}

// Said to the calling program's face: a property, a method or a value the object does not take.
// Each is a whole sentence naming only what was asked for, with no advice of its own: the object
// adds what the user can do, and a second piece of advice would only repeat it.
TEST(AutomationReasons, WhatAnObjectCannotTakeIsASentenceForTheObjectToComplete) {
    using Kind = Variant::Kind;
    const Kind kinds[] = {Kind::Empty, Kind::Int16, Kind::Boolean, Kind::String, Kind::StringArray, Kind::ByteArray};
    QList<std::pair<Failure, QString>> said{{unknownProperty("cxImage"), "cxImage"},
                                            {unknownMethod("ConvertFilez"), "ConvertFilez"},
                                            {wrongArgumentCount("RenderPreview", 3, 1), "RenderPreview"}};
    for (Kind wanted : kinds)
        for (Kind given : kinds)
            if (wanted != given) said.append({wrongKind("GifIsInterlace", wanted, given), "GifIsInterlace"});
    for (const auto& [failure, name] : said) {
        SCOPED_TRACE(failure.reason.toStdString());
        EXPECT_TRUE(failure.reason.contains(name));
        EXPECT_TRUE(failure.reason.endsWith(u'。'));
        EXPECT_EQ(wrongWithReason(failure.reason, kRules, {name}), "does not end with advice");
        EXPECT_EQ(wrongWithReason(failure.reason + kReinstall, kRules, {name}), QString());
    }
    // As an object reports a value of the wrong kind.
    const Outcome mismatch = Variant(std::int16_t{1}).expect(Kind::Boolean, "GifIsInterlace");
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.failure().reason,
              "「GifIsInterlace」に渡す値の型が違います。真偽値が必要ですが、整数が渡されました。");
}

}  // namespace
