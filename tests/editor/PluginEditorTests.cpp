/*
 * Checks how the editor's size is chosen, stored, constrained and written back through the
 * settings file that the settingstest helpers locate, write and read. Each test starts and ends
 * with that file deleted, so a size stored by one test never reaches the next. Some tests write
 * raw key/value pairs with store and ask openedSize what an editor would open at. Others build a
 * MorvaneAudioProcessor, create its editor, resize it, and reopen the file with a fresh
 * PropertiesFile to see what was saved. The design size is 900 by 600, a ratio of 1.5.
 */
#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/SettingsFileSupport.h"

#include <memory>

using namespace settingstest;

// The editor window's size: opened at the size the settings file stores, kept to the design's
// ratio, written back when it changes.
class EditorSize : public ::testing::Test
{
protected:
    // The file is deleted both before and after each test so stored sizes never leak between
    // tests; the results are ignored, so a missing file is no error.
    void SetUp() override { settingsFile().deleteFile(); }
    void TearDown() override { settingsFile().deleteFile(); }
};

TEST_F (EditorSize, SettingsFileLivesInTheUserConfigFolder)
{
    // The expected path is built from XDG_CONFIG_HOME as read when the test runs, so it follows
    // whatever the environment sets.
    const juce::File configHome (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    EXPECT_EQ (settingsFile(), configHome.getChildFile ("Tarnwick/Morvane.prefs"));
}

TEST_F (EditorSize, OpensAtTheStoredSize)
{
    struct Case
    {
        const char* name;
        const char* width;
        const char* height;
        juce::Rectangle<int> expected;
    };

    // A null pointer means the key is absent. The range follows the constrainer: 112 by 75 opens,
    // but 111 by 74 falls back to 900 by 600. A stored width alone keeps the default height of
    // 600. An off-ratio pair that fits is kept as it is. Zero, negative, unparsable or 100000-wide
    // values give the defaults.
    const Case cases[] = {
        { "nothing stored", nullptr, nullptr, { 900, 600 } },
        { "stored 1350 x 900", "1350", "900", { 1350, 900 } },
        { "width only", "1200", nullptr, { 1200, 600 } },
        { "off the ratio, kept", "1200", "700", { 1200, 700 } },
        { "smallest width", "112", "75", { 112, 75 } },
        { "width below minimum", "111", "74", { 900, 600 } },
        { "zero height", "900", "0", { 900, 600 } },
        { "negative width", "-900", "600", { 900, 600 } },
        { "not a number", "wide", "tall", { 900, 600 } },
        { "absurdly large", "100000", "66667", { 900, 600 } },
    };

    for (const auto& c : cases)
    {
        // The file is deleted on every pass, so a case never inherits the previous case's keys.
        settingsFile().deleteFile();
        juce::StringPairArray values;

        if (c.width != nullptr)
            values.set ("ui_width", c.width);

        if (c.height != nullptr)
            values.set ("ui_height", c.height);

        // With neither key set nothing is stored and the file stays absent, which is the "nothing
        // stored" case.
        if (values.size() > 0)
            store (values);

        EXPECT_EQ (openedSize(), c.expected) << c.name;
    }
}

TEST_F (EditorSize, KeysInOtherCapitalsGiveTheDefaults)
{
    juce::StringPairArray values;
    // Keys are matched with their exact capitals, so UI_WIDTH and UI_HEIGHT are not read and the
    // defaults come back.
    values.set ("UI_WIDTH", "1350");
    values.set ("UI_HEIGHT", "900");
    store (values);

    EXPECT_EQ (openedSize(), juce::Rectangle<int> (900, 600));
}

TEST_F (EditorSize, FirstEditorWritesItsSizeAndScalesTheDesign)
{
    MorvaneAudioProcessor processor;
    // The unique_ptr owns the editor, and since it is declared after the processor, the editor is
    // destroyed first at scope end.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // A dynamic_cast to a reference throws std::bad_cast on any other editor type, which fails the
    // test instead of using a wrong pointer.
    auto& typed = dynamic_cast<MorvaneAudioProcessorEditor&> (*editor);

    // SetUp deleted the file, so creating the first editor is what writes 900 by 600.
    ASSERT_TRUE (settingsFile().existsAsFile());
    {
        juce::PropertiesFile::Options options;
        // A fresh PropertiesFile reads the file from disk, so these checks see what was saved, not
        // the processor's copy in memory.
        juce::PropertiesFile stored (settingsFile(), options);
        EXPECT_EQ (stored.getIntValue ("ui_width"), 900);
        EXPECT_EQ (stored.getIntValue ("ui_height"), 600);
    }

    EXPECT_EQ (typed.getMainComponent().getBounds(), juce::Rectangle<int> (0, 0, 900, 600));
    EXPECT_TRUE (typed.getMainComponent().getTransform().isIdentity());

    // 1350 by 900 is 1.5 times the 900 by 600 design, so the main component keeps its design
    // bounds and is scaled by 1.5 on both axes.
    editor->setSize (1350, 900);
    EXPECT_FLOAT_EQ (typed.getMainComponent().getTransform().mat00, 1.5f);
    EXPECT_FLOAT_EQ (typed.getMainComponent().getTransform().mat11, 1.5f);

    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile stored (settingsFile(), options);
        EXPECT_EQ (stored.getIntValue ("ui_width"), 1350);
        EXPECT_EQ (stored.getIntValue ("ui_height"), 900);
    }

    // Closing and reopening keeps the size, in this instance and in a new one.
    editor.reset();
    editor.reset (processor.createEditor());
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (1350, 900));
    editor.reset();

    // openedSize reads the file as a new instance would, so the size also survives across
    // instances.
    EXPECT_EQ (openedSize(), juce::Rectangle<int> (1350, 900));
}

TEST_F (EditorSize, UnchangedSizeWritesNothing)
{
    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // The file written when the editor was created is removed first; a setSize to the size already
    // held, followed by resized, must not bring it back.
    ASSERT_TRUE (settingsFile().deleteFile());
    editor->setSize (900, 600);
    editor->resized();
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorSize, ConstrainerKeepsRatioMinimumAndMaximumSize)
{
    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // 1.5 is 900 / 600. The limits 112 by 75 and 7200 by 4800 match those used when opening a
    // stored size.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5);
    EXPECT_EQ (constrainer->getMinimumWidth(), 112);
    EXPECT_EQ (constrainer->getMinimumHeight(), 75);
    EXPECT_EQ (constrainer->getMaximumWidth(), 7200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 4800);
    EXPECT_TRUE (editor->isResizable());

    struct Case
    {
        juce::Rectangle<int> requested;
        int expectedWidth;
    };

    // The largest size is eight times the design, what the software renderer still draws.
    const Case cases[] = { { { 0, 0, 1350, 700 }, 1350 },    { { 0, 0, 50, 40 }, 112 },
                           { { 0, 0, 600, 400 }, 600 },      { { 0, 0, 100000, 100000 }, 7200 },
                           { { 0, 0, 7300, 4800 }, 7200 },   { { 0, 0, 0x3fffffff, 700 }, 7200 },
                           { { 0, 0, -100, -100 }, 112 } };

    for (const auto& c : cases)
    {
        // The request passes through the constrainer. For 1350 by 700, the width is kept and the
        // height follows the ratio. For 50 by 40 and for negative sizes, the width rises to 112.
        // For 100000 square, 7300 wide and 0x3fffffff wide, the width stops at 7200.
        editor->setBoundsConstrained (c.requested);
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        // Integer heights cannot always give exactly 1.5; 112 by 75, for instance, gives about
        // 1.493, hence the 0.02 tolerance.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1.5, 0.02);
    }
}

TEST_F (EditorSize, DestructorSavesPendingChangesOnly)
{
    {
        // A processor that sets nothing leaves no settings file when destroyed.
        MorvaneAudioProcessor processor;
    }
    EXPECT_FALSE (settingsFile().exists());

    {
        MorvaneAudioProcessor processor;
        // A value set directly on settingsFile is only pending, and the destructor must save it
        // for the file to exist afterwards.
        processor.settingsFile->setValue ("ui_width", 1200);
    }
    ASSERT_TRUE (settingsFile().existsAsFile());

    juce::PropertiesFile::Options options;
    juce::PropertiesFile stored (settingsFile(), options);
    EXPECT_EQ (stored.getIntValue ("ui_width"), 1200);
}

TEST_F (EditorSize, RendersHeadlessToAnImage)
{
    juce::StringPairArray values;
    values.set ("ui_width", "900");
    values.set ("ui_height", "700");
    // 900 by 700 is off the ratio but fits, so it opens as stored, taller than the 600-pixel
    // design.
    store (values);

    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // createComponentSnapshot paints into an image without any window, so this runs with no
    // display.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_EQ (image.getWidth(), 900);
    ASSERT_EQ (image.getHeight(), 700);

    // Below the 600-pixel design the editor shows its own black background.
    EXPECT_EQ (image.getPixelAt (10, 650).withAlpha (1.0f), juce::Colours::black);
}

TEST_F (EditorSize, UnreadableSettingsFileGivesTheDefaultsAndIsReplaced)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    // The text breaks off inside an unclosed tag, so the file cannot be parsed as XML.
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"ui_width\" val=\"1350\""));

    // Unreadable content gives the defaults, and the file is rewritten with 900 by 600, as the
    // reads below confirm.
    EXPECT_EQ (openedSize(), juce::Rectangle<int> (900, 600));

    juce::PropertiesFile::Options options;
    juce::PropertiesFile stored (settingsFile(), options);
    EXPECT_EQ (stored.getIntValue ("ui_width"), 900);
    EXPECT_EQ (stored.getIntValue ("ui_height"), 600);
}

TEST_F (EditorSize, TwoInstancesKeepTheirOwnSizeAndTheLastSaveWins)
{
    MorvaneAudioProcessor first;
    MorvaneAudioProcessor second;

    std::unique_ptr<juce::AudioProcessorEditor> editor (second.createEditor());
    editor->setSize (1200, 800);
    editor.reset();

    // The first instance loaded its settings before the second one saved.
    editor.reset (first.createEditor());
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (900, 600));
    // The first instance's save overwrites the second's 1200 by 800, so the file ends up holding
    // 1500 by 1000.
    editor->setSize (1500, 1000);
    editor.reset();

    EXPECT_EQ (openedSize(), juce::Rectangle<int> (1500, 1000));
}
