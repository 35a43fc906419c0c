/*
 * Builds the grain panel from a knob table, with two small jitter knobs that sit outside the grid.
 * resized lays out the main knobs on three columns, then centres each jitter knob in the gap
 * between two neighbouring main knobs. paint draws a thin line from a main knob's centre to its
 * jitter knob's centre, behind both, since a component paints before its children. update follows
 * the stored filter mode and refreshes the pop-ups.
 */
#include "editor/panels/GrainDelayModule.h"

#include "editor/UITools.h"
#include "processor/PluginProcessor.h"

namespace mrv
{
GrainDelayModule::GrainDelayModule (MorvaneAudioProcessor& processor, RandomManager& manager)
    : randomManager (manager),
      knobs ({
          { sizeKnob, &sizeLabel, "SIZE", processor.parameterUIDS.grainDelaySize, sizeAttachment, &sizeDisplay, "Ms", 0 },
          { sizeJitterKnob, nullptr, "", processor.parameterUIDS.grainDelaySizeJitter, sizeJitterAttachment, &sizeJitterDisplay, "%", 0,
            jitterPopupWidth },
          { speedKnob, &speedLabel, "SPEED", processor.parameterUIDS.grainDelaySpeed, speedAttachment, &speedDisplay, "", 2 },
          { speedJitterKnob, nullptr, "", processor.parameterUIDS.grainDelaySpeedJitter, speedJitterAttachment, &speedJitterDisplay, "%", 0,
            jitterPopupWidth },
          { ampJitterKnob, &ampJitterLabel, "JITTER", processor.parameterUIDS.grainDelayAmpJitter, ampJitterAttachment },
          { cutoffKnob, &cutoffLabel, "CUT", processor.parameterUIDS.grainDelayFilterCutoff, cutoffAttachment, &cutoffDisplay, "Hz", 0 },
          { resonanceKnob, &resonanceLabel, "RES", processor.parameterUIDS.grainDelayFilterResonance, resonanceAttachment },
      })
{
    addAndMakeVisible (header);
    // 1 picks the grains' random group.
    PanelTools::initRandomButton (rndButton, *this, palette->textColour, randomManager, 1);
    PanelTools::addKnobs (*this, knobs, processor.apvts, palette->effectKnobColour, palette->textColour);
    UITools::init_knob_label (typeLabel, this, "TYPE", palette->textColour);
    // The toggle is held by pointer; update, resized and paint dereference it, so it must exist
    // before any of them runs.
    filterTypeToggle = PanelTools::makeFilterTypeToggle (*this, processor.parameterUIDS.grainDelayFilterMode, processor.apvts);
    PanelTools::addPopups (*this, knobs, processor.apvts, palette->textColour);

    PanelTools::addTooltips (knobs, {
        { "GRAIN SIZE", "Length of each grain." },
        { "GRAIN SIZE JITTER", "How far each grain's length strays from SIZE." },
        { "GRAIN SPEED", "Playback speed, and so pitch, of the grains." },
        { "GRAIN SPEED JITTER", "How far each grain's speed strays from SPEED." },
        { "GRAIN JITTER", "Makes each grain's level random." },
        { "GRAIN CUT", "Cutoff frequency of the grains' filter." },
        { "GRAIN RES", "Resonance of the grains' filter." },
    });
    UITools::set_tooltip (*filterTypeToggle, "GRAIN FILTER TYPE", "Click to step through low-pass, high-pass, band-pass and notch.");
    UITools::set_tooltip (rndButton, "RANDOM GRAINS", "Gives the grains' knobs and filter type random values.");
}

GrainDelayModule::~GrainDelayModule() = default;

juce::Rectangle<int> GrainDelayModule::getJitterKnobBounds (juce::Rectangle<int> left, juce::Rectangle<int> right)
{
    // Centred horizontally in the gap from left's right edge to right's left edge, and vertically
    // within left's height. With a jitter size of 16, left ending at 80 and right starting at 120
    // give x = 80 + (40 - 16) / 2 = 92. A gap narrower than the size makes the knob overlap its
    // neighbours.
    return { left.getRight() + (right.getX() - left.getRight() - jitterKnobSize) / 2,
             left.getY() + (left.getHeight() - jitterKnobSize) / 2,
             jitterKnobSize, jitterKnobSize };
}

juce::Rectangle<int> GrainDelayModule::getJoiningLine (juce::Rectangle<int> knob, juce::Rectangle<int> jitterKnob)
{
    // Runs from the knob's centre x to the jitter knob's centre x, 1 px high at the knob's
    // vertical middle. Knob {40, 0, 40, 40} and jitter {92, 12, 16, 16} give {60, 20, 40, 1}. If
    // the jitter centre is not to the right, it returns an empty rectangle, which paint skips.
    const auto from = knob.getX() + knob.getWidth() / 2, to = jitterKnob.getX() + jitterKnob.getWidth() / 2;
    return to > from ? juce::Rectangle<int> (from, knob.getY() + knob.getHeight() / 2, to - from, 1) : juce::Rectangle<int>();
}

void GrainDelayModule::update()
{
    // The toggle is refreshed from the stored filter mode, so changes made elsewhere show.
    filterTypeToggle->update();
    PanelTools::updatePopups (knobs);
}

void GrainDelayModule::resized()
{
    using PanelTools::centred, PanelTools::fill;

    // The three-column grid holds only the main knobs, labels, header and toggle; the jitter knobs
    // are placed afterwards.
    PanelTools::layOut (*this, 3,
                        { "header header header",
                          "size_lbl speed_lbl amp_lbl",
                          "size_knb speed_knb amp_knb",
                          "type_lbl cut_lbl res_lbl",
                          "type_knb cut_knb res_knb" },
                        { fill (header, "header"),
                          fill (sizeLabel, "size_lbl"), fill (speedLabel, "speed_lbl"), fill (ampJitterLabel, "amp_lbl"),
                          centred (sizeKnob, "size_knb"), centred (speedKnob, "speed_knb"), centred (ampJitterKnob, "amp_knb"),
                          fill (typeLabel, "type_lbl"), fill (cutoffLabel, "cut_lbl"), fill (resonanceLabel, "res_lbl"),
                          centred (*filterTypeToggle, "type_knb", 30, 30), centred (cutoffKnob, "cut_knb"), centred (resonanceKnob, "res_knb") });

    // Set after layOut because the jitter knobs read the main knobs' final bounds: size's jitter
    // sits between SIZE and SPEED, speed's between SPEED and JITTER.
    sizeJitterKnob.setBounds (getJitterKnobBounds (sizeKnob.getBounds(), speedKnob.getBounds()));
    speedJitterKnob.setBounds (getJitterKnobBounds (speedKnob.getBounds(), ampJitterKnob.getBounds()));
    // The random button and pop-ups follow the header's and knobs' final bounds.
    rndButton.setBounds (PanelTools::getRandomButtonBounds (header.getBounds()));
    PanelTools::placePopups (knobs);
}

void GrainDelayModule::paint (juce::Graphics& g)
{
    UITools::paint_strips (g, *palette,
                           { PanelTools::getStripBounds (sizeKnob.getPosition(), ampJitterKnob.getBounds().getBottomRight()),
                             PanelTools::getStripBounds ({ filterTypeToggle->getX(), resonanceKnob.getY() },
                                                         resonanceKnob.getBounds().getBottomRight()) });

    // The joining lines use the text colour at 70% brightness.
    g.setColour (palette->textColour.withMultipliedBrightness (0.7f));

    // The jitter knobs, painted later as children, cover the lines' ends, so only the stretch
    // between the knobs shows.
    for (const auto& [knob, jitter] : { std::pair (&sizeKnob, &sizeJitterKnob), std::pair (&speedKnob, &speedJitterKnob) })
        if (const auto line = getJoiningLine (knob->getBounds(), jitter->getBounds()); ! line.isEmpty())
            g.fillRect (line);
}
} // namespace mrv
