#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/Palette.h"

/** The socket of a modulation target. A connection is nothing but the value of the target's
    modulation-source parameter: a drop writes the LFO's number into it, a pop-up-menu click
    (the right button; Ctrl-click on macOS) writes 0. */
class TargetPatchPoint : public juce::Component,
                         public juce::DragAndDropTarget
{
public:
    static constexpr int restDiameter = 16;
    static constexpr int dragOverDiameter = 20;

    TargetPatchPoint (juce::AudioProcessorValueTreeState&, const juce::String& sourceParameterID, juce::Colour idleColour);
    ~TargetPatchPoint() override;

    /** The LFO number a drag description names, or 0 when it names none: only an integer from 1 to
        highestSource counts. */
    static int sourceFromDescription (const juce::var& description, int highestSource);

    /** The LFO number the modulation-source parameter holds now; 0 for none. */
    int getSource() const;

    /** The refresh's record of the connection; the point repaints only when it changes. */
    void setConnected (bool);
    bool isConnected() const noexcept { return connected; }
    bool isDragOver() const noexcept  { return dragOver; }

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    void setDragOver (bool);

    juce::SharedResourcePointer<mrv::Palette> palette;
    juce::Colour idleColour;
    bool dragOver = false;
    juce::RangedAudioParameter* parameter;
    juce::String parameterID;
    juce::NormalisableRange<float> range;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetPatchPoint)
};
