#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"
#include "editor/PresetsComponent.h"

#include <memory>

class MorvaneAudioProcessor;

namespace mrv
{
struct RandomManager;

/** The editor's bottom strip: the product logo, the presets bar in the middle third, the maker logo.
    The logos are painted beside the bar, not components of their own. */
class FooterComponent : public juce::Component
{
public:
    FooterComponent (MorvaneAudioProcessor&, RandomManager&);
    ~FooterComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    PresetsComponent& getPresets() noexcept { return presets; }

    /** The product logo's box in a footer of the given height: left of the bar, less its first 10 units, 22 high. */
    static juce::Rectangle<float> getProductLogoBox (juce::Rectangle<int> bar, int footerHeight);

    /** The maker logo's box: everything right of the bar, 28 high. */
    static juce::Rectangle<float> getMakerLogoBox (juce::Rectangle<int> bar, int footerWidth, int footerHeight);

private:
    juce::SharedResourcePointer<Palette> palette;
    std::unique_ptr<juce::Drawable> productLogo, makerLogo;
    PresetsComponent presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterComponent)
};
} // namespace mrv
