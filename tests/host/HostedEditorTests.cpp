#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/ExpectedParameters.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"
#include "tests/host/HostedModule.h"

#include <cmath>
#include <memory>

// The built module's editor in a real window on a virtual X display, opened, resized and clicked as a
// host and a musician do. The plug-in's own JUCE runs inside the module, so the test sees it only as a
// host does: window sizes, the settings file, the plug-in's state, and what shows on the screen.

using virtualdisplay::click;
using virtualdisplay::pumpMessages;
using virtualdisplay::pumpUntil;

namespace
{
// Where the preset name button's centre lies in the 900 x 600 design: the footer's middle third,
// third of five columns (1, 1, 4, 1, 1), in the middle of the footer's height.
constexpr float nameButtonX = 2.0f + 896.0f / 3.0f + 896.0f / 6.0f;
constexpr float nameButtonY = 517.0f + 81.0f / 2.0f;
constexpr float menuItemHeight = 18.0f;
constexpr float menuBorder = 2.0f;

int storedSetting (const char* key)
{
    const auto xml = juce::XmlDocument::parse (hosttest::settingsFile());

    if (xml == nullptr)
        return 0;

    if (auto* value = xml->getChildByAttribute ("name", key))
        return value->getIntAttribute ("val");

    return 0;
}

/** The hosted plug-in's editor on the desktop, as a host shows it. */
struct EditorWindow
{
    explicit EditorWindow (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~EditorWindow()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    bool hasSize (int width, int height) const { return editor->getWidth() == width && editor->getHeight() == height; }

    /** A design point on the screen at the editor's current scale. */
    juce::Point<int> onScreen (float designX, float designY) const
    {
        const auto scale = (float) editor->getWidth() / 900.0f;
        return editor->getScreenPosition() + juce::Point<float> (designX * scale, designY * scale).roundToInt();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void openResizeReopenAndLoadByMouse()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";

    // One preset, so the menu reads "SAVE PRESET...", a separator and "Hosted".
    statetest::removePresetFolders();
    statetest::writePresetBytes ("Hosted.mrvp", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Morvane>\r\n"
                                                "  <PARAM id=\"Buffer_Size\" value=\"321.0\"/>\r\n</Morvane>\r\n");

    hosttest::HostedModule module;
    ASSERT_EQ (module.scan(), 1);

    juce::String error;
    auto instance = module.createPrepared (error);
    ASSERT_NE (instance, nullptr) << error;

    {
        EditorWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return window.editor->isShowing() && window.hasSize (900, 600); }))
            << window.editor->getBounds().toString();

        // A host asking for another ratio gets the editor's own.
        window.editor->setSize (1350, 700);
        pumpMessages (200);
        const auto w = window.editor->getWidth(), h = window.editor->getHeight();
        EXPECT_NEAR ((double) w / (double) h, 1.5, 0.01) << w << " x " << h;

        window.editor->setSize (1350, 900);
        EXPECT_TRUE (pumpUntil ([&] { return window.hasSize (1350, 900); })) << window.editor->getBounds().toString();
        EXPECT_TRUE (pumpUntil ([] { return storedSetting ("ui_width") == 1350 && storedSetting ("ui_height") == 900; }))
            << hosttest::settingsFile().loadFileAsString();
    }

    pumpMessages (100);

    EditorWindow window (*instance);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return window.editor->isShowing() && window.hasSize (1350, 900); }))
        << "reopening uses the stored size: " << window.editor->getBounds().toString();
    pumpMessages (300);

    XTestMouse::ScreenArea menu;
    ASSERT_FALSE (mouse.findPopupWindow (menu));
    click (mouse, window.onScreen (nameButtonX, nameButtonY));
    ASSERT_TRUE (pumpUntil ([&] { return mouse.findPopupWindow (menu); })) << "the name button opens the menu";
    pumpMessages (200);

    // The last item, "Hosted", at the menu's bottom; the menu is drawn at the editor's scale.
    const auto scale = (float) window.editor->getWidth() / 900.0f;
    click (mouse, { menu.x + menu.width / 2, menu.y + menu.height - juce::roundToInt ((menuBorder + menuItemHeight / 2.0f) * scale) });

    EXPECT_TRUE (pumpUntil ([&] { return hosttest::componentStateText (*instance).contains ("Preset_Name=\"Hosted\""); }))
        << hosttest::componentStateText (*instance);
    EXPECT_TRUE (hosttest::componentStateText (*instance).contains ("id=\"Buffer_Size\" value=\"321.0\""));
    EXPECT_TRUE (pumpUntil ([&] { return ! mouse.findPopupWindow (menu); })) << "the menu closed";

    const auto parameters = testdata::expectedParameters();
    const auto& row = parameters.front();
    ASSERT_EQ (row.id, "Buffer_Size");
    const juce::NormalisableRange<float> range (row.start, row.end, row.interval, row.skew);
    EXPECT_NEAR (instance->getParameters()[0]->getValue(), range.convertTo0to1 (321.0f), 1.0e-4f);
}
} // namespace

TEST (HostedEditor, OpensAtTheDesignSizeKeepsItsRatioReopensAtTheStoredSizeAndLoadsAPresetByMouse)
{
    virtualdisplay::runInVirtualDisplay (openResizeReopenAndLoadByMouse, "1600x1200x24");
}
