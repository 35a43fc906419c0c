#include "editor/MainComponent.h"

#include "editor/UITools.h"
#include "processor/PluginProcessor.h"

#include <utility>

MainComponent::MainComponent (MorvaneAudioProcessor& p)
    : processor (p),
      randomManager { &p },
      bufferModule (p, randomManager),
      delayModule (p, randomManager),
      grainDelayModule (p, randomManager),
      outputModule (p),
      patchbayModule (p, randomManager),
      footer (p, randomManager),
      tooltip (p.apvts)
{
    look->setColour (juce::PopupMenu::backgroundColourId, palette->backgroundColour);
    look->setColour (juce::PopupMenu::textColourId, palette->textColour);
    look->setColour (juce::PopupMenu::highlightedBackgroundColourId, palette->textColour.withMultipliedBrightness (0.7f));
    look->setColour (juce::PopupMenu::highlightedTextColourId, palette->backgroundColour);
    look->setColour (juce::ComboBox::backgroundColourId, palette->backgroundColour);

    MrvLook::setDefaultLook (&look.get());
    setLookAndFeel (&look.get());

    for (auto* panel : std::initializer_list<juce::Component*> { &bufferModule, &delayModule, &grainDelayModule,
                                                                 &outputModule, &patchbayModule, &footer })
        addAndMakeVisible (panel);

    // Above every panel, following the mouse over all of them.
    addChildComponent (tooltip);
    tooltip.followMouseOver (*this);
}

MainComponent::~MainComponent()
{
    // The default look stays installed: JUCE holds it weakly and falls back to its own once the last
    // editor frees the shared look.
    stopTimer();
    setLookAndFeel (nullptr);
}

void MainComponent::paint (juce::Graphics& g)
{
    // Shows in the border around the grid and in the gaps between the panels.
    g.fillAll (juce::Colours::black);
}

void MainComponent::resized()
{
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;

    juce::Grid grid;
    grid.templateRows = { Track (Fr (5)), Track (Fr (7)), Track (Fr (2)) };
    grid.templateColumns = { Track (Fr (3)), Track (Fr (3)), Track (Fr (3)), Track (Fr (1)) };
    grid.columnGap = juce::Grid::Px (4);
    grid.templateAreas = { "buffer delay grains out", "patch patch patch patch", "footer footer footer footer" };
    grid.items = { juce::GridItem (bufferModule).withArea ("buffer"), juce::GridItem (delayModule).withArea ("delay"),
                   juce::GridItem (grainDelayModule).withArea ("grains"), juce::GridItem (outputModule).withArea ("out"),
                   juce::GridItem (patchbayModule).withArea ("patch"),
                   juce::GridItem (footer).withArea ("footer").withMargin (juce::GridItem::Margin (4.0f, 0.0f, 0.0f, 0.0f)) };

    mrv::UITools::perform_grid_layout (grid, getLocalBounds().reduced (2));

    // The cords go in front of the laid-out strips before the first refresh can place them. That refresh
    // runs at once, so the editor's first picture already shows the cords and the preset's name. With the
    // cords every control exists, and none of them is to take the keys from the host.
    if (std::exchange (firstLayoutPending, false))
    {
        patchbayModule.createCables();
        mrv::UITools::leave_keys_to_host (*this);
        refresh();
        startTimer (refreshIntervalMs);
    }
}

void MainComponent::refresh()
{
    bufferModule.update();
    delayModule.update();
    grainDelayModule.update();
    outputModule.update();
    patchbayModule.update();
    footer.getPresets().showPresetName (processor.getCurrentPresetName());
    footer.getPresets().settleDialog();
    tooltip.update();
}

void MainComponent::timerCallback()
{
    refresh();
}
