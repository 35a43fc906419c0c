/*
 * Exercises the presets bar on a real MorvaneAudioProcessor whose preset folder lies under the
 * test's home: menu contents, loading, stepping, saving, configuration commands, layout and
 * painting, plus the footer around it. PresetsBarTest builds the processor and bar only on the
 * first call to bar(), so a test writes its preset files before either exists, and it clears the
 * preset folders on construction and destruction. The bar's desktop hooks are replaced: reveal
 * calls and replace questions are recorded in vectors, and replaceAnswer decides what the question
 * returns. Menus are read back item by item as MenuLine values, and their actions are run directly
 * through choose.
 */
#include <gtest/gtest.h>

#include "editor/FooterComponent.h"
#include "editor/PresetsComponent.h"
#include "editor/TWColours.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "processor/RandomManager.h"
#include "tests/support/ComponentWatchers.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PatchbayTestSupport.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <cmath>
#include <memory>
#include <set>
#include <vector>

// The presets bar and the footer on the real processor, with the preset folder under the test's home.

using namespace statetest;
using editortest::sameColour;

namespace
{
/** One line of a menu, as a test reads it. */
struct MenuLine
{
    int id;
    juce::String text;
    bool enabled;
    juce::Colour colour;

    // All four fields are compared, so an expected line must match the colour too; a default
    // Colour is transparent and stands for no highlight.
    bool operator== (const MenuLine& other) const
    {
        return id == other.id && text == other.text && enabled == other.enabled && colour == other.colour;
    }
};

// gtest finds PrintTo by argument-dependent lookup and uses it in failure messages. The colour is
// printed only when it is not transparent, and "disabled" only for disabled items.
void PrintTo (const MenuLine& line, std::ostream* os)
{
    *os << "{" << line.id << " \"" << line.text << "\"" << (line.enabled ? "" : " disabled")
        << (line.colour.isTransparent() ? "" : " " + line.colour.toDisplayString (true)) << "}";
}

// linesOf puts this value in place of every separator item, so separators compare equal whatever
// fields the menu gives them.
const MenuLine separator { 0, "-", false, {} };

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back (item.isSeparator ? separator : MenuLine { item.itemID, item.text, item.isEnabled, item.colour });
    }

    return lines;
}

/** Runs the action of the menu item with this text, as JUCE does once the menu has closed. */
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // The first item with exactly this text is run, and its action must be set. If no item has the
    // text, a failure is recorded but the test goes on.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().text == text)
        {
            // An ASSERT inside a void helper returns from this helper only, not from the calling
            // test.
            ASSERT_TRUE (it.getItem().action != nullptr) << text;
            it.getItem().action();
            return;
        }
    }

    ADD_FAILURE() << "no item " << text;
}

/** The presets bar on a real processor whose preset folder the test fills first. */
class PresetsBarTest : public ::testing::Test
{
protected:
    // Clearing the folders on both construction and destruction keeps files from one test out of
    // the next.
    PresetsBarTest() { removePresetFolders(); }
    ~PresetsBarTest() override { removePresetFolders(); }

    /** The processor and the bar, built once the folder holds what the test wants. */
    PresetsComponent& bar()
    {
        // The processor and bar are built here on the first call, so the presets a test wrote are
        // already on disk when the processor is constructed.
        if (presets == nullptr)
        {
            processor = std::make_unique<MorvaneAudioProcessor>();
            // randomManager is pointed at this processor before the bar receives both.
            randomManager.processor = processor.get();
            presets = std::make_unique<PresetsComponent> (*processor, randomManager);
            presets->setBounds (0, 0, 320, 80);
            // The reveal hook only records the file, so tests see which paths would be shown
            // without opening anything.
            presets->desktop.reveal = [this] (const juce::File& f) { revealed.push_back (f); };
            // The question is answered at once with replaceAnswer and the file asked about is
            // recorded, so a save finishes within the saveAs call.
            presets->desktop.askToReplace = [this] (const juce::File& f, std::function<void (bool)> answer)
            {
                asked.push_back (f);
                answer (replaceAnswer);
            };
        }

        return *presets;
    }

    // Calling bar() first makes sure the processor exists.
    MorvaneAudioProcessor& proc() { bar(); return *processor; }

    /** Presets that tell themselves apart by their slice size. */
    static void writeSizedPresets (std::initializer_list<std::pair<const char*, const char*>> namesAndSizes)
    {
        // Each preset holds only Buffer_Size, set differently per name, so a test can tell from
        // that value which file was loaded.
        for (const auto& [name, size] : namesAndSizes)
            writePreset (name, { { "Buffer_Size", size } });
    }

    /** Loads a preset to make it current, as the menu does. */
    void makeCurrent (const juce::String& name)
    {
        // Preset ids start at firstPresetItemID and follow the listing's order; a.b, first in
        // PresetsMenu's listing, is id 2, as the menu checks show.
        bar().presetsMenuItemChosen (PresetsComponent::firstPresetItemID + listed().indexOf (name), listed());
        // This ASSERT returns from makeCurrent only, so the calling test goes on even if the load
        // failed.
        ASSERT_EQ (proc().getCurrentPresetName(), name);
    }

    // The folder is read on every call, so the listing reflects files written or removed since the
    // bar was built.
    juce::StringArray listed() { return mrv::PresetReader::listPresetNames (proc().presetFolder); }

    const juce::SharedResourcePointer<mrv::Palette> palette;
    const editortest::DefaultLook look;
    std::unique_ptr<MorvaneAudioProcessor> processor;
    mrv::RandomManager randomManager;
    std::unique_ptr<PresetsComponent> presets;

    std::vector<juce::File> revealed, asked;
    bool replaceAnswer = false;
};

/** B, a10, a2 and a.b as presets, beside a text file and a preset in a sub-folder that are not listed. */
class PresetsMenu : public PresetsBarTest
{
protected:
    PresetsMenu()
    {
        // Sizes 100 to 130 tell the four presets apart. Their names test natural, case-insensitive
        // order (a2 before a10, B after the a names) and a dot inside a name. x.txt and sub/d.mrvp
        // must not be listed.
        writeSizedPresets ({ { "B", "100.0" }, { "a10", "110.0" }, { "a2", "120.0" }, { "a.b", "130.0" } });
        writePresetText ("x.txt", stateXml ({ { "Buffer_Size", "140.0" } }));
        presetFolder().getChildFile ("sub").createDirectory();
        writePresetText ("sub/d.mrvp", stateXml ({ { "Buffer_Size", "150.0" } }));
    }
};
} // namespace

//==============================================================================
TEST_F (PresetsMenu, ListsTheFolderNaturallyAfterSaveAndHighlightsOnlyTheExactCurrentName)
{
    const juce::Colour plain;
    const auto blue = TWColours::brightBlue;

    // Only an exact match is highlighted: A10 differs from a10 in capitals, and INIT is not in the
    // folder, so neither highlights anything.
    const struct
    {
        const char* current;
        juce::Colour ab, a2, a10, b;
    } cases[] = {
        { "a10", plain, plain, blue, plain },
        { "a.b", blue, plain, plain, plain },
        { "A10", plain, plain, plain, plain },
        { "INIT", plain, plain, plain, plain },
    };

    for (const auto& c : cases)
    {
        const auto menu = bar().createPresetsMenu (listed(), c.current);
        // The order a.b, a2, a10, B is natural and ignores case. Saving is id 1, and the presets
        // follow from id 2 in that order.
        const std::vector<MenuLine> expected { { 1, "SAVE PRESET...", true, plain }, separator,
                                               { 2, "a.b", true, c.ab }, { 3, "a2", true, c.a2 },
                                               { 4, "a10", true, c.a10 }, { 5, "B", true, c.b } };
        EXPECT_EQ (linesOf (menu), expected) << c.current;
    }
}

TEST_F (PresetsMenu, AnEmptyFolderOffersOnlySaving)
{
    // The folder PresetsMenu filled is recreated empty, which leaves only the save item and the
    // separator.
    presetFolder().deleteRecursively();
    presetFolder().createDirectory();

    EXPECT_EQ (linesOf (bar().createPresetsMenu (listed(), "INIT")),
               (std::vector<MenuLine> { { 1, "SAVE PRESET...", true, {} }, separator }));
}

TEST_F (PresetsMenu, ChoosingAnEntryLoadsItsOwnFileAndOutsideTheListNothing)
{
    const auto names = listed();

    // Id 2 is a.b, and its Buffer_Size of 130 shows that a.b.mrvp was read rather than a name cut
    // at the dot.
    bar().presetsMenuItemChosen (2, names);
    EXPECT_EQ (proc().getCurrentPresetName(), "a.b");
    EXPECT_EQ (value (proc(), "Buffer_Size"), 130.0f) << "a.b.mrvp, not a.mrvp";

    // The presets hold ids 2 to 5: 6 is just past them, 99 far past, and 0 below. None of these
    // changes the current name or the values.
    for (const int id : { 6, 99, 0 })
    {
        bar().presetsMenuItemChosen (id, names);
        EXPECT_EQ (proc().getCurrentPresetName(), "a.b") << id;
        EXPECT_EQ (value (proc(), "Buffer_Size"), 130.0f) << id;
    }
}

TEST_F (PresetsMenu, PreviousAndNextStepThroughTheListWrappingAtBothEnds)
{
    // With the listing a.b, a2, a10, B, previous from the first wraps to B and next from the last
    // wraps to a.b. Inner steps follow the natural order, so a10 goes back to a2 and a2 forward to
    // a10.
    const struct
    {
        const char* current;
        bool next;
        const char* expected;
        float size;
    } cases[] = {
        { "a.b", false, "B", 100.0f },
        { "B", true, "a.b", 130.0f },
        { "a10", false, "a2", 120.0f },
        { "a2", true, "a10", 110.0f },
    };

    for (const auto& c : cases)
    {
        makeCurrent (c.current);
        editortest::click (c.next ? bar().getNextButton() : bar().getPreviousButton());

        EXPECT_EQ (proc().getCurrentPresetName(), c.expected) << c.current << (c.next ? " >" : " <");
        EXPECT_EQ (value (proc(), "Buffer_Size"), c.size) << c.current << (c.next ? " >" : " <");
    }
}

TEST_F (PresetsMenu, PreviousAndNextDoNothingForANameOutsideTheList)
{
    for (const auto* current : { "INIT", "A10" })
    {
        // With every parameter at 0.5, allValues captures a known state, so any load caused by the
        // clicks would show as a difference.
        proc().setCurrentPresetName (current);
        setAllNormalised (proc(), 0.5f);
        const auto before = allValues (proc());

        editortest::click (bar().getNextButton());
        editortest::click (bar().getPreviousButton());

        EXPECT_EQ (proc().getCurrentPresetName(), current);
        EXPECT_EQ (allValues (proc()), before) << current;
    }
}

// Only names whose file is the folder's own child of that name reach the menu and the steps.
TEST_F (PresetsBarTest, MenuAndStepsHoldOnlyNamesThatOpenTheirOwnFile)
{
    // The files are written under their raw names. The menu below expects only ~a and a, with ~a
    // listed first; the upper-case extension and the name holding byte 0xff are left out.
    for (const auto& [fileName, size] : { std::pair ("a.mrvp", "100.0"), std::pair ("~a.mrvp", "200.0"),
                                          std::pair ("a.MRVP", "300.0"), std::pair ("a\xff" "z.mrvp", "400.0") })
        ASSERT_TRUE (writePresetBytesUnderRawName (fileName, stateXml ({ { "Buffer_Size", size } }).toStdString()));

    const auto names = listed();
    EXPECT_EQ (linesOf (bar().createPresetsMenu (names, "a")),
               (std::vector<MenuLine> { { PresetsComponent::savePresetItemID, "SAVE PRESET...", true, {} }, separator,
                                        { 2, "~a", true, {} }, { 3, "a", true, TWColours::brightBlue } }));

    makeCurrent ("a");

    // Starting at a, next goes to ~a (200) and then wraps back to a (100), so the steps walk the
    // same two names as the menu.
    for (const auto& [expectedName, expectedSize] : { std::pair ("~a", 200.0f), std::pair ("a", 100.0f) })
    {
        editortest::click (bar().getNextButton());
        EXPECT_EQ (proc().getCurrentPresetName(), expectedName);
        EXPECT_EQ (value (proc(), "Buffer_Size"), expectedSize) << expectedName;
    }
}

TEST_F (PresetsBarTest, ASinglePresetReloadsItselfBothWays)
{
    writeSizedPresets ({ { "Solo", "77.0" } });
    makeCurrent ("Solo");

    // Buffer_Size is pushed to its top before each click. A single preset is its own neighbour
    // both ways, so either button reloads it and restores 77.
    for (auto* button : { &bar().getPreviousButton(), &bar().getNextButton() })
    {
        parameter (proc(), "Buffer_Size").setValueNotifyingHost (1.0f);
        editortest::click (*button);

        EXPECT_EQ (proc().getCurrentPresetName(), "Solo");
        EXPECT_EQ (value (proc(), "Buffer_Size"), 77.0f);
    }
}

TEST_F (PresetsBarTest, LoadsThatFailChangeNothingAndHostileValuesEndInRange)
{
    writeSizedPresets ({ { "Good", "90.0" } });
    writePresetText ("NotXml.mrvp", "this is no preset");
    // A root tag of Glass fails to load, while MORVANE loads below, so the root tag is matched
    // without regard to capitals.
    writePreset ("WrongRoot", { { "Buffer_Size", "91.0" } }, "Glass");
    writePreset ("Capitals", { { "Buffer_Size", "92.0" } }, "MORVANE");
    // nan and inf fall back to the defaults, 99999 is clamped to Buffer_Size's top of 1000, and -5
    // is clamped to Delay_Feedback's 0, as the table below expects.
    writePreset ("Hostile", { { "Buffer_Repeats", "nan" }, { "Buffer_Size", "99999" }, { "Delay_Feedback", "-5" }, { "Dry_Wet", "inf" } });
    writeSizedPresets ({ { "Vanishing", "93.0" } });

    const auto names = listed();
    // The listing is taken while Vanishing.mrvp still exists and the file is removed afterwards,
    // so choosing it points at a file that is gone.
    presetFolder().getChildFile ("Vanishing.mrvp").deleteFile();
    makeCurrent ("Good");

    // Each failing load must leave the name Good and Buffer_Size at 90.
    for (const auto* failing : { "NotXml", "WrongRoot", "Vanishing" })
    {
        bar().presetsMenuItemChosen (PresetsComponent::firstPresetItemID + names.indexOf (failing), names);
        EXPECT_EQ (proc().getCurrentPresetName(), "Good") << failing;
        EXPECT_EQ (value (proc(), "Buffer_Size"), 90.0f) << failing;
    }

    bar().presetsMenuItemChosen (PresetsComponent::firstPresetItemID + names.indexOf ("Capitals"), names);
    EXPECT_EQ (proc().getCurrentPresetName(), "Capitals");
    EXPECT_EQ (value (proc(), "Buffer_Size"), 92.0f);

    bar().presetsMenuItemChosen (PresetsComponent::firstPresetItemID + names.indexOf ("Hostile"), names);
    EXPECT_EQ (proc().getCurrentPresetName(), "Hostile");

    const struct { const char* id; float expected; } hostile[] = {
        { "Buffer_Repeats", defaultValue (proc(), "Buffer_Repeats") },
        { "Buffer_Size", 1000.0f },
        { "Delay_Feedback", 0.0f },
        { "Dry_Wet", defaultValue (proc(), "Dry_Wet") },
    };

    for (const auto& h : hostile)
    {
        const auto v = value (proc(), h.id);
        // Finiteness is checked separately, so a nan is reported as such rather than only as an
        // unequal float.
        EXPECT_TRUE (std::isfinite (v)) << h.id;
        EXPECT_FLOAT_EQ (v, h.expected) << h.id;
    }
}

//==============================================================================
TEST_F (PresetsBarTest, SavingWritesTheStateAsAPresetAndTakesItsName)
{
    // A normalised 1.0 puts Buffer_Size at its top of 1000, which the reload below must bring
    // back.
    proc().setCurrentPresetName ("Before");
    parameter (proc(), "Buffer_Size").setValueNotifyingHost (1.0f);
    // A chosen file without an extension is saved as Test.mrvp.
    bar().saveAs (presetFolder().getChildFile ("Test"));

    const auto file = presetFolder().getChildFile ("Test.mrvp");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (proc().getCurrentPresetName(), "Test");
    // No file existed, so no replace question is asked.
    EXPECT_TRUE (asked.empty());

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Morvane");
    // The root carries no attributes, so the preset's name is not stored inside the file.
    EXPECT_EQ (xml->getNumAttributes(), 0) << "no Preset_Name";

    // The multiset counts repeats; together with the child count, this shows each parameter id is
    // written exactly once and nothing else is written.
    std::multiset<juce::String> ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        ids.insert (param->getStringAttribute ("id"));

    const auto all = allIDs (proc());
    EXPECT_EQ (ids, std::multiset<juce::String> (all.begin(), all.end()));
    EXPECT_EQ (xml->getNumChildElements(), all.size());

    // It loads back as it was written.
    setAllNormalised (proc(), 0.0f);
    // Every value was set to 0 first, so Buffer_Size back at 1000 shows it was read from the file.
    makeCurrent ("Test");
    EXPECT_EQ (value (proc(), "Buffer_Size"), 1000.0f);
    // The file starts with the XML declaration, a blank line and the Morvane root, with CRLF line
    // endings.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Morvane>\r\n"));
}

TEST_F (PresetsBarTest, AnotherExtensionBecomesMrvpAndAnExistingPresetIsReplacedOnlyWhenTheUserAgrees)
{
    // Each row gives the chosen name, whether Test.mrvp already exists, the answer given, whether
    // the question is asked, and whether the file is written. A chosen name with another extension
    // or none maps to Test.mrvp, so an existing target is asked about. Choosing Test.mrvp itself
    // is not asked again.
    const struct
    {
        const char* chosen;
        bool existing, answer, asks, writes;
    } cases[] = {
        { "Test.xml", false, false, false, true },
        { "Test.xml", true, false, true, false },
        { "Test.xml", true, true, true, true },
        { "Test", true, true, true, true },
        { "Test.mrvp", true, false, false, true }, // the dialog itself warned about this file
    };

    const auto target = presetFolder().getChildFile ("Test.mrvp");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chosen) + (c.existing ? ", existing" : "") + (c.answer ? ", replace" : ""));
        proc().setCurrentPresetName ("Before");
        // The target is reset for every row, and the text "old" marks an existing file, so a
        // rewrite shows as changed content.
        target.deleteFile();

        if (c.existing)
            target.replaceWithText ("old");

        asked.clear();
        replaceAnswer = c.answer;
        bar().saveAs (presetFolder().getChildFile (c.chosen));

        EXPECT_EQ (asked, c.asks ? std::vector<juce::File> { target } : std::vector<juce::File> {});
        EXPECT_EQ (target.loadFileAsString() != "old", c.writes);
        // The current name changes to Test only when the file is written.
        EXPECT_EQ (proc().getCurrentPresetName(), c.writes ? "Test" : "Before");
        // Whatever was chosen, no .xml file is created.
        EXPECT_FALSE (presetFolder().getChildFile (c.chosen).withFileExtension ("xml").existsAsFile());
    }
}

TEST_F (PresetsBarTest, AFailedWriteKeepsTheName)
{
    presetFolder().createDirectory();
    const auto notAFolder = presetFolder().getChildFile ("file");
    notAFolder.replaceWithText ("a file, not a folder");
    const auto readOnly = presetFolder().getChildFile ("readonly");
    readOnly.createDirectory();
    readOnly.setReadOnly (true);

    // Root writes into a read-only folder all the same; a path through a file fails for everyone.
    const bool readOnlyHolds = ! readOnly.getChildFile ("probe").create().wasOk();

    // A path through a file fails for every user. The read-only folder is tried only when the
    // probe failed there, since root can still write into it.
    for (const auto& chosen : { notAFolder.getChildFile ("Test"), readOnly.getChildFile ("Test") })
    {
        if (! readOnlyHolds && chosen.isAChildOf (readOnly))
            continue;

        proc().setCurrentPresetName ("Before");
        bar().saveAs (chosen);

        // A failed write leaves the current name as it was and writes no .mrvp.
        EXPECT_EQ (proc().getCurrentPresetName(), "Before") << chosen.getFullPathName();
        EXPECT_FALSE (chosen.withFileExtension ("mrvp").existsAsFile());
    }

    // Write permission is restored so that the folder can be emptied and removed afterwards.
    readOnly.setReadOnly (false);
}

//==============================================================================
TEST_F (PresetsBarTest, ConfigurationMenuHoldsFourCommandsAndTheVersion)
{
    // The four commands share id -1 and run through their actions; the version line is a disabled
    // item with id -10.
    const std::vector<MenuLine> expected {
        { -1, "INITIALIZE PARAMETERS", true, {} },
        { -1, "SAVE CURRENT STATE AS DEFAULT", true, {} },
        { -1, "OPEN PRESETS DIRECTORY", true, {} },
        { -1, "SHOW PREFERENCES FILE", true, {} },
        { -10, "Tarnwick Morvane version 1.3.0", false, {} },
    };

    EXPECT_EQ (linesOf (bar().createConfigMenu()), expected);
}

TEST_F (PresetsBarTest, InitializeSetsEveryParameterToItsDefaultInOneGestureEachAndNamesItINIT)
{
    writeSizedPresets ({ { "Loaded", "500.0" } });
    makeCurrent ("Loaded");
    setAllNormalised (proc(), 1.0f);

    // oneGesture gives the entries that a single gesture on one parameter would log. Equality
    // therefore shows that each parameter is set once, to its default, in getParameters order.
    patchbaytest::GestureLog log (proc());
    choose (bar().createConfigMenu(), "INITIALIZE PARAMETERS");

    juce::StringArray expected;
    for (auto* p : proc().getParameters())
        expected.addArray (patchbaytest::oneGesture (log.idOf (p->getParameterIndex()), p->getDefaultValue()));

    EXPECT_EQ (log.entries, expected);
    EXPECT_EQ (proc().getCurrentPresetName(), "INIT");

    // The loaded preset's name gives way to INIT, and every value lands within 1e-4 of its
    // default.
    for (const auto& id : allIDs (proc()))
        EXPECT_NEAR (value (proc(), id), defaultValue (proc(), id), 1.0e-4f) << id;
}

TEST_F (PresetsBarTest, SaveAsDefaultWritesUserDefaultAndKeepsTheName)
{
    proc().setCurrentPresetName ("Mine");
    parameter (proc(), "Delay_Feedback").setValueNotifyingHost (0.25f);
    // The state is saved into the folder as User_Default, without changing the current name and
    // without leaving the processor suspended.
    choose (bar().createConfigMenu(), "SAVE CURRENT STATE AS DEFAULT");

    EXPECT_EQ (proc().getCurrentPresetName(), "Mine");
    EXPECT_FALSE (proc().isSuspended());
    EXPECT_TRUE (listed().contains ("User_Default"));

    // A new instance starts from it.
    MorvaneAudioProcessor next;
    // A new processor starts from User_Default, where Delay_Feedback's normalised 0.25 reads back
    // as 25.
    EXPECT_EQ (next.getCurrentPresetName(), "User_Default");
    EXPECT_FLOAT_EQ (value (next, "Delay_Feedback"), 25.0f);
}

TEST_F (PresetsBarTest, RevealCommandsShowOnlyTheFixedFolderAndSettingsFile)
{
    choose (bar().createConfigMenu(), "OPEN PRESETS DIRECTORY");
    choose (bar().createConfigMenu(), "SHOW PREFERENCES FILE");
    // The folder is revealed as itself, and the settings file as its own file.
    EXPECT_EQ (revealed, (std::vector<juce::File> { proc().presetFolder, proc().settingsFile->getFile() }));

    // A preset name never reaches a reveal.
    revealed.clear();
    // The name is full of shell characters, yet only the folder is revealed and the name reaches
    // neither call.
    proc().setCurrentPresetName ("$(touch x); \"`id`\"");
    // Once settingsFile is reset, the preferences command has nothing to reveal.
    proc().settingsFile.reset();
    choose (bar().createConfigMenu(), "OPEN PRESETS DIRECTORY");
    choose (bar().createConfigMenu(), "SHOW PREFERENCES FILE");
    EXPECT_EQ (revealed, (std::vector<juce::File> { proc().presetFolder }));
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** Sets an environment variable for a test's lifetime. */
class ScopedEnvironment
{
public:
    // The old value is read before setenv, so the destructor can put it back.
    ScopedEnvironment (const char* name, const juce::String& value)
        : variable (name), old (juce::SystemStats::getEnvironmentVariable (name, {}))
    {
        // setenv copies the string, so value's buffer need not outlive this call.
        setenv (variable, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment() { setenv (variable, old.toRawUTF8(), 1); }

private:
    const char* variable;
    juce::String old;
};

/** The two reveal commands as the bar runs them, with the desktop's opener (a stand-in on PATH). */
struct RevealCommands
{
    // processor and randomManager are declared before bar, so they are constructed before the bar
    // receives them.
    RevealCommands() : bar (processor, randomManager)
    {
        // Where the settings file goes once written: a folder a browser can show.
        processor.settingsFile->getFile().getParentDirectory().createDirectory();
    }

    void run (const char* command) { choose (bar.createConfigMenu(), command); }

    const editortest::DefaultLook look;
    MorvaneAudioProcessor processor;
    // randomManager is given the processor when constructed, unlike in PresetsBarTest, which sets
    // the pointer later.
    mrv::RandomManager randomManager { &processor };
    PresetsComponent bar;
};
} // namespace

TEST (PresetsBarReveal, OpeningTheFolderAndTheSettingsFileLeavesNoDefunctChildInTheHost)
{
    // The opener is created before the commands, so every reveal goes to it.
    const openertest::FakeOpener opener (0);
    RevealCommands commands;
    // before counts the defunct children already present, so only those left by these runs are
    // counted.
    const auto before = openertest::countDefunctChildren();

    for (int i = 0; i < 3; ++i)
        for (const auto* command : { "OPEN PRESETS DIRECTORY", "SHOW PREFERENCES FILE" })
            commands.run (command);

    // Three rounds of two commands make six calls; on a timeout, the calls seen so far are
    // printed.
    ASSERT_TRUE (virtualdisplay::pumpUntil ([&] { return opener.calls().size() == 6; })) << opener.calls().joinIntoString ("\n");
    // The extra pumping gives finished openers time to be reaped before the count.
    virtualdisplay::pumpMessages (300);
    EXPECT_EQ (openertest::countDefunctChildren() - before, 0);

    // The openers run side by side, so their calls come in any order.
    auto calls = opener.calls();
    calls.sort (false);
    const auto folder = "1|" + commands.processor.presetFolder.getFullPathName();
    // The settings command reaches the opener with the folder that holds the file, not the file
    // itself.
    const auto settings = "1|" + commands.processor.settingsFile->getFile().getParentDirectory().getFullPathName();
    auto expected = juce::StringArray { folder, folder, folder, settings, settings, settings };
    expected.sort (false);
    EXPECT_EQ (calls, expected);
}

TEST (PresetsBarReveal, TheFolderReachesTheOpenerAsOneArgumentThatNoShellReads)
{
    statetest::removePresetFolders();
    // The folder name holds quotes, substitutions, a variable, a semicolon, a pipe and an
    // ampersand, and the preset folder lies beneath it.
    const auto hostile = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                             .getChildFile ("it's \"$(echo x)\" `echo y` $HOME; a|b & c");
    // XDG_CONFIG_HOME is set before the processor is built, which places the preset folder under
    // this path, as the assert checks.
    const ScopedEnvironment config ("XDG_CONFIG_HOME", hostile.getFullPathName());
    const openertest::FakeOpener opener (0);
    RevealCommands commands;
    ASSERT_TRUE (commands.processor.presetFolder.isAChildOf (hostile));

    commands.run ("OPEN PRESETS DIRECTORY");
    ASSERT_TRUE (virtualdisplay::pumpUntil ([&] { return opener.calls().size() == 1; }));
    EXPECT_EQ (opener.calls()[0], "1|" + commands.processor.presetFolder.getFullPathName());

    // This plain TEST has no fixture to clear the folder, so it is removed here.
    hostile.deleteRecursively();
}
#endif

TEST_F (PresetsBarTest, ActionsOfAMenuWhoseBarIsGoneDoNothing)
{
    // The menu is built while the bar exists and the bar is then destroyed. Running the menu's
    // actions afterwards must neither change the name nor record a reveal.
    const auto menu = bar().createConfigMenu();
    proc().setCurrentPresetName ("Kept");
    presets.reset();

    choose (menu, "INITIALIZE PARAMETERS");
    choose (menu, "OPEN PRESETS DIRECTORY");
    // processor is read directly, since proc() would call bar() and rebuild both processor and
    // bar.
    EXPECT_EQ (processor->getCurrentPresetName(), "Kept");
    EXPECT_TRUE (revealed.empty());
}

TEST_F (PresetsBarTest, RandomizeAllTouchesEveryGroupButNeverTheUngroupedParameters)
{
    patchbaytest::GestureLog log (proc());
    // Every parameter outside ungroupedIDs must be written, and no ungrouped one; the name becomes
    // INIT.
    editortest::click (bar().getRandomButton());

    std::set<juce::String> expected;
    for (const auto& id : allIDs (proc()))
        if (! ungroupedIDs().contains (id))
            expected.insert (id);

    const auto written = log.writtenIDs();
    EXPECT_EQ (std::set<juce::String> (written.begin(), written.end()), expected);
    EXPECT_EQ (proc().getCurrentPresetName(), "INIT");
}

//==============================================================================
TEST_F (PresetsBarTest, ButtonsSitInFiveColumnsTwentyHighAndCentred)
{
    // At 320 wide the five columns are 40, 40, 160, 40 and 40. The 20-high buttons sit at y 30,
    // centred in 80 since (80 - 20) / 2 = 30.
    bar().setBounds (0, 0, 320, 80);

    const struct { juce::Button& button; juce::Rectangle<int> bounds; } cases[] = {
        { bar().getRandomButton(), { 0, 30, 40, 20 } },   { bar().getPreviousButton(), { 40, 30, 40, 20 } },
        { bar().getNameButton(), { 80, 30, 160, 20 } },   { bar().getNextButton(), { 240, 30, 40, 20 } },
        { bar().getConfigButton(), { 280, 30, 40, 20 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.button.getBounds(), c.bounds) << c.button.getName();
}

TEST_F (PresetsBarTest, AnUnchangedNameRepaintsNothing)
{
    auto& name = bar().getNameButton();
    bar().showPresetName ("First");
    // The watch counts repaints of the name button only from this point, after the first name was
    // set.
    const editortest::RepaintWatch watch (name);

    // Setting the same text again causes no repaint, while a new text does.
    bar().showPresetName ("First");
    EXPECT_EQ (watch.repaints(), 0);

    bar().showPresetName ("Second");
    EXPECT_EQ (name.getButtonText(), "Second");
    EXPECT_GT (watch.repaints(), 0);
}

TEST_F (PresetsBarTest, RendersTheNameOnTheBarsColourWithItsIcons)
{
    bar().showPresetName ("Glass");
    const auto image = editortest::render (bar());
    const auto nameBounds = bar().getNameButton().getBounds();

    // The body has the bar's colour, so only the outline frames the name.
    EXPECT_TRUE (sameColour (image.getPixelAt (nameBounds.getX() + 6, nameBounds.getCentreY()), palette->backgroundColour));
    // (5, 5) lies above the buttons, which start at y 30, so it shows the bar's own background.
    EXPECT_TRUE (sameColour (image.getPixelAt (5, 5), palette->backgroundColour));

    // Each icon draws white somewhere in its button.
    for (auto* button : { &bar().getRandomButton(), &bar().getPreviousButton(), &bar().getNextButton(), &bar().getConfigButton() })
    {
        const auto b = button->getBounds();
        bool white = false;

        // The loops stop at the first near-white pixel (within 8 levels), so an icon needs only
        // one.
        for (int y = b.getY(); y < b.getBottom() && ! white; ++y)
            for (int x = b.getX(); x < b.getRight() && ! white; ++x)
                white = sameColour (image.getPixelAt (x, y), juce::Colours::white, 8);

        EXPECT_TRUE (white) << button->getName();
    }
}

//==============================================================================
TEST (FooterGeometry, LogoBoxesBesideTheBar)
{
    const struct
    {
        // The product box ends at the bar's left edge at y 29, 22 high, and starts at 10 or at
        // that edge if nearer. The maker box runs from the bar's right edge to 900 at y 26, 28
        // high. With the bar at x 5, the product box is 0 wide. With a bar spanning 0 to 900, both
        // boxes are 0 wide.
        juce::Rectangle<int> bar;
        juce::Rectangle<float> product, maker;
    } cases[] = {
        { { 300, 0, 300, 80 }, { 10.0f, 29.0f, 290.0f, 22.0f }, { 600.0f, 26.0f, 300.0f, 28.0f } },
        { { 5, 0, 300, 80 }, { 5.0f, 29.0f, 0.0f, 22.0f }, { 305.0f, 26.0f, 595.0f, 28.0f } },
        { { 0, 0, 900, 80 }, { 0.0f, 29.0f, 0.0f, 22.0f }, { 900.0f, 26.0f, 0.0f, 28.0f } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (mrv::FooterComponent::getProductLogoBox (c.bar, 80), c.product) << c.bar.toString();
        EXPECT_EQ (mrv::FooterComponent::getMakerLogoBox (c.bar, 900, 80), c.maker) << c.bar.toString();
    }
}

TEST_F (PresetsBarTest, FooterPaintsBothLogosBesideTheBarInTheMiddleThird)
{
    mrv::FooterComponent footer (proc(), randomManager);
    footer.setBounds (0, 0, 900, 80);

    auto& presetsBar = footer.getPresets();
    // The bar takes the middle third, 300 to 600 of the 900 width.
    EXPECT_EQ (presetsBar.getBounds(), juce::Rectangle<int> (300, 0, 300, 80));

    const auto image = editortest::render (footer);

    // whiteIn scans the box's pixels, cut to integers, for any near-white one.
    const auto whiteIn = [&image] (juce::Rectangle<float> box)
    {
        for (int y = (int) box.getY(); y < (int) box.getBottom(); ++y)
            for (int x = (int) box.getX(); x < (int) box.getRight(); ++x)
                if (sameColour (image.getPixelAt (x, y), juce::Colours::white, 8))
                    return true;
        return false;
    };

    const auto product = mrv::FooterComponent::getProductLogoBox (presetsBar.getBounds(), 80);
    const auto maker = mrv::FooterComponent::getMakerLogoBox (presetsBar.getBounds(), 900, 80);

    EXPECT_TRUE (whiteIn (product));
    EXPECT_TRUE (whiteIn (maker));
    // The strip left of x 10 and the area above y 28 over the product box must stay free of white.
    EXPECT_FALSE (whiteIn ({ 0.0f, 0.0f, 10.0f, 80.0f })) << "the product logo keeps clear of the left edge";
    EXPECT_FALSE (whiteIn ({ 10.0f, 0.0f, 290.0f, 28.0f })) << "nothing above the product logo";
    // (150, 5) lies above the product logo and shows the background.
    EXPECT_TRUE (sameColour (image.getPixelAt (150, 5), palette->backgroundColour));
}

TEST (PresetsSaveDialog, OpensOnTheCurrentNameWhereItIsAPlainFileNameOfTheFolder)
{
    const editortest::DefaultLook look;
    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    PresetsComponent bar (processor, randomManager);
    const auto folder = processor.presetFolder;
    // A Drums folder is made so that a name matching a folder can be checked.
    folder.getChildFile ("Drums").createDirectory();

    // A plain name starts the dialog on that file in the folder, and a dotted name gets .mrvp
    // added. Empty names, names with a parent step or slash, and a name matching a folder start at
    // the folder itself.
    const struct
    {
        const char* name;
        juce::File start;
    } cases[] = {
        { "Glass_Box", folder.getChildFile ("Glass_Box") },
        { "INIT", folder.getChildFile ("INIT") },
        { "Glass.Box", folder.getChildFile ("Glass.Box.mrvp") }, // saved, the name is cut at its last dot
        { "", folder },
        { "../Outside", folder },
        { "a/b", folder },
        { "..", folder },
        { "Drums", folder }, // a folder of that name: the dialog would open inside it
    };

    for (const auto& c : cases)
    {
        processor.setCurrentPresetName (c.name);
        EXPECT_EQ (bar.getSaveDialogStart(), c.start) << c.name;
    }

    // This plain TEST has no fixture, so the Drums folder is removed here.
    folder.getChildFile ("Drums").deleteRecursively();
}
