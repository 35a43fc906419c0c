#pragma once

// Documents that a host state and a preset file share: values out of range, non-finite or missing,
// and what each becomes once read.

#include "tests/support/StateTestSupport.h"

#include <cmath>
#include <map>

namespace statetest
{
// A self-referring entity sends JUCE's entity expansion into endless recursion.
inline const char* recursiveEntityText =
    "<?xml version=\"1.0\"?><!DOCTYPE Morvane [<!ENTITY a \"&xa;\">]>"
    "<Morvane><PARAM id=\"Buffer_Size\" value=\"&a;\"/></Morvane>";

struct SanitiseCase
{
    const char* id;
    const char* text;
    enum Expect { byDefault, atMin, atMax, exactly } expect;
    float exact = 0.0f;
};

inline const SanitiseCase sanitiseCases[] = {
    { "Buffer_Size", "nan", SanitiseCase::byDefault },
    { "Delay_Feedback", "inf", SanitiseCase::byDefault },
    { "Buffer_Filter_Cutoff", "-inf", SanitiseCase::byDefault },
    { "LFO_1_Rate", "NaN", SanitiseCase::byDefault },
    { "Effects_Mix", nullptr, SanitiseCase::byDefault },
    { "Delay_Time", "5000", SanitiseCase::atMax },
    { "Grain_Delay_Size", "1e39", SanitiseCase::atMax },
    { "Output_Amplitude", "-1e9", SanitiseCase::atMin },
    { "Buffer_Repeats", "7.4", SanitiseCase::exactly, 7.0f },
    { "Buffer_Speed", "-1.5", SanitiseCase::exactly, -1.5f },
};

inline juce::String sanitiseCasesXml (const juce::String& rootAttributes = {})
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Morvane" + rootAttributes + ">\n");

    for (const auto& c : sanitiseCases)
    {
        text << "  <PARAM id=\"" << c.id << "\"";

        if (c.text != nullptr)
            text << " value=\"" << c.text << "\"";

        text << "/>\n";
    }

    text << "  <PARAM id=\"Not_A_Parameter\" value=\"1.0\"/>\n</Morvane>\n";
    return text;
}

inline void expectSanitised (MorvaneAudioProcessor& processor, const std::map<juce::String, float>& before)
{
    for (const auto& c : sanitiseCases)
    {
        auto& p = parameter (processor, c.id);
        const auto& range = p.getNormalisableRange();
        float expected = 0.0f;

        switch (c.expect)
        {
            case SanitiseCase::byDefault: expected = defaultValue (processor, c.id); break;
            case SanitiseCase::atMin:     expected = range.start; break;
            case SanitiseCase::atMax:     expected = range.end; break;
            case SanitiseCase::exactly:   expected = c.exact; break;
        }

        const auto actual = value (processor, c.id);
        EXPECT_TRUE (std::isfinite (actual)) << c.id;
        EXPECT_NEAR (actual, expected, 1.0e-4f * std::abs (range.end - range.start)) << c.id << " from " << (c.text ? c.text : "(missing)");
    }

    // Parameters that the document leaves out keep their values.
    EXPECT_EQ (value (processor, "Grain_Delay_Speed"), before.at ("Grain_Delay_Speed"));

    // Unknown ids stay in the tree and are written again.
    EXPECT_TRUE (processor.apvts.copyState().getChildWithProperty ("id", "Not_A_Parameter").isValid());
}
} // namespace statetest
