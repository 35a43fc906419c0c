/*
 * Builds the buffer panel from one table of knob descriptions. Each entry ties a slider, its
 * label, a title, a parameter ID and an attachment slot, and may add a value display, a unit and a
 * decimal count. The shared panel tools create the knobs, pop-ups and tooltips from that table,
 * while the filter-type toggle and random button are made separately. resized lays everything out
 * on a three-column grid, then places the random button and pop-ups from the result.
 */
#include "editor/panels/BufferModule.h"

#include "editor/UITools.h"
#include "processor/PluginProcessor.h"

namespace mrv
{
BufferModule::BufferModule (MorvaneAudioProcessor& processor, RandomManager& manager)
    : randomManager (manager),
      knobs ({
          { sizeKnob, &sizeLabel, "SIZE", processor.parameterUIDS.bufferSize, sizeAttachment, &sizeDisplay, "Ms", 0 },
          { repeatsKnob, &repeatsLabel, "LOOPS", processor.parameterUIDS.bufferRepeats, repeatsAttachment, &repeatsDisplay, "", 0 },
          { speedKnob, &speedLabel, "SPEED", processor.parameterUIDS.bufferSpeed, speedAttachment, &speedDisplay, "", 2 },
          { cutoffKnob, &cutoffLabel, "CUT", processor.parameterUIDS.bufferFilterCutoff, cutoffAttachment, &cutoffDisplay, "Hz", 0 },
          { resonanceKnob, &resonanceLabel, "RES", processor.parameterUIDS.bufferFilterResonance, resonanceAttachment },
      })
{
    addAndMakeVisible (header);
    PanelTools::addKnobs (*this, knobs, processor.apvts, palette->effectKnobColour, palette->textColour);
    UITools::init_knob_label (typeLabel, this, "TYPE", palette->textColour);
    // 0 picks the buffer's random group; the grain and delay panels pass 1 and 2.
    PanelTools::initRandomButton (rndButton, *this, palette->textColour, randomManager, 0);
    // The toggle is held by pointer, and update, resized and paint all dereference it, so it must
    // exist before any of them runs.
    filterTypeToggle = PanelTools::makeFilterTypeToggle (*this, processor.parameterUIDS.bufferFilterMode, processor.apvts);
    // Pop-ups are added once the knobs they belong to exist.
    PanelTools::addPopups (*this, knobs, processor.apvts, palette->textColour);

    PanelTools::addTooltips (knobs, {
        { "BUFFER SIZE", "Length of the slice that is recorded and repeated." },
        { "BUFFER LOOPS", "How many times each slice is played." },
        { "BUFFER SPEED", "Playback speed of the slice; below the middle it plays backwards." },
        { "BUFFER CUT", "Cutoff frequency of the buffer's filter." },
        { "BUFFER RES", "Resonance of the buffer's filter." },
    });
    UITools::set_tooltip (*filterTypeToggle, "BUFFER FILTER TYPE", "Click to step through low-pass, high-pass, band-pass and notch.");
    UITools::set_tooltip (rndButton, "RANDOM BUFFER", "Gives the buffer's knobs and filter type random values.");
}

BufferModule::~BufferModule() = default;

void BufferModule::update()
{
    // The toggle is refreshed from the stored filter mode on each update, so changes made by the
    // host or the randomizer show.
    filterTypeToggle->update();
    PanelTools::updatePopups (knobs);
}

// The loops knob and label use the times_* cells in the third column; the size, speed and loops
// labels sit in the row above their knobs.
void BufferModule::resized()
{
    using PanelTools::centred, PanelTools::fill;

    // The top row reads SIZE, SPEED, LOOPS.
    PanelTools::layOut (*this, 3,
                        { "header header header",
                          "size_lbl speed_lbl times_lbl",
                          "size_knb speed_knb times_knb",
                          "type_lbl cut_lbl res_lbl",
                          "type_knb cut_knb res_knb" },
                        { fill (header, "header"),
                          fill (sizeLabel, "size_lbl"), fill (speedLabel, "speed_lbl"), fill (repeatsLabel, "times_lbl"),
                          centred (sizeKnob, "size_knb"), centred (speedKnob, "speed_knb"), centred (repeatsKnob, "times_knb"),
                          fill (typeLabel, "type_lbl"), fill (cutoffLabel, "cut_lbl"), fill (resonanceLabel, "res_lbl"),
                          centred (*filterTypeToggle, "type_knb", 30, 30), centred (cutoffKnob, "cut_knb"), centred (resonanceKnob, "res_knb") });

    // Set after the grid, because its bounds derive from the header's final place.
    rndButton.setBounds (PanelTools::getRandomButtonBounds (header.getBounds()));
    // Pop-ups are placed last, from the knobs' final bounds.
    PanelTools::placePopups (knobs);
}

void BufferModule::paint (juce::Graphics& g)
{
    // The lower strip follows the knobs' top, not the smaller toggle's.
    UITools::paint_strips (g, *palette,
                           { PanelTools::getStripBounds (sizeKnob.getPosition(), repeatsKnob.getBounds().getBottomRight()),
                             PanelTools::getStripBounds ({ filterTypeToggle->getX(), resonanceKnob.getY() },
                                                         resonanceKnob.getBounds().getBottomRight()) });
}
} // namespace mrv
