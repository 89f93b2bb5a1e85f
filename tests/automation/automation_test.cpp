#include "automation/object.h"

#include <gtest/gtest.h>

using namespace korv::automation;

namespace {

class Counter : public Object {
public:
    std::int16_t step = 1;
    void setProperty(const QString& name, const Variant& value) override {
        if (name != u"Step") throw AutomationError(QStringLiteral("unknown property: %1").arg(name));
        step = value.toInt16();
    }
    Variant invoke(const QString& method, QList<Variant>& args) override {
        if (method != u"Bump") throw AutomationError(QStringLiteral("unknown method: %1").arg(method));
        args[0] = Variant(static_cast<std::int16_t>(args[0].toInt16() + step));
        return Variant(true);
    }
};

}  // namespace

TEST(Variant, HoldsEachKindAndRefusesTheOthers) {
    const Variant i(std::int16_t{-7});
    const Variant b(true);
    const Variant s(QStringLiteral("gif"));
    const Variant a = Variant::stringArray({"bitmap", "jpeg", "gif"});
    EXPECT_EQ(i.toInt16(), -7);
    EXPECT_TRUE(b.toBool());
    EXPECT_EQ(s.toString(), "gif");
    EXPECT_EQ(a.lowerBound(), 0);
    EXPECT_EQ(a.upperBound(), 2);
    EXPECT_EQ(a.toStringArray().at(2), "gif");
    EXPECT_THROW(i.toBool(), AutomationError);
    EXPECT_THROW(b.toInt16(), AutomationError);
    EXPECT_THROW(s.toStringArray(), AutomationError);
    EXPECT_THROW(Variant().toString(), AutomationError);
    EXPECT_EQ(Variant().kind(), Variant::Kind::Empty);
}

TEST(Registry, CreatesIndependentInstancesAndArgumentsComeBackByReference) {
    registerClass("Test.Counter.1", [] { return std::make_unique<Counter>(); });
    auto first = createObject("Test.Counter.1");
    auto second = createObject("Test.Counter.1");
    first->setProperty("Step", Variant(std::int16_t{5}));

    QList<Variant> args{Variant(std::int16_t{1})};
    first->invoke("Bump", args);
    EXPECT_EQ(args[0].toInt16(), 6);
    second->invoke("Bump", args);
    EXPECT_EQ(args[0].toInt16(), 7) << "the second instance must not share the first one's step";

    EXPECT_THROW(first->setProperty("Nope", Variant(true)), AutomationError);
    EXPECT_THROW(first->setProperty("Step", Variant(true)), AutomationError);
    EXPECT_THROW(first->invoke("Nope"), AutomationError);
    unregisterClass("Test.Counter.1");
}

TEST(Registry, UnknownProgIdIsAClearError) {
    try {
        createObject("No.Such.Class.1");
        FAIL() << "expected an error";
    } catch (const AutomationError& e) {
        EXPECT_TRUE(e.reason().contains("No.Such.Class.1"));
    }
}
