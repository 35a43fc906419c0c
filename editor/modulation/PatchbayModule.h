#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

#include "editor/ModuleHeader.h"
#include "editor/Palette.h"
#include "editor/modulation/LFOModule.h"
#include "editor/modulation/ModTargetModule.h"
#include "editor/modulation/PatchChord.h"
#include "editor/modulation/PatchbayUtilsModule.h"
#include "processor/ParameterLayout.h"
#include "processor/RandomManager.h"

class MorvaneAudioProcessor;

namespace mrv
{
/** The modulation panel: four LFO strips, the fifteen targets of the modulation-target table, the
    utility buttons and the cords between plugs and sockets. It keeps no model of its own: every
    refresh reads the routing back from the parameters and the LFO-in-use marks from the engine. */
class PatchbayModule : public juce::Component
{
public:
    static constexpr int numLFOs = mrv::numLFOs;
    static constexpr int headerHeight = 28;
    static constexpr int margin = 12;
    static constexpr int gap = 12;

    /** A cord and the target it shows: its source parameter's raw value and its strip. */
    struct CableData
    {
        PatchChord chord;
        juce::String sourceParameterID;
        const std::atomic<float>* source = nullptr;
        ModTargetModule* target = nullptr;
    };

    PatchbayModule (MorvaneAudioProcessor&, RandomManager&);
    ~PatchbayModule() override;

    /** Creates the cords, hidden, one per target in cord order, in front of every strip. The main
        component calls it on its first layout; later calls add nothing. */
    void createCables();

    /** The 50 ms refresh: the LFO strips with their in-use marks, then the cords, then the targets.
        Changes, and repaints, only what differs from what is shown. */
    void update();

    ModuleHeader& getHeader() noexcept                              { return header; }
    LFOModule& getLFOModule (int index)                             { return *lfoModules.at ((size_t) index); }
    ModTargetModule& getTargetModule (int patchbayIndex)            { return *targetModules.at ((size_t) patchbayIndex); }
    int getNumTargetModules() const noexcept                        { return (int) targetModules.size(); }
    PatchbayUtilsModule& getUtilsModule() noexcept                  { return utilsModule; }
    const std::vector<std::unique_ptr<CableData>>& getCables() const noexcept { return cables; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void placeCable (CableData&);

    MorvaneAudioProcessor& processor;
    juce::SharedResourcePointer<Palette> palette;
    ModuleHeader header { "PATCHBAY", 10, true };
    std::vector<std::unique_ptr<LFOModule>> lfoModules;
    std::vector<std::unique_ptr<ModTargetModule>> targetModules;
    std::vector<SourcePatchPoint*> sourcePoints;
    PatchbayUtilsModule utilsModule;
    juce::StringArray cableParameterIDs;
    std::vector<std::unique_ptr<CableData>> cables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchbayModule)
};
} // namespace mrv
