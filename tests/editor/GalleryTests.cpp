/*
 * Renders sheets of the editor's look to the gallery: a hand-built LookGallery of its building
 * blocks, the whole editor with a preset and modulation routes, and JUCE's own save dialog.
 * LookGallery creates every child in its constructor, keeps each one in a single owning vector,
 * and records the boxes of its knobs and toggles so that paint can draw panel strips behind them.
 * Each test renders through the editortest helpers, checks the size of the image, and passes it to
 * writeToGallery. atScaleOneAboveTwo puts a scale-one render and a scale-two render on one sheet.
 */
#include <gtest/gtest.h>

#include "editor/ModuleHeader.h"
#include "editor/PluginEditor.h"
#include "editor/PresetsComponent.h"
#include "editor/MrvModsLook.h"
#include "editor/MultiIconToggleControl.h"
#include "editor/Palette.h"
#include "editor/UITools.h"
#include "editor/ValueDisplayLabel.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/PatchbayTestSupport.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/VirtualDisplay.h"

#include <BinaryData.h>

#include <memory>
#include <vector>

namespace
{
/** Every building block of the editor's look on one sheet, each at the size the editor draws it. */
class LookGallery : public juce::Component
{
public:
    // These are sizes at scale one. The test's sheet is 1800 wide and 1158 tall: 386 for the
    // scale-one render plus 772 for the scale-two render below it, which is three times the
    // height.
    static constexpr int width = 900, height = 386;
    // The footer at its place in the editor's grid, its presets bar in the middle third.
    static constexpr float footerTop = 303.0f;

    explicit LookGallery (MorvaneAudioProcessor& processor)
    {
        auto& apvts = processor.apvts;

        // Row 1: title bars.
        place (std::make_unique<ModuleHeader> ("BUFFER", 4, false), { 2, 2, 265, 28 });
        place (std::make_unique<ModuleHeader> ("GRAINS", 4, false), { 271, 2, 266, 28 });
        place (std::make_unique<ModuleHeader> ("OUT", 2, false), { 541, 2, 88, 28 });
        // The two random buttons sit over the right ends of the BUFFER and GRAINS bars. For
        // example, the one at 237 ends at 257, inside the BUFFER bar's span of 2 to 267.
        iconButton (BinaryData::Icon_Random_svg, BinaryData::Icon_Random_svgSize, {}, juce::Colours::black, { 237, 6, 20, 20 });
        iconButton (BinaryData::Icon_Random_svg, BinaryData::Icon_Random_svgSize, {}, juce::Colours::black, { 507, 6, 20, 20 });
        place (std::make_unique<ModuleHeader> ("PATCHBAY", 10, true), { 2, 258, 896, 28 });

        // Row 2: the filter and wave toggles, each showing one value.
        const std::pair<const char*, int> filters[] = { { BinaryData::filter_lpf_svg, BinaryData::filter_lpf_svgSize },
                                                        { BinaryData::filter_hpf_svg, BinaryData::filter_hpf_svgSize },
                                                        { BinaryData::filter_bpf_svg, BinaryData::filter_bpf_svgSize },
                                                        { BinaryData::filter_notch_svg, BinaryData::filter_notch_svgSize } };
        const std::pair<const char*, int> waves[] = { { BinaryData::lfo_sine_svg, BinaryData::lfo_sine_svgSize },
                                                      { BinaryData::lfo_square_svg, BinaryData::lfo_square_svgSize },
                                                      { BinaryData::lfo_saw_up_svg, BinaryData::lfo_saw_up_svgSize },
                                                      { BinaryData::lfo_saw_down_svg, BinaryData::lfo_saw_down_svgSize },
                                                      { BinaryData::lfo_tri_svg, BinaryData::lfo_tri_svgSize },
                                                      { BinaryData::lfo_rnd_svg, BinaryData::lfo_rnd_svgSize },
                                                      { BinaryData::lfo_smooth_rnd_svg, BinaryData::lfo_smooth_rnd_svgSize } };
        const char* filterNames[] = { "LPF", "HPF", "BPF", "NOTCH" };
        const char* waveNames[] = { "SINE", "SQUARE", "SAW UP", "SAW DN", "TRI", "RND", "SMOOTH" };

        // The toggles sit 56 pixels apart, starting at 10. toggle sets the shared parameter to i
        // and updates the control straight away, so each control is updated while the parameter
        // holds its own index.
        for (int i = 0; i < 4; ++i)
            toggle (apvts, "Buffer_Filter_Mode", filters, i, filterNames[i], 10 + 56 * i);

        // The wave toggles continue the row from 260. The seventh starts at 260 + 56 * 6 = 596.
        for (int i = 0; i < 7; ++i)
            toggle (apvts, "LFO_1_Wave", waves, i, waveNames[i], 260 + 56 * i);

        // Row 3: knobs as the panels and the patchbay make them.
        const char* values[] = { "0", "0.5", "1" };
        for (int i = 0; i < 3; ++i)
        {
            // Each kind is shown at 0, 0.5 and 1. The 40-pixel knobs are 50 apart. The 22-pixel
            // depth knobs are 40 apart and sit at 133 instead of 124, so their centres also fall
            // at 144 (133 + 11 = 124 + 20).
            knob (mainLook.get(), palette->effectKnobColour, 0.5 * i, false, { 10 + 50 * i, 124, 40, 40 }, values[i]);
            knob (mainLook.get(), palette->effectKnobColour, 0.5 * i, true, { 170 + 50 * i, 124, 40, 40 }, values[i]);
            knob (modsLook.get(), palette->modDepthColour, 0.5 * i, false, { 330 + 40 * i, 133, 22, 22 }, values[i]);
        }

        knob (modsLook.get(), palette->modDepthIdleColour, 0.5, false, { 450, 133, 22, 22 }, "IDLE");
        // This knob is disabled after it is placed, so its look is drawn in the disabled state.
        knob (mainLook.get(), palette->effectKnobColour, 0.5, false, { 500, 124, 40, 40 }, "OFF").setEnabled (false);

        // The delay panel's SOURCE knob between its input icons, and a pop-up over a knob being dragged.
        auto& source = knob (mainLook.get(), palette->effectKnobColour, 0.3, true, { 600, 124, 40, 40 }, "SOURCE");
        // Black in each icon becomes the text colour. paint places these icons from sourceBounds,
        // so sourceBounds must hold the SOURCE knob's box before the first paint.
        inputIcons = { recoloured (BinaryData::MRV_Icon_INFXL_svg, BinaryData::MRV_Icon_INFXL_svgSize, juce::Colours::black, palette->textColour),
                       recoloured (BinaryData::MRV_Icon_INFXR_svg, BinaryData::MRV_Icon_INFXR_svgSize, juce::Colours::black, palette->textColour) };
        sourceBounds = source.getBounds();

        auto& dragged = knob (mainLook.get(), palette->effectKnobColour, 1.0, false, { 700, 124, 40, 40 }, "SIZE");
        // The parameter is moved to its top before the label is built, so the label reads the full
        // value.
        processor.apvts.getParameter ("Buffer_Size")->setValueNotifyingHost (1.0f);
        auto popup = std::make_unique<ValueDisplayLabel> (dragged, apvts, "Buffer_Size", "Ms", palette->textColour, true);
        popup->setBounds (ValueDisplayLabel::getBoundsOver (dragged.getBounds()));
        // The label is added without being made visible. The drag is then started by calling
        // sliderDragStarted directly, with no mouse involved.
        addChildComponent (*popup);
        popup->sliderDragStarted (&dragged);
        popup->update (2);
        // The label is pushed into owned after the knob it follows, so the destructor's reverse
        // order removes it first.
        owned.push_back (std::move (popup));

        // Row 4: the icon buttons at their sizes.
        const auto pressed = palette->textColour.withMultipliedBrightness (0.7f);
        int x = 10;
        // next returns a box at the current x and then moves x past the box plus a 12-pixel gap. A
        // 37-wide button at 10 leaves x at 59 for the next one.
        const auto next = [&x] (int w, int y, int h) { const juce::Rectangle<int> r (x, y, w, h); x += w + 12; return r; };

        iconButton (BinaryData::Icon_Random_svg, BinaryData::Icon_Random_svgSize, {}, {}, next (37, 210, 20), "rnd");
        iconButton (BinaryData::Icon_Prev_svg, BinaryData::Icon_Prev_svgSize, {}, {}, next (37, 210, 20), "prev");
        // The same INIT button appears twice: up here, and held down further along the row.
        nameButton (next (149, 210, 20), false);
        iconButton (BinaryData::Icon_Next_svg, BinaryData::Icon_Next_svgSize, {}, {}, next (37, 210, 20), "next");
        iconButton (BinaryData::Icon_Config_svg, BinaryData::Icon_Config_svgSize, {}, {}, next (37, 210, 20), "conf");
        nameButton (next (149, 210, 20), true);
        // A pressed recolour: white parts turn dimmed text colour, drawn on a black background.
        iconButton (BinaryData::Icon_Random_svg, BinaryData::Icon_Random_svgSize, { juce::Colours::white, pressed }, juce::Colours::black, next (20, 210, 20), "down");
        iconButton (BinaryData::Icon_Sync_svg, BinaryData::Icon_Sync_svgSize, {}, {}, next (24, 205, 30), "sync");
        iconButton (BinaryData::Icon_Sync_svg, BinaryData::Icon_Sync_svgSize, { juce::Colours::white, palette->syncOnColour }, {}, next (24, 205, 30), "on");
        iconButton (BinaryData::MRV_Icon_LFO_svg, BinaryData::MRV_Icon_LFO_svgSize, { juce::Colours::black, palette->textColour }, {}, next (32, 204, 32), "lfos");
        iconButton (BinaryData::MRV_Icon_MOD_svg, BinaryData::MRV_Icon_MOD_svgSize, { juce::Colours::black, palette->textColour }, {}, next (32, 204, 32), "mods");
        iconButton (BinaryData::MRV_Icon_CLR_svg, BinaryData::MRV_Icon_CLR_svgSize, { juce::Colours::black, palette->textColour }, {}, next (32, 204, 32), "clear");
        iconButton (BinaryData::ActiveOn_button_svg, BinaryData::ActiveOn_button_svgSize, {}, {}, next (32, 204, 32), "on");
        // Buttons with different y and height still share a centre line. 210 + 20 / 2, 205 + 30 /
        // 2 and 204 + 32 / 2 all equal 220.
        iconButton (BinaryData::ActiveOff_button_svg, BinaryData::ActiveOff_button_svgSize, {}, {}, next (32, 204, 32), "off");
        iconButton (BinaryData::clock_svg, BinaryData::clock_svgSize, {}, {}, next (32, 204, 32), "clock");

        // Row 5: the footer's logos in the boxes the footer gives them.
        logos = { recoloured (BinaryData::Morvane_Logo_svg, BinaryData::Morvane_Logo_svgSize, {}, {}),
                  recoloured (BinaryData::TW_Vector_svg, BinaryData::TW_Vector_svgSize, {}, {}) };
    }

    // Popping from the back destroys children in reverse order of creation. Clearing the vector
    // would not guarantee that order.
    ~LookGallery() override
    {
        // Last made, first gone: pop-ups before the knobs they follow.
        while (! owned.empty())
            owned.pop_back();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette->backgroundColour);
        g.setColour (palette->panelColour);

        // Each strip grows by 8 pixels sideways and 4 pixels vertically into a rounded panel. For
        // a toggle, the strip is its 40-wide column, wider than the 30-pixel control inside it.
        for (const auto& strip : strips)
            g.fillRoundedRectangle (strip.toFloat().expanded (8.0f, 4.0f), 8.0f);

        const auto s = sourceBounds;
        // Both icon boxes are s.getWidth() - 16 wide and inset 8 pixels top and bottom. The left
        // box ends exactly at the knob's left edge. For SOURCE at 600, 40 wide, the boxes span 576
        // to 600 and 640 to 664, from y 132 to 156.
        inputIcons[0]->drawWithin (g, juce::Rectangle<int> (s.getX() - s.getWidth() + 16, s.getY() + 8, s.getWidth() - 16, s.getHeight() - 16).toFloat(),
                                   juce::RectanglePlacement::centred, 1.0f);
        inputIcons[1]->drawWithin (g, juce::Rectangle<int> (s.getRight(), s.getY() + 8, s.getWidth() - 16, s.getHeight() - 16).toFloat(),
                                   juce::RectanglePlacement::centred, 1.0f);

        // The footer spans y 303 to 384, inside the 386-pixel sheet. It has a 4-pixel black line
        // drawn just above it, at 299.
        const juce::Rectangle<float> footer (2.0f, footerTop, 896.0f, 81.0f);
        g.setColour (juce::Colours::black);
        g.fillRect (footer.withY (footer.getY() - 4.0f).withHeight (4.0f));
        // The thirds of the 896-pixel footer fall at about 298.7 and 597.3. The first logo is
        // placed in x 12 to about 300.7, the second in about 599.3 to 898.
        const auto barLeft = footer.getWidth() / 3.0f, barRight = 2.0f * footer.getWidth() / 3.0f;
        logos[0]->drawWithin (g, { footer.getX() + 10.0f, footer.getCentreY() - 11.0f, barLeft - 10.0f, 22.0f }, juce::RectanglePlacement::centred, 1.0f);
        logos[1]->drawWithin (g, { footer.getX() + barRight, footer.getCentreY() - 14.0f, footer.getWidth() - barRight, 28.0f },
                              juce::RectanglePlacement::centred, 1.0f);
    }

private:
    // Every child goes through this method. That keeps ownership in owned, which outlives the
    // gallery's painting.
    void place (std::unique_ptr<juce::Component> component, juce::Rectangle<int> bounds)
    {
        component->setBounds (bounds);
        addAndMakeVisible (*component);
        owned.push_back (std::move (component));
    }

    // The caption is 60 wide, centred under the box and 2 pixels below it. The label is handed
    // this gallery through init_knob_label and is kept in owned.
    void caption (const juce::String& text, juce::Rectangle<int> under)
    {
        auto label = std::make_unique<juce::Label>();
        mrv::UITools::init_knob_label (*label, this, text, palette->textColour);
        label->setBounds (under.getCentreX() - 30, under.getBottom() + 2, 60, 16);
        owned.push_back (std::move (label));
    }

    // The control is 30 by 30 at x + 5 and y 60. The strip recorded for it is 40 wide at x, so the
    // panel behind it is centred on the control.
    template <size_t n>
    void toggle (juce::AudioProcessorValueTreeState& apvts, const char* id, const std::pair<const char*, int> (&icons)[n],
                 int value, const char* name, int x)
    {
        auto control = std::make_unique<vesk::gui::MultiIconToggleControl> (id, apvts);
        for (const auto& icon : icons)
            control->add_image (icon.first, (size_t) icon.second);

        apvts.getParameterAsValue (id).setValue (value);
        control->update();

        const juce::Rectangle<int> bounds (x + 5, 60, 30, 30);
        strips.add (bounds.withWidth (40).withX (x));
        caption (name, bounds);
        place (std::move (control), bounds);
    }

    // The returned reference stays valid while the gallery owns the slider. The constructor uses
    // it to place the SOURCE icons and the pop-up label.
    juce::Slider& knob (juce::LookAndFeel& look, juce::Colour fill, double value, bool bipolar, juce::Rectangle<int> bounds, const char* name)
    {
        auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider->setRange (0.0, 1.0);
        slider->setValue (value, juce::dontSendNotification);
        slider->setColour (juce::Slider::rotarySliderFillColourId, fill);
        slider->getProperties().set (MrvLook::bipolarProperty, bipolar);
        slider->setLookAndFeel (&look);
        strips.add (bounds);
        caption (name, bounds);

        auto& result = *slider;
        place (std::move (slider), bounds);
        return result;
    }

    // Colours are replaced only when from and to differ. Passing two default colours, as several
    // callers do, keeps the image as drawn.
    static std::unique_ptr<juce::Drawable> recoloured (const char* data, int size, juce::Colour from, juce::Colour to)
    {
        auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
        if (drawable != nullptr && from != to)
            drawable->replaceColour (from, to);
        return drawable;
    }

    struct Recolour
    {
        juce::Colour from, to;
    };

    // When a name is given, the caption is placed under a 30-pixel box centred on the button. With
    // the shared centre line at 220, every caption in the icon row therefore starts at y 237.
    void iconButton (const char* data, int size, Recolour recolour, juce::Colour background, juce::Rectangle<int> bounds, const char* name = nullptr)
    {
        auto button = std::make_unique<juce::DrawableButton> ("icon", juce::DrawableButton::ImageFitted);
        const auto image = recoloured (data, size, recolour.from, recolour.to);
        button->setImages (image.get());
        button->setColour (juce::DrawableButton::backgroundColourId, background);
        button->setColour (juce::DrawableButton::backgroundOnColourId, background);

        if (name != nullptr)
            caption (name, bounds.withY (bounds.getCentreY() - 15).withHeight (30));

        place (std::move (button), bounds);
    }

    void nameButton (juce::Rectangle<int> bounds, bool down)
    {
        auto button = std::make_unique<juce::TextButton> ("INIT");
        button->setColour (juce::TextButton::buttonColourId, palette->backgroundColour);
        button->setColour (juce::TextButton::buttonOnColourId, palette->backgroundColour);
        button->setColour (juce::TextButton::textColourOffId, palette->textColour);
        button->setColour (juce::TextButton::textColourOnId, palette->textColour);
        // Setting the state directly shows the pressed look without any click.
        button->setState (down ? juce::Button::buttonDown : juce::Button::buttonNormal);
        place (std::move (button), bounds);
    }

private:
    // Shared pointers give the gallery the same palette and looks that any other holder of these
    // types gets.
    juce::SharedResourcePointer<mrv::Palette> palette;
    juce::SharedResourcePointer<MrvLook> mainLook;
    juce::SharedResourcePointer<MrvModsLook> modsLook;
    std::vector<std::unique_ptr<juce::Component>> owned;
    juce::Array<juce::Rectangle<int>> strips;
    std::array<std::unique_ptr<juce::Drawable>, 2> inputIcons, logos;
    juce::Rectangle<int> sourceBounds;
};
} // namespace

using editortest::writeToGallery;
using namespace patchbaytest;

namespace
{
using EditorGallery = EditorFixture;

/** The component drawn at scale 1 above the same at scale 2, on black. */
juce::Image atScaleOneAboveTwo (juce::Component& component)
{
    const auto one = editortest::render (component, 1.0f);
    const auto two = editortest::render (component, 2.0f);

    // The sheet is as wide as the scale-two render. The scale-one render sits at the top, and the
    // strip to its right stays black.
    juce::Image sheet (juce::Image::RGB, two.getWidth(), one.getHeight() + two.getHeight(), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::black);
    g.drawImageAt (one, 0, 0);
    g.drawImageAt (two, 0, one.getHeight());
    return sheet;
}
} // namespace

TEST (LookGallery, RendersEveryBuildingBlockAtScaleOneAndTwo)
{
    const editortest::DefaultLook look;
    MorvaneAudioProcessor processor;
    LookGallery gallery (processor);
    gallery.setBounds (0, 0, LookGallery::width, LookGallery::height);

    const auto sheet = atScaleOneAboveTwo (gallery);
    // Width 2 * 900 from the scale-two render; height 386 + 772, which is 3 * 386.
    ASSERT_EQ (sheet.getBounds(), juce::Rectangle<int> (2 * LookGallery::width, 3 * LookGallery::height));

    writeToGallery (sheet, "look-gallery.png");
}

// The whole editor as a musician sees it: a named preset with a few routes, at scale 1 and 2, and in a
// window of 1350 x 900.
TEST_F (EditorGallery, RendersTheWholeEditorWithAPresetAndRoutesAtScaleOneAndTwo)
{
    // Each route sets a parameter's _Mod_Source to an LFO number and its _Mod_Depth to an amount.
    // For example, Delay_Time gets LFO 2 at depth 80.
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
    processor.setCurrentPresetName ("Glass Cathedral 2");

    // Preparing the processor and running one block, then refreshing the main component, happens
    // before rendering, so the render shows values after processing.
    processor.prepareToPlay (48000.0, 64);
    processOneBlock (processor);
    main().refresh();

    const struct
    {
        float scale;
        const char* fileName;
    } renders[] = { { 1.0f, "editor-1x.png" }, { 2.0f, "editor-2x.png" } };

    for (const auto& r : renders)
    {
        const auto image = renderEditor (r.scale);
        // The design size of 900 by 600 is multiplied by the render scale. At scale 2 the expected
        // image is 1800 by 1200.
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (900, 600) * r.scale);
        writeToGallery (image, r.fileName);
    }

    // As a host window of 1350 x 900 shows it: the editor scales its design.
    editor->setSize (1350, 900);
    // Rendered with no scale given, after the editor has been resized. The test expects an image
    // the size of the window.
    const auto window = renderEditor();
    ASSERT_EQ (window.getBounds(), juce::Rectangle<int> (1350, 900));
    writeToGallery (window, "editor-1350x900.png");
}

// The save dialog where no desktop dialog is installed: JUCE's own, as its file chooser builds it, drawn
// by the editor's look with the colours the editor sets on it.
TEST_F (EditorGallery, RendersJUCEsOwnSaveDialogInTheLook)
{
    // Starting from removed folders, the five files written here are the only presets listed. The
    // later wait for exactly five rows depends on this.
    statetest::removePresetFolders();
    for (const auto* name : { "Glass Cathedral 2", "a2", "a10", "B", "User_Default" })
        statetest::writePresetText (juce::String (name) + ".mrvp", "<Morvane/>");

    constexpr auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::WildcardFileFilter filter (mrv::PresetReader::fileWildcard, {}, {});
    juce::FileBrowserComponent browser (flags, processor.presetFolder, &filter, nullptr);
    juce::FileChooserDialogBox dialog (PresetsComponent::saveDialogTitle, {}, browser, true, browser.findColour (juce::AlertWindow::backgroundColourId));
    dialog.setSize (600, 500);

    auto* list = mrv::UITools::find_inside<juce::FileListComponent> (browser);
    ASSERT_NE (list, nullptr);
    // The file list fills asynchronously, so the test pumps messages until the model reports all
    // five files.
    ASSERT_TRUE (virtualdisplay::pumpUntil ([list] { return list->getModel()->getNumRows() == 5; })) << "the folder is listed";
    virtualdisplay::pumpMessages (100); // the list shows its rows on the message after
    // The name is set after listing finishes, so the filename field shows it in the render.
    browser.setFileName ("Glass Cathedral 3");

    // The folder's path shows in the look's combo box.
    auto* path = mrv::UITools::find_inside<juce::ComboBox> (browser);
    ASSERT_NE (path, nullptr);
    auto* pathText = mrv::UITools::find_inside<juce::Label> (*path);
    ASSERT_NE (pathText, nullptr);
    // The path label is expected 1 pixel in from the top, bottom and left, and 10 pixels short of
    // the box's width.
    EXPECT_EQ (pathText->getBounds(), juce::Rectangle<int> (1, 1, path->getWidth() - 10, path->getHeight() - 2));
    EXPECT_LE (pathText->getFont().getHeight(), 10.0f);

    writeToGallery (atScaleOneAboveTwo (dialog), "save-dialog-fallback.png");
    // The preset folders are removed again, so later tests see no files from this one.
    statetest::removePresetFolders();
}
