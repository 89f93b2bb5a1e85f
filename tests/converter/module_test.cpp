// The module as the program loads it: only the converter's ProgID makes an object, and warming
// it up on another thread leaves conversions as they were.

#include "converter_test_base.h"

#include "automation/converter_class.h"
#include "automation/registry.h"

#include <thread>

using namespace korv::converter::test;
using korv::automation::Registry;

namespace {

TEST_F(ConverterTest, ModuleMakesOnlyTheConverterAndConvertsAfterWarmingUpOnAnotherThread) {
    Registry registry;
    registry.registerModule(korv::automation::kConverterProgId, korv::automation::kConverterModuleFile);
    registry.registerModule("ZICONVINP.Other.1", korv::automation::kConverterModuleFile);
    const auto other = registry.createObject("ZICONVINP.Other.1");
    ASSERT_FALSE(other.ok());
    expectJapaneseReason(other.failure().reason);

    // The program warms the module up in the background while the user picks a picture; a
    // conversion asked for meanwhile waits for it.
    korv::Outcome warmed = korv::fail("not run");
    std::thread warmUp([&] { warmed = registry.warmUp(korv::automation::kConverterProgId); });
    const QString picture = source("photo.jpg");
    writePicture(grainyColour(640, 480, kOrange), picture, PictureFormat::Jpeg);
    auto converter = registry.createObject(korv::automation::kConverterProgId);
    warmUp.join();
    ASSERT_TRUE(warmed.ok()) << warmed.failure().reason.toStdString();
    ASSERT_TRUE(converter.ok()) << converter.failure().reason.toStdString();
    set(**converter, "TargetFolder", korv::automation::Variant(folder()));
    ASSERT_EQ(convert(**converter, picture), "");
    const vips::VImage wallpaper = loadRgb(target("photo.gif"));
    EXPECT_EQ(wallpaper.width(), 112);
    EXPECT_EQ(wallpaper.height(), 94);
    expectNear(meanColour(wallpaper), kOrange, 6);
}

}  // namespace
