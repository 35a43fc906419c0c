/*
 * Two knob records drive the whole panel. The constructor styles, binds and captions them through
 * PanelTools, and only the gain knob gets a three-decimal dB pop-up. resized lays them on a
 * one-column grid before centring that pop-up on its knob.
 */
#include "editor/panels/OutputModule.h"

#include "editor/UITools.h"
#include "processor/PluginProcessor.h"

namespace mrv
{
OutputModule::OutputModule (MorvaneAudioProcessor& processor)
    : knobs ({
          // The raw gain, so the bottom of the range reads -70.000 dB where the parameter's own text says -INF.
          { ampKnob, &ampLabel, "AMP", processor.parameterUIDS.outputAmplitude, ampAttachment, &ampDisplay, "dB", 3 },
          { dryWetKnob, &dryWetLabel, "DRY/WET", processor.parameterUIDS.dryWet, dryWetAttachment },
      })
{
    addAndMakeVisible (header);
    PanelTools::addKnobs (*this, knobs, processor.apvts, palette->outputKnobColour, palette->textColour);
    // Added after the knobs, so the hidden pop-up lies above the gain knob it covers.
    PanelTools::addPopups (*this, knobs, processor.apvts, palette->textColour);

    // Tooltips pair with the records by position. The dry/wet knob has no pop-up, so its tooltip
    // ends with its parameter's value text.
    PanelTools::addTooltips (knobs, {
        { "OUTPUT AMP", "Output level." },
        { "DRY/WET", "Balance between the untouched input and the effects." },
    });
}

OutputModule::~OutputModule() = default;

void OutputModule::update()
{
    PanelTools::updatePopups (knobs);
}

void OutputModule::resized()
{
    using PanelTools::centred, PanelTools::fill;

    PanelTools::layOut (*this, 1,
                        { "header", "amp_lbl", "amp_knb", "dw_lbl", "dw_knb" },
                        { fill (header, "header"),
                          fill (ampLabel, "amp_lbl"), centred (ampKnob, "amp_knb"),
                          fill (dryWetLabel, "dw_lbl"), centred (dryWetKnob, "dw_knb") });

    // Must follow layOut, since each pop-up is centred on its knob's bounds as just set.
    PanelTools::placePopups (knobs);
}

void OutputModule::paint (juce::Graphics& g)
{
    // One strip behind each knob.
    UITools::paint_strips (g, *palette,
                           { PanelTools::getStripBounds (ampKnob.getPosition(), ampKnob.getBounds().getBottomRight()),
                             PanelTools::getStripBounds (dryWetKnob.getPosition(), dryWetKnob.getBounds().getBottomRight()) });
}
} // namespace mrv
