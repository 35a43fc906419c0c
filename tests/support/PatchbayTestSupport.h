#pragma once

#include <gtest/gtest.h>

#include "editor/MainComponent.h"
#include "editor/PluginEditor.h"
#include "editor/modulation/PatchbayModule.h"
#include "processor/PluginProcessor.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/StateTestSupport.h"

#include <memory>
#include <vector>

namespace patchbaytest
{
using statetest::processOneBlock;
using statetest::setRaw;
using statetest::value;

/** What the host sees, in order: "begin ID", "ID=value" (normalised) and "end ID". */
struct GestureLog : juce::AudioProcessorListener
{
    explicit GestureLog (MorvaneAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        entries.add (idOf (index) + "=" + juce::String (value, 2));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { entries.add ("begin " + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { entries.add ("end " + idOf (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The IDs of the parameters that received a value, each once, in the order of their first write. */
    juce::StringArray writtenIDs() const
    {
        juce::StringArray ids;

        for (const auto& entry : entries)
            if (entry.contains ("="))
                ids.addIfNotAlreadyThere (entry.upToFirstOccurrenceOf ("=", false, false));

        return ids;
    }

    juce::String idOf (int index) const
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->getParameterID();
    }

    MorvaneAudioProcessor& processor;
    juce::StringArray entries;
};

/** The three entries of one gesture-wrapped write. */
inline juce::StringArray oneGesture (const juce::String& id, float normalisedValue)
{
    return { "begin " + id, id + "=" + juce::String (normalisedValue, 2), "end " + id };
}

/** A juce::DragAndDropTarget callback's details for a drag from source with this description. */
inline juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description, juce::Component* source = nullptr)
{
    return { description, source, {} };
}

/** The real processor with its editor open at the design size, laid out and refreshed once. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.reset (processor.createEditor());
        editor->setSize (MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight);
        main().refresh();
    }

    void TearDown() override { editor.reset(); }

    MainComponent& main() { return dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent(); }
    mrv::PatchbayModule& patchbay() { return main().getPatchbay(); }

    /** The strip of a target by its base ID. */
    ModTargetModule& strip (const juce::String& baseID)
    {
        auto* found = dynamic_cast<ModTargetModule*> (patchbay().findChildWithID (baseID + "_Mod_Source"));
        EXPECT_NE (found, nullptr) << baseID;
        return *found;
    }

    const mrv::PatchbayModule::CableData& cable (const juce::String& baseID)
    {
        for (const auto& c : patchbay().getCables())
            if (c->sourceParameterID == baseID + "_Mod_Source")
                return *c;

        ADD_FAILURE() << "no cord for " << baseID;
        return *patchbay().getCables().front();
    }

    /** Bounds of a child of a patchbay strip, in the patchbay's space. */
    static juce::Rectangle<int> inPatchbay (const juce::Component& pointInStrip)
    {
        return pointInStrip.getBounds() + pointInStrip.getParentComponent()->getPosition();
    }

    /** Bounds of a patchbay component, in the editor's design units. */
    juce::Rectangle<int> inEditor (const juce::Component& c) { return main().getLocalArea (&c, c.getLocalBounds()); }

    juce::Image renderEditor (float scale = 1.0f) { return editortest::render (*editor, scale); }

    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace patchbaytest
