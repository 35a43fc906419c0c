/*
 * Sets up six modulation routes and some LFO settings, runs one audio block and refreshes the
 * editor. It then renders the editor at scale one and two, checks each image's pixel size and
 * writes both as PNG files to the gallery folder for a person to look at.
 */
#include <gtest/gtest.h>

#include "tests/PatchbayTestSupport.h"

using namespace patchbaytest;

namespace
{
void writePNG (const juce::Image& image, const juce::String& name)
{
    // Any old file is deleted first, since a juce::FileOutputStream on an existing file appends to
    // it.
    const juce::File file (juce::String (MORVANE_GALLERY_DIR) + "/" + name);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();

    juce::FileOutputStream out (file);
    // An ASSERT in a void helper only returns from the helper; the test goes on.
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

using EditorPicture = EditorFixture;
} // namespace

// The whole editor with a few routes, as a musician would see it: build/tests/gallery/editor-*.png.
TEST_F (EditorPicture, RendersTheEditorWithRoutesAtScaleOneAndTwo)
{
    // Each entry writes a raw LFO number to the parameter's _Mod_Source and a raw depth to its
    // _Mod_Depth.
    const struct { const char* base; int lfo; float depth; } routes[] = {
        { "Buffer_Size", 1, 60.0f },  { "Delay_Mix", 1, 35.0f },     { "Delay_Time", 2, 80.0f },
        { "LFO_1_Rate", 4, 20.0f },   { "grainDelay_Filter_Cutoff", 3, 100.0f }, { "Grain_Delay_Speed", 2, 0.0f },
    };

    for (const auto& r : routes)
    {
        setRaw (processor, juce::String (r.base) + "_Mod_Source", (float) r.lfo);
        setRaw (processor, juce::String (r.base) + "_Mod_Depth", r.depth);
    }

    setRaw (processor, "LFO_3_Sync", 1.0f);
    setRaw (processor, "LFO_2_Wave", 2.0f);
    setRaw (processor, "LFO_4_Wave", 5.0f);

    processor.prepareToPlay (48000.0, 64);
    processOneBlock (processor);
    main().refresh();

    const auto one = renderEditor (1.0f);
    const auto two = renderEditor (2.0f);
    // Scale two doubles the 900 by 600 size in pixels, so a wrong scale fails here before any file
    // is written.
    ASSERT_EQ (one.getBounds(), juce::Rectangle<int> (900, 600));
    ASSERT_EQ (two.getBounds(), juce::Rectangle<int> (1800, 1200));

    writePNG (one, "editor-scale1.png");
    writePNG (two, "editor-scale2.png");
}
