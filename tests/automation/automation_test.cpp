/*
 * Tests the automation registry and its Variant values. A Counter class registered by factory
 * checks that each created instance keeps its own property state and that invoke hands results
 * back through the caller's argument list. The module tests load the shared library built beside
 * these tests, by file name. They check that a warm-up asked for again, even from another thread,
 * starts the module only once. Failures must name the ProgID or module file in a Japanese reason
 * and keep the loader's words in the details.
 */
#include "automation/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace korv;
using namespace korv::automation;

namespace {

// A class of the program's own, registered by factory.
class Counter : public Object {
public:
    // Defaults to 1 and changes only through setProperty("Step"), which takes only an Int16.
    std::int16_t step = 1;
    Outcome setProperty(const QString& name, const Variant& value) override {
        if (name != u"Step") return unknownProperty(name);
        // A Variant of another kind yields a failed Outcome naming the property, returned as is,
        // so step keeps its old value.
        if (Outcome ok = value.expect(Variant::Kind::Int16, name); !ok) return ok;
        step = value.toInt16();
        return {};
    }
    Result<Variant> invoke(const QString& method, QList<Variant>& args) override {
        if (method != u"Bump") return unknownMethod(method);
        if (args.size() != 1) return wrongArgumentCount(method, 1, args.size());
        // The result goes back through args[0] rather than the return value: with step 5 and
        // argument 1, args[0] becomes 6, and the return only reports success.
        args[0] = Variant(static_cast<std::int16_t>(args[0].toInt16() + step));
        return Variant(true);
    }
};

}  // namespace

TEST(Variant, HoldsEachKindAndNamesTheOthersInJapanese) {
    const Variant i(std::int16_t{-7});
    const Variant a = Variant::stringArray({"bitmap", "jpeg", "gif"});
    const Variant bytes = Variant::byteArray(QByteArray("P6\n", 3));
    EXPECT_EQ(i.toInt16(), -7);
    EXPECT_TRUE(Variant(true).toBool());
    EXPECT_EQ(Variant(QStringLiteral("gif")).toString(), "gif");
    // The bounds are the first and last index, so three strings give 0 and 2.
    EXPECT_EQ(a.lowerBound(), 0);
    EXPECT_EQ(a.upperBound(), 2);
    EXPECT_EQ(a.toStringArray().at(2), "gif");
    EXPECT_EQ(bytes.toByteArray(), QByteArray("P6\n"));
    EXPECT_EQ(Variant().kind(), Variant::Kind::Empty);

    EXPECT_TRUE(i.expect(Variant::Kind::Int16, "cxImage").ok());
    const Outcome mismatch = i.expect(Variant::Kind::Boolean, "GifIsInterlace");
    ASSERT_FALSE(mismatch.ok());
    EXPECT_TRUE(mismatch.failure().reason.contains("GifIsInterlace"));
    EXPECT_TRUE(mismatch.failure().reason.contains("型が違います")) << mismatch.failure().reason.toStdString();
}

TEST(Registry, CreatesIndependentInstancesAndArgumentsComeBackByReference) {
    Registry registry;
    registry.registerFactory("Test.Counter.1", [] { return std::make_unique<Counter>(); });
    auto first = registry.createObject("Test.Counter.1");
    auto second = registry.createObject("Test.Counter.1");
    ASSERT_TRUE(first.ok() && second.ok());
    // Only the first instance gets step 5; the second keeps the default of 1.
    ASSERT_TRUE((*first)->setProperty("Step", Variant(std::int16_t{5})).ok());

    QList<Variant> args{Variant(std::int16_t{1})};
    ASSERT_TRUE((*first)->invoke("Bump", args).ok());
    EXPECT_EQ(args[0].toInt16(), 6);
    // The same list now holds 6 from the first call, so the second instance's step of 1 makes it
    // 7.
    ASSERT_TRUE((*second)->invoke("Bump", args).ok());
    EXPECT_EQ(args[0].toInt16(), 7) << "the second instance must not share the first one's step";

    EXPECT_FALSE((*first)->setProperty("Nope", Variant(true)).ok());
    EXPECT_FALSE((*first)->setProperty("Step", Variant(true)).ok());
    EXPECT_FALSE((*first)->invoke("Nope").ok());
}

TEST(Registry, UnknownProgIdIsAJapaneseReasonNamingIt) {
    Registry registry;
    const auto object = registry.createObject("No.Such.Class.1");
    ASSERT_FALSE(object.ok());
    EXPECT_TRUE(object.failure().reason.contains("No.Such.Class.1"));
    EXPECT_TRUE(object.failure().reason.contains("登録されていません"));
}

// A real module, built beside this test: loaded by file name through the run path at the first
// instance, warmed up once, and its classes created by the module's own factory.
TEST(Registry, LoadsAModuleWhenTheFirstInstanceIsAsked) {
    Registry registry;
    registry.registerModule("Test.Echo.1", "korvimag-test-module.so");
    // Both ProgIDs name the same file, but its factory returns null for anything but Test.Echo.1,
    // so Test.Missing.1 fails even though the library loads.
    registry.registerModule("Test.Missing.1", "korvimag-test-module.so");
    EXPECT_TRUE(registry.warmUp("Test.Echo.1").ok());
    // The warm-up ran on another thread while a first instance was asked for: it waits.
    std::thread warm([&] { EXPECT_TRUE(registry.warmUp("Test.Echo.1").ok()); });
    auto echo = registry.createObject("Test.Echo.1");
    warm.join();
    ASSERT_TRUE(echo.ok()) << echo.failure().reason.toStdString();
    auto warmUps = (*echo)->invoke("WarmUps");
    ASSERT_TRUE(warmUps.ok());
    // Two warm-ups and a creation have run by now, so a count of 1 shows the module's warm-up
    // function ran only once.
    EXPECT_EQ(warmUps->toInt16(), 1) << "warming up twice must not start the module's libraries twice";

    const auto missing = registry.createObject("Test.Missing.1");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.failure().reason.contains("Test.Missing.1"));
}

TEST(Registry, AModuleThatCannotBeLoadedIsNamedWithTheReason) {
    QTemporaryDir folder;
    // A module of the right name in the current folder is never taken: modules come only from the
    // program's own folders.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORV_MODULE_DIR "/korvimag-test-module.so"),
                            folder.filePath("korvimag-planted.so")));
    // Moving into the temporary folder puts the planted copy where a bare file name would find it
    // if the current folder were searched.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString garbage = folder.filePath("korvimag-broken.so");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a shared library\n");
    }
    struct Case {
        QString moduleFile;
        QString inReason;
    };
    // The cases are a path that does not exist, a file that is no library, a system library
    // without the program's entry point, and a copy reachable only through the current folder.
    const Case cases[] = {
        {folder.filePath("korvimag-gone.so"), "ファイルが見つかりません"},
        {garbage, "壊れています"},
        {"libc.so.6", "このプログラムのモジュールではないか"},  // loads, but is not one of ours
        {"korvimag-planted.so", "ファイルが見つかりません"},
    };
    for (const Case& c : cases) {
        // A fresh registry for each case, so nothing loaded or failed in one case carries into the
        // next.
        Registry registry;
        registry.registerModule("Test.Class.1", c.moduleFile);
        const auto object = registry.createObject("Test.Class.1");
        ASSERT_FALSE(object.ok()) << c.moduleFile.toStdString();
        EXPECT_TRUE(object.failure().reason.contains(c.moduleFile)) << object.failure().reason.toStdString();
        EXPECT_TRUE(object.failure().reason.contains(c.inReason)) << object.failure().reason.toStdString();
        // What the loader said, or where the module was looked for, is kept for the details.
        EXPECT_FALSE(object.failure().details.isEmpty());
        EXPECT_FALSE(registry.warmUp("Test.Class.1").ok());
    }
    // Puts back the folder the test started in, so that later tests do not run inside the
    // temporary one, which is removed when `folder` goes out of scope.
    QDir::setCurrent(before);
}
