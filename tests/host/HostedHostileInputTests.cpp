#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/HostileDocuments.h"
#include "tests/support/IsolatedRun.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/PresetFolders.h"
#include "tests/host/HostedModule.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace statetest;
using hosttest::HostedModule;
using hosttest::processOneBlock;

namespace
{
constexpr int numParameters = 70;
const char* const privateDataIdentifier = "JUCEPrivateData";

std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;

    for (int i = 0; i < numParameters; ++i)
        values.push_back (instance.getParameters()[i]->getValue());

    return values;
}

void setAll (juce::AudioPluginInstance& instance, float normalised)
{
    for (int i = 0; i < numParameters; ++i)
        instance.getParameters()[i]->setValueNotifyingHost (normalised);

    processOneBlock (instance);
}

juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (state, bytes);
    return bytes;
}

// The processor's part of the component's state; the wrapper's trailer follows it.
std::string processorPart (const std::string& component)
{
    return component.substr (0, (size_t) juce::ByteOrder::littleEndianInt (component.data() + 4) + 9);
}

// The wrapper's trailer: 8 zero bytes, the private data, its size as 8 bytes, the identifier.
std::string trailerBytes (const std::string& privateData, juce::uint64 declaredSize)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out.write (privateData.data(), privateData.size());
    out.writeInt64 ((juce::int64) declaredSize);
    out.write (privateDataIdentifier, std::strlen (privateDataIdentifier));
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// JUCE's ValueTree stream form, built by hand: children nested `depth` deep.
std::string nestedPrivateData (int depth)
{
    std::string data (privateDataIdentifier, std::strlen (privateDataIdentifier) + 1);
    data += '\0';                                  // no properties

    for (int i = 0; i < depth; ++i)
        data += std::string ("\x01\x01" "a\0" "\0", 5); // one child, named "a", without properties

    return data + '\0';                            // the innermost has no children
}

// A "Bypass" property holding an array that claims 2^31 - 1 elements.
std::string endlessArrayPrivateData()
{
    std::string data (privateDataIdentifier, std::strlen (privateDataIdentifier) + 1);
    data += std::string ("\x01\x01" "Bypass\0", 9);
    data += std::string ("\x01\x01\x07" "\x04\xff\xff\xff\x7f", 8);
    return data + '\0';
}

// What a host's scan does: scan the module and create an instance; every parameter at its default.
void expectScanMakesAnInstanceAtDefaults()
{
    HostedModule module;
    ASSERT_EQ (module.scan(), 1);
    juce::String error;
    auto instance = module.createPrepared (error);
    ASSERT_NE (instance, nullptr) << error;

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (instance->getParameters()[i]->getValue(), instance->getParameters()[i]->getDefaultValue(), 1.0e-6f)
            << instance->getParameters()[i]->getName (64);
}

struct Case
{
    const char* name;
    std::function<std::string (const std::string& component)> change;
    bool restoresTheSource; // else the target keeps its values
    bool bypassed;          // the source is saved bypassed; only its own trailer carries that over
};

void limitAddressSpace()
{
   #if ! MORVANE_SANITIZED_BUILD
    // An unbounded allocation then fails fast instead of exhausting the machine.
    const rlimit limit { 8ull << 30, 8ull << 30 };
    setrlimit (RLIMIT_AS, &limit);
   #endif
}

void expectRestoreOutcome (const Case& c)
{
    limitAddressSpace();

    HostedModule module;
    ASSERT_EQ (module.scan(), 1);
    juce::String error;
    auto source = module.createPrepared (error);
    auto target = module.createPrepared (error);
    ASSERT_NE (source, nullptr) << error;
    ASSERT_NE (target, nullptr) << error;

    setAll (*source, 1.0f);
    setAll (*target, 0.0f);
    ASSERT_NE (source->getBypassParameter(), nullptr);
    source->getBypassParameter()->setValueNotifyingHost (1.0f);
    processOneBlock (*source);
    const auto sourceValues = valuesOf (*source);
    const auto targetValues = valuesOf (*target);

    const auto original = hosttest::componentState (*source);
    const auto bytes = c.change (std::string (static_cast<const char*> (original.getData()), original.getSize()));
    const auto state = hostStateHolding (juce::MemoryBlock (bytes.data(), bytes.size()));
    target->setStateInformation (state.getData(), (int) state.getSize());
    processOneBlock (*target);

    const auto& expected = c.restoresTheSource ? sourceValues : targetValues;
    const auto actual = valuesOf (*target);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (actual[(size_t) i], expected[(size_t) i], 1.0e-5f) << target->getParameters()[i]->getName (64);

    EXPECT_EQ (target->getBypassParameter()->getValue(), c.bypassed ? 1.0f : 0.0f);
}
} // namespace

// JUCE 7.0.5's VST3 wrapper takes the private-data size at the end of a state on trust: a wrong
// size made it read outside the block before the plug-in saw a byte. It read the private data
// with ValueTree::readFromData, which recurses into children and trusts element counts.
TEST (HostedHostileInput, WrapperTrailerIsCheckedAgainstTheBlock)
{
    const juce::uint64 farOutside = 0x7fff0000;

    const Case cases[] = {
        { "as the wrapper wrote it", [] (const std::string& s) { return s; }, true, true },
        { "private-data size far beyond the block",
          [=] (const std::string& s) { return processorPart (s) + trailerBytes ({}, farOutside); }, false, false },
        { "private-data size a little beyond the block",
          [] (const std::string& s) { return processorPart (s) + trailerBytes ({}, s.size() + 1); }, false, false },
        { "private data nested deeper than the stack", [] (const std::string& s)
          {
              const auto data = nestedPrivateData (hostile::overflowingDepth);
              return processorPart (s) + trailerBytes (data, data.size());
          }, true, false },
        { "private data with an array of 2^31 - 1 elements", [] (const std::string& s)
          {
              const auto data = endlessArrayPrivateData();
              return processorPart (s) + trailerBytes (data, data.size());
          }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_COMPLETES_ISOLATED ([c] { expectRestoreOutcome (c); });
    }
}

// What a host's scan does, with a hostile default preset in the user's preset folder.
TEST (HostedHostileInput, ScanWithAHostileDefaultPresetCompletes)
{
    for (const auto& document : hostile::documents())
    {
        SCOPED_TRACE (document.name);
        const auto text = document.text;

        EXPECT_COMPLETES_ISOLATED ([text]
        {
            removePresetFolders();
            writePresetBytes ("User_Default.mrvp", text);
            expectScanMakesAnInstanceAtDefaults();
        });
    }

    removePresetFolders();
}

// The same scan with a hostile settings file, which the plug-in sets aside unread.
TEST (HostedHostileInput, ScanWithAHostileSettingsFileCompletes)
{
    const auto settings = hosttest::settingsFile();
    const std::string root = "PROPERTIES";

    for (const auto& text : { hostile::instructionInsideAnElement (root), hostile::deepNesting (root) })
    {
        EXPECT_COMPLETES_ISOLATED ([text, settings]
        {
            settings.getParentDirectory().deleteRecursively();
            ASSERT_TRUE (settings.getParentDirectory().createDirectory());
            ASSERT_TRUE (settings.replaceWithData (text.data(), text.size()));

            // Fresh settings offer the factory bank again, whose Glass_Box a first instance opens on:
            // a file in the preset folder's place keeps the instance at its defaults.
            removePresetFolders();
            ASSERT_TRUE (presetFolder().getParentDirectory().createDirectory());
            ASSERT_TRUE (presetFolder().replaceWithText ("in the way"));

            expectScanMakesAnInstanceAtDefaults();
            EXPECT_TRUE (settings.getSiblingFile ("Morvane.prefs.bad").existsAsFile());
        });
    }

    settings.getParentDirectory().deleteRecursively();
    presetFolder().deleteFile();
}
