// The lines of the output device menu: the system default first, the chosen device checked, and a
// chosen device that is not there kept in the list, greyed.
#include "OutputDeviceMenu.h"

#include <gtest/gtest.h>

namespace {

using Entry = OutputDeviceMenu::Entry;
using Device = OutputDeviceMenu::Device;

// One run of the test below. The device list is the same each time, so only the choice and the
// lines it must give differ.
struct MenuCase {
    const char *name;
    // Empty means the system default: in DefaultChosen the line whose own id is empty is the
    // checked one.
    QByteArray chosenId;
    // Matters for the label only when the id matches no device. If it is empty too, the id stands
    // in for it, as in UnpluggedWithoutAName.
    QString chosenName;
    // The two flags of an entry are the check mark, then whether the line is ungreyed, so an
    // absent chosen device ends in true, false.
    QList<Entry> expected;
};

const QList<Device> kDevices = {{"alsa_output.pci.analog", QStringLiteral("内置音频")},
                                {"alsa_output.usb.interface", QStringLiteral("USB 声卡")}};

const MenuCase kMenus[] = {
    {"DefaultChosen", "", "",
     {{QStringLiteral("系统默认"), "", true, true},
      {QStringLiteral("内置音频"), "alsa_output.pci.analog", false, true},
      {QStringLiteral("USB 声卡"), "alsa_output.usb.interface", false, true}}},
    {"ADeviceChosen", "alsa_output.usb.interface", QStringLiteral("USB 声卡"),
     {{QStringLiteral("系统默认"), "", false, true},
      {QStringLiteral("内置音频"), "alsa_output.pci.analog", false, true},
      {QStringLiteral("USB 声卡"), "alsa_output.usb.interface", true, true}}},
    {"TheChosenDeviceUnplugged", "alsa_output.usb.other", QStringLiteral("录音棚声卡"),
     {{QStringLiteral("系统默认"), "", false, true},
      {QStringLiteral("内置音频"), "alsa_output.pci.analog", false, true},
      {QStringLiteral("USB 声卡"), "alsa_output.usb.interface", false, true},
      {QStringLiteral("录音棚声卡（未连接）"), "alsa_output.usb.other", true, false}}},
    {"UnpluggedWithoutAName", "alsa_output.usb.other", "",
     {{QStringLiteral("系统默认"), "", false, true},
      {QStringLiteral("内置音频"), "alsa_output.pci.analog", false, true},
      {QStringLiteral("USB 声卡"), "alsa_output.usb.interface", false, true},
      {QStringLiteral("alsa_output.usb.other（未连接）"), "alsa_output.usb.other", true, false}}},
};

class OutputDeviceMenuTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(OutputDeviceMenuTest, ListsTheDefaultFirstAndChecksTheChosenDevice)
{
    const MenuCase &menu = GetParam();
    const QList<Entry> entries = OutputDeviceMenu::entries(kDevices, menu.chosenId, menu.chosenName);
    // Stops the test on a length mismatch, because the loop indexes both lists with the size of
    // one.
    ASSERT_EQ(entries.size(), menu.expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The label is compared first for a readable failure; comparing whole entries then covers
        // the id and both flags.
        EXPECT_EQ(entries[i].label, menu.expected[i].label) << "line " << i;
        EXPECT_EQ(entries[i], menu.expected[i]) << "line " << i << ": " << entries[i].label.toStdString();
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Menus, OutputDeviceMenuTest, ::testing::ValuesIn(kMenus),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OutputDeviceMenuTest, TheNoteNamesTheMissingDevice)
{
    EXPECT_EQ(OutputDeviceMenu::missingNote(QStringLiteral("USB 声卡")),
              QStringLiteral("所选输出设备“USB 声卡”未连接，试听改用系统默认设备。"));
}

} // namespace
