/*
 * Builds the delay panel from a table of knob descriptions, plus a sync toggle bound to its
 * parameter and two icons for the ends of the source crossfade. The milliseconds knob and the
 * synced-time knob share one place: update shows one of them according to the sync button's state,
 * and resized gives the synced knob the time knob's bounds. paint draws two strips, then the icons
 * on either side of the source knob.
 */
#include "editor/panels/DelayModule.h"

#include "editor/MrvLook.h"
#include "editor/UITools.h"
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

namespace mrv
{
namespace
{
/** An embedded icon, with one of its colours replaced. */
std::unique_ptr<juce::Drawable> decode (const char* data, int size, juce::Colour from, juce::Colour to)
{
    // The icon's colours are swapped after loading, so a single embedded file serves any palette.
    auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
    drawable->replaceColour (from, to);
    return drawable;
}
} // namespace

DelayModule::DelayModule (MorvaneAudioProcessor& processor, RandomManager& manager)
    : randomManager (manager),
      knobs ({
          { timeKnob, &timeLabel, "TIME", processor.parameterUIDS.delayTime, timeAttachment, &timeDisplay, "Ms", 0 },
          { syncedTimeKnob, nullptr, "", processor.parameterUIDS.delaySyncedTime, syncedTimeAttachment, &syncedTimeDisplay, "", 2,
            ValueDisplayLabel::defaultWidth, syncValueToText },
          { feedbackKnob, &feedbackLabel, "FEED", processor.parameterUIDS.delayFeedback, feedbackAttachment },
          { sourceKnob, &sourceLabel, "SOURCE", processor.parameterUIDS.effectsMix, sourceAttachment },
          { mixKnob, &mixLabel, "MIX", processor.parameterUIDS.delayMix, mixAttachment },
      })
{
    addAndMakeVisible (header);

    // The crossfade's arc grows from its middle, where both effects are heard equally.
    sourceKnob.getProperties().set (MrvLook::bipolarProperty, true);
    PanelTools::addKnobs (*this, knobs, processor.apvts, palette->effectKnobColour, palette->textColour);

    // White while off, tinted while on or pressed.
    UITools::init_icon_button (syncButton, *this, BinaryData::Icon_Sync_svg, (size_t) BinaryData::Icon_Sync_svgSize,
                               juce::Colours::white, juce::Colours::white, palette->syncOnColour);
    // Clicks flip the toggle state, and the attachment writes that state to the sync parameter.
    syncButton.setClickingTogglesState (true);
    // The button's component ID is set to the sync parameter's ID.
    syncButton.setComponentID (processor.parameterUIDS.delaySync);

    // 2 picks the delay's random group.
    PanelTools::initRandomButton (rndButton, *this, palette->textColour, randomManager, 2);
    // Making the attachment sets the button from the stored sync value; the update call at the end
    // of the constructor reads that state to choose which time knob shows.
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, processor.parameterUIDS.delaySync,
                                                                                             syncButton);
    PanelTools::addPopups (*this, knobs, processor.apvts, palette->textColour);

    PanelTools::addTooltips (knobs, {
        { "DELAY TIME", "Time between the echoes, in milliseconds." },
        { "DELAY TIME", "Time between the echoes, as a note value of the host's tempo." },
        { "DELAY FEED", "Feedback: how much of each echo returns into the delay." },
        { "DELAY SOURCE", "Crossfades the delay's input between the buffer repeat (left) and the grains (right)." },
        { "DELAY MIX", "Level of the echoes." },
    });
    UITools::set_tooltip (syncButton, "DELAY SYNC", "Switches the delay time between milliseconds and note values of the host's tempo.");
    UITools::set_tooltip (rndButton, "RANDOM DELAY", "Gives the delay's knobs random values.");

    // The icons are drawn in black and recoloured to the text colour once, at construction; paint
    // reuses them.
    leftInputIcon = decode (BinaryData::MRV_Icon_INFXL_svg, BinaryData::MRV_Icon_INFXL_svgSize, juce::Colours::black, palette->textColour);
    rightInputIcon = decode (BinaryData::MRV_Icon_INFXR_svg, BinaryData::MRV_Icon_INFXR_svgSize, juce::Colours::black, palette->textColour);

    // Only the time knob that applies shows, from the start.
    update();
}

DelayModule::~DelayModule() = default;

std::array<juce::Rectangle<int>, 2> DelayModule::getInputIconBounds (juce::Rectangle<int> s)
{
    // Each icon box is the knob's box shrunk by 16 px in both directions, and jmax keeps it from
    // going negative.
    const auto width = juce::jmax (0, s.getWidth() - 16), height = juce::jmax (0, s.getHeight() - 16);
    // The left box ends at the knob's left edge and the right box starts at its right edge, both 8
    // px down. A knob at {100, 50, 40, 40} gives {76, 58, 24, 24} and {140, 58, 24, 24}.
    return { { { s.getX() - s.getWidth() + 16, s.getY() + 8, width, height },
               { s.getRight(), s.getY() + 8, width, height } } };
}

void DelayModule::update()
{
    // Reads the button rather than the parameter; the attachment keeps the two in step.
    const auto synced = syncButton.getToggleState();
    timeKnob.setVisible (! synced);
    syncedTimeKnob.setVisible (synced);
    PanelTools::updatePopups (knobs);
}

// In the six-column grid the lower knobs sit under the gaps of the upper row. sync_lbl and the
// blank areas hold no component, and the synced-time knob is placed by hand.
void DelayModule::resized()
{
    using PanelTools::centred, PanelTools::fill;

    // Each area spans two columns: the lower row's two knobs sit one column in from each side.
    PanelTools::layOut (*this, 6,
                        { "header header header header header header",
                          "time_lbl time_lbl sync_lbl sync_lbl feed_lbl feed_lbl",
                          "time_knb time_knb sync_btn sync_btn feed_knb feed_knb",
                          "blank1 fx_lbl fx_lbl mix_lbl mix_lbl blank2",
                          "blank3 fx_knb fx_knb mix_knb mix_knb blank2" },
                        { fill (header, "header"),
                          fill (timeLabel, "time_lbl"), fill (feedbackLabel, "feed_lbl"),
                          centred (timeKnob, "time_knb"), centred (syncButton, "sync_btn", 24, 30), centred (feedbackKnob, "feed_knb"),
                          fill (sourceLabel, "fx_lbl"), fill (mixLabel, "mix_lbl"),
                          centred (sourceKnob, "fx_knb"), centred (mixKnob, "mix_knb") });

    // The synced knob is not in the grid; taking the time knob's bounds lets the sync switch swap
    // them in place.
    syncedTimeKnob.setBounds (timeKnob.getBounds());
    rndButton.setBounds (PanelTools::getRandomButtonBounds (header.getBounds()));
    PanelTools::placePopups (knobs);
}

void DelayModule::paint (juce::Graphics& g)
{
    // Both strips are as wide as the top row; the lower one backs SOURCE, MIX and the input icons.
    UITools::paint_strips (g, *palette,
                           { PanelTools::getStripBounds (timeKnob.getPosition(), feedbackKnob.getBounds().getBottomRight()),
                             PanelTools::getStripBounds ({ timeKnob.getX(), sourceKnob.getY() },
                                                         { feedbackKnob.getRight(), sourceKnob.getBottom() }) });

    // The icon boxes are recomputed from the source knob's current bounds on each paint, then
    // drawn centred at full opacity.
    const auto icons = getInputIconBounds (sourceKnob.getBounds());
    leftInputIcon->drawWithin (g, icons[0].toFloat(), juce::RectanglePlacement::centred, 1.0f);
    rightInputIcon->drawWithin (g, icons[1].toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
} // namespace mrv
