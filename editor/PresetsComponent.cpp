#include "editor/PresetsComponent.h"

#include "editor/TWColours.h"
#include "editor/UITools.h"
#include "processor/ParameterWrite.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "processor/RandomManager.h"

#include <BinaryData.h>

PresetsComponent::PresetsComponent (MorvaneAudioProcessor& p, mrv::RandomManager& manager)
    : processor (p),
      randomManager (manager)
{
    desktop.reveal = [this] (const juce::File& file)
    {
        revealer.reveal (file, [safe = juce::Component::SafePointer<PresetsComponent> (this), file]
        {
            if (safe != nullptr)
                safe->showPath (file);
        });
    };
    desktop.askToReplace = [this] (const juce::File& file, std::function<void (bool)> answer) { askToReplace (file, std::move (answer)); };

    nameButton.setButtonText ("INIT");
    addAndMakeVisible (nameButton);

    // The body has the bar's colour, so only the outline and the name stand out.
    nameButton.setColour (juce::TextButton::buttonColourId, palette->backgroundColour);
    nameButton.setColour (juce::TextButton::buttonOnColourId, palette->backgroundColour);
    nameButton.setColour (juce::TextButton::textColourOffId, palette->textColour);
    nameButton.setColour (juce::TextButton::textColourOnId, palette->textColour);

    const auto pressed = palette->textColour.withMultipliedBrightness (0.7f);
    init_icon_button (BinaryData::Icon_Prev_svg, (size_t) BinaryData::Icon_Prev_svgSize, pressed, prevButton);
    init_icon_button (BinaryData::Icon_Next_svg, (size_t) BinaryData::Icon_Next_svgSize, pressed, nextButton);
    init_icon_button (BinaryData::Icon_Random_svg, (size_t) BinaryData::Icon_Random_svgSize, pressed, rndButton);
    init_icon_button (BinaryData::Icon_Config_svg, (size_t) BinaryData::Icon_Config_svgSize, pressed, confButton);

    nameButton.onClick = [this] { name_button_clicked(); };
    prevButton.onClick = [this] { prev_button_clicked(); };
    nextButton.onClick = [this] { next_button_clicked(); };
    confButton.onClick = [this] { config_button_clicked(); };
    rndButton.onClick = [this] { randomize_all(); };

    mrv::UITools::set_tooltip (rndButton, "RANDOMIZE ALL", "Gives everything random values, except the output level, the dry/wet mix and the sync switches.");
    mrv::UITools::set_tooltip (prevButton, "PREVIOUS PRESET", "Loads the previous preset of the folder.");
    mrv::UITools::set_tooltip (nameButton, "PRESETS", "The current preset; click to save the state as a preset or to load one.");
    mrv::UITools::set_tooltip (nextButton, "NEXT PRESET", "Loads the next preset of the folder.");
    mrv::UITools::set_tooltip (confButton, "CONFIGURATION", "Resets every parameter, saves the state as the default, or shows the preset folder or the settings file.");
}

PresetsComponent::~PresetsComponent()
{
    // An open menu would outlive its buttons and, with the last editor, the look it is drawn with.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
}

void PresetsComponent::init_icon_button (const void* data, size_t size, const juce::Colour& pressedColour, juce::DrawableButton& button)
{
    mrv::UITools::init_icon_button (button, *this, data, size, juce::Colours::white, juce::Colours::white, pressedColour);
}

void PresetsComponent::paint (juce::Graphics& g)
{
    g.fillAll (palette->backgroundColour);
}

void PresetsComponent::resized()
{
    auto grid = mrv::UITools::centred_row ({ 1, 1, 4, 1, 1 }, "rnd prev name next conf");
    const auto button = [] (juce::Component& c, const char* area) { return juce::GridItem (c).withArea (area).withHeight (buttonHeight); };
    grid.items = { button (prevButton, "prev"), button (nameButton, "name"), button (nextButton, "next"),
                   button (rndButton, "rnd"), button (confButton, "conf") };

    mrv::UITools::perform_grid_layout (grid, getLocalBounds());
}

void PresetsComponent::showPresetName (const juce::String& name)
{
    if (nameButton.getButtonText() != name)
        nameButton.setButtonText (name);
}

//==============================================================================
juce::StringArray PresetsComponent::create_presets_names_array() const
{
    return mrv::PresetReader::listPresetNames (processor.presetFolder);
}

void PresetsComponent::load_preset (const juce::StringArray& names, int index)
{
    // Outside the list the name is empty, which the reader refuses.
    processor.loadPreset (names[index]);
}

juce::PopupMenu PresetsComponent::createPresetsMenu (const juce::StringArray& names, const juce::String& currentName) const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look.get());
    menu.addItem (savePresetItemID, "SAVE PRESET...");
    menu.addSeparator();

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == currentName)
            menu.addColouredItem (firstPresetItemID + i, names[i], TWColours::brightBlue);
        else
            menu.addItem (firstPresetItemID + i, names[i]);
    }

    return menu;
}

void PresetsComponent::presetsMenuItemChosen (int itemID, const juce::StringArray& names)
{
    if (itemID >= firstPresetItemID)
        load_preset (names, itemID - firstPresetItemID);
    else if (itemID == savePresetItemID)
        save_preset_selected();
}

juce::PopupMenu::Options PresetsComponent::menuOptionsFor (juce::Component& target, int maximumColumns) const
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&target)
        .withMinimumWidth (40)
        .withMaximumNumColumns (maximumColumns)
        .withStandardItemHeight (menuItemHeight);
}

void PresetsComponent::name_button_clicked()
{
    const auto names = create_presets_names_array();
    auto menu = createPresetsMenu (names, processor.getCurrentPresetName());

    menuShowing = true;
    menu.showMenuAsync (menuOptionsFor (nameButton, 4).withItemThatMustBeVisible (savePresetItemID),
                        [safe = juce::Component::SafePointer<PresetsComponent> (this), names] (int itemID)
                        {
                            if (safe == nullptr)
                                return;

                            safe->menu_closed();
                            safe->presetsMenuItemChosen (itemID, names);
                        });
}

//==============================================================================
void PresetsComponent::prev_button_clicked() { step (-1); }
void PresetsComponent::next_button_clicked() { step (1); }

void PresetsComponent::step (int direction)
{
    const auto names = create_presets_names_array();
    const auto index = names.indexOf (processor.getCurrentPresetName());

    if (index < 0)
        return;

    const auto n = names.size();
    load_preset (names, (index + direction + n) % n);
}

void PresetsComponent::randomize_all()
{
    if (randomManager.processor == nullptr)
        return;

    auto& randomizer = randomManager.processor->parametersRandomizer;

    for (const int group : { 0, 1, 2, 3 })
        randomizer.randomizeParameters (group);

    randomizer.randomizeConnectionParameters (4);
    randomizer.randomizeParameters (5);
}

//==============================================================================
juce::PopupMenu PresetsComponent::createConfigMenu()
{
    const auto action = [safe = juce::Component::SafePointer<PresetsComponent> (this)] (void (PresetsComponent::*command)())
    {
        return [safe, command]
        {
            if (safe != nullptr)
                (safe.getComponent()->*command)();
        };
    };

    juce::PopupMenu menu;
    menu.setLookAndFeel (&look.get());
    menu.addItem ("INITIALIZE PARAMETERS", action (&PresetsComponent::initialize_parameters_selected));
    menu.addItem ("SAVE CURRENT STATE AS DEFAULT", action (&PresetsComponent::save_default_selected));
    menu.addItem ("OPEN PRESETS DIRECTORY", action (&PresetsComponent::open_presets_directory_selected));
    menu.addItem ("SHOW PREFERENCES FILE", action (&PresetsComponent::show_preferences_file_selected));
    menu.addItem (versionItemID, juce::String (JucePlugin_Manufacturer) + " " + JucePlugin_Name + " version " + JucePlugin_VersionString, false);
    return menu;
}

void PresetsComponent::config_button_clicked()
{
    menuShowing = true;
    createConfigMenu().showMenuAsync (menuOptionsFor (confButton, 1),
                                      [safe = juce::Component::SafePointer<PresetsComponent> (this)] (int)
                                      {
                                          if (safe != nullptr)
                                              safe->menu_closed();
                                      });
}

void PresetsComponent::menu_closed()
{
    menuShowing = false;
    repaint_editor();
}

void PresetsComponent::repaint_editor()
{
    // On X11, JUCE destroys a menu's or a dialog's window with a round trip that takes the expose of what it
    // covered off the connection, and handles it only with the display's next event: without a window
    // manager's traffic its picture stayed over the editor until the pointer moved. Its window is gone by
    // now, so the editor paints itself afresh.
    if (auto* window = getTopLevelComponent())
        window->repaint();
}

void PresetsComponent::initialize_parameters_selected()
{
    for (auto* parameter : processor.getParameters())
        mrv::setParameterInGesture (*parameter, parameter->getDefaultValue());

    processor.setCurrentPresetName ("INIT");
}

void PresetsComponent::save_default_selected()
{
    processor.writePresetFile (processor.getDefaultPresetFile());
}

void PresetsComponent::open_presets_directory_selected()
{
    desktop.reveal (processor.presetFolder);
}

void PresetsComponent::show_preferences_file_selected()
{
    if (processor.settingsFile != nullptr)
        desktop.reveal (processor.settingsFile->getFile());
}

//==============================================================================
void PresetsComponent::save_preset_selected()
{
    // One dialog at a time: a second "SAVE PRESET..." while one is open does nothing.
    if (saveChooser != nullptr)
        return;

    saveChooser = std::make_unique<juce::FileChooser> (saveDialogTitle, getSaveDialogStart(),
                                                       mrv::PresetReader::fileWildcard, true, false, nullptr);

    constexpr auto dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::warnAboutOverwriting;

    saveChooser->launchAsync (dialogFlags, [safe = juce::Component::SafePointer<PresetsComponent> (this)] (const juce::FileChooser& chooser)
    {
        if (safe == nullptr)
            return;

        const auto chosen = chooser.getResult();

        // The chooser is done with this call; it goes once the message queue is back with us.
        juce::MessageManager::callAsync ([safe]
        {
            if (safe == nullptr)
                return;

            safe->saveChooser.reset();
            safe->repaint_editor();
        });

        if (chosen != juce::File())
            safe->saveAs (chosen);
    });

    // JUCE's own dialog is on screen by now; a desktop dialog runs in a process of its own.
    if (auto* nameField = findSaveDialogNameField())
        focusDialogField (*nameField);
}

juce::File PresetsComponent::getSaveDialogStart() const
{
    const auto name = processor.getCurrentPresetName();

    if (name.isEmpty() || name.containsAnyOf ("/\\") || name == "." || name == "..")
        return processor.presetFolder;

    // Saved, a name is cut at its last dot to take the extension: one with a dot keeps its own.
    const auto start = processor.presetFolder.getChildFile (name.containsChar ('.') ? name + "." + mrv::PresetReader::fileExtension : name);
    return start.isDirectory() ? processor.presetFolder : start;
}

juce::TextEditor* PresetsComponent::findSaveDialogNameField()
{
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)); box != nullptr && box->isShowing())
            if (auto* browser = mrv::UITools::find_inside<juce::FileBrowserComponent> (*box))
                // The browser's one editable field of its own is the name; its path box edits in a label.
                for (auto* child : browser->getChildren())
                    if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && ! field->isReadOnly())
                        return field;

    return nullptr;
}

void PresetsComponent::focusDialogField (juce::TextEditor& field)
{
    focusedField = &field;
    focusTicks = 0;
    field.selectAll();

    // When the display's focus-in event reaches the window, JUCE hands the focus to the window itself if it
    // wants it, taking it from a field that already had it; the window's keys reach it through the field.
    if (auto* window = field.getTopLevelComponent(); window != &field)
        window->setWantsKeyboardFocus (false);

    // Where the window has the display's focus already, the field takes it now; otherwise on the ticks.
    if (auto* peer = field.getPeer(); peer != nullptr && peer->isFocused())
        field.grabKeyboardFocus();
}

void PresetsComponent::saveAs (const juce::File& chosen)
{
    const auto file = chosen.withFileExtension (mrv::PresetReader::fileExtension);

    // The dialog warned about the file it showed; a different file it never saw gets its own question.
    if (file == chosen || ! file.exists())
    {
        writePreset (file);
        return;
    }

    desktop.askToReplace (file, [safe = juce::Component::SafePointer<PresetsComponent> (this), file] (bool replace)
    {
        if (replace && safe != nullptr)
            safe->writePreset (file);
    });
}

void PresetsComponent::writePreset (const juce::File& file)
{
    if (processor.writePresetFile (file))
        processor.setCurrentPresetName (file.getFileNameWithoutExtension());
}

void PresetsComponent::askToReplace (const juce::File& file, std::function<void (bool)> answer)
{
    if (replaceQuestion != nullptr)
        return;

    replaceQuestion = createDialog (saveDialogTitle, "\"" + file.getFileName() + "\" ALREADY EXISTS. REPLACE IT?",
                                    juce::MessageBoxIconType::WarningIcon,
                                    { { "REPLACE", 1, juce::KeyPress (juce::KeyPress::returnKey), {} },
                                      { "CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey), {} } });

    showDialog (replaceQuestion, [answer = std::move (answer)] (int result) { answer (result == 1); });
}

void PresetsComponent::showPath (const juce::File& file)
{
    // The latest path is the one the user asked for.
    pathMessage.reset();

    pathMessage = createDialog (noFileBrowserTitle,
                                juce::String ("THE FILE BROWSER COULD NOT BE OPENED. THE ") + (file.isDirectory() ? "FOLDER" : "FILE") + " IS HERE:",
                                juce::MessageBoxIconType::InfoIcon,
                                { { "OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey) } });

    // Read-only, yet selectable: a click selects the whole path, ready to copy.
    const auto font = look->getAlertWindowMessageFont();
    pathField = std::make_unique<juce::TextEditor>(); // unnamed: the window would label it
    pathField->setReadOnly (true);
    pathField->setCaretVisible (false);
    pathField->setSelectAllWhenFocused (true);
    pathField->setEscapeAndReturnKeysConsumed (false);
    pathField->setFont (font);
    pathField->setText (file.getFullPathName(), false);
    pathField->setColour (juce::TextEditor::backgroundColourId, palette->panelColour);
    pathField->setColour (juce::TextEditor::textColourId, palette->textColour);
    pathField->setColour (juce::TextEditor::highlightColourId, TWColours::brightBlue.withAlpha (0.5f));
    pathField->setColour (juce::TextEditor::highlightedTextColourId, palette->textColour);
    pathField->setColour (juce::TextEditor::outlineColourId, look->findColour (juce::ComboBox::outlineColourId));
    pathField->setColour (juce::TextEditor::focusedOutlineColourId, palette->textColour.withMultipliedBrightness (0.7f));

    // The field takes the room the message leaves it (the window is a quarter wider than the field) and widens
    // to show the whole path, as far as the editor allows; a longer one scrolls.
    const auto wanted = font.getStringWidth (file.getFullPathName()) + 24;
    const auto least = juce::jmax (200, juce::roundToInt (0.8f * (float) pathMessage->getWidth()));
    const auto widest = juce::roundToInt (0.8f * (float) (editorScreenBounds().getWidth() - 2 * dialogMargin));
    pathField->setSize (juce::jlimit (least, juce::jmax (least, widest), wanted), juce::roundToInt (font.getHeight()) + 10);
    pathMessage->addCustomComponent (pathField.get());

    // Selected whether or not the field gets the keyboard focus at once: a window manager may give it later.
    pathField->setHighlightedRegion ({ 0, pathField->getTotalNumChars() });

    showDialog (pathMessage, [] (int) {});
    focusDialogField (*pathField);
}

juce::Rectangle<int> PresetsComponent::editorScreenBounds()
{
    auto* editor = getTopLevelComponent();
    return editor->getScreenBounds();
}

void PresetsComponent::settleDialog()
{
    if (settlingDialog == nullptr && focusedField == nullptr)
        return;

    // The pointer's state is read from the display: a release that went to a window since destroyed (a menu
    // closed under the button) leaves JUCE's record of the buttons held down.
    const auto userTookTheMouse = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();

    // Once the user takes the mouse, where the dialog goes, and what has the focus, is theirs: a drag, or a
    // move by a title bar the window manager drew, starts with a button down.
    if (settlingDialog != nullptr)
    {
        if (++settlingTicks > settlingTickCount || userTookTheMouse)
            settlingDialog = nullptr;
        else if (settlingDialog->isShowing() && settlingDialog->getBounds() != settledBounds)
            settlingDialog->setBounds (settledBounds);
    }

    if (focusedField == nullptr)
        return;

    if (++focusTicks > settlingTickCount || userTookTheMouse)
    {
        focusedField = nullptr;
        return;
    }

    // Asked for before its window was mapped, the focus went nowhere; a window manager that keeps the focus
    // where it was never hands it over, and one may hand it back to the editor once a menu has gone. The
    // field asks again until the second is over.
    auto* peer = focusedField->getPeer();

    if (! focusedField->isShowing() || peer == nullptr || (focusedField->hasKeyboardFocus (false) && peer->isFocused()))
        return;

    // The window first, the field on a later tick: JUCE gives the focus to the window itself when the
    // display's focus-in event arrives, after a field that asked with it already had it.
    if (! peer->isFocused())
        peer->grabFocus();
    else
        focusedField->grabKeyboardFocus();
}

std::unique_ptr<juce::AlertWindow> PresetsComponent::createDialog (const juce::String& title, const juce::String& message,
                                                                   juce::MessageBoxIconType icon,
                                                                   std::initializer_list<DialogButton> buttons)
{
    auto dialog = std::make_unique<juce::AlertWindow> (title, message, icon, getTopLevelComponent());
    dialog->setLookAndFeel (&look.get());

    // The text takes its colour when the window lays itself out again, with each button added.
    dialog->setColour (juce::AlertWindow::backgroundColourId, palette->backgroundColour);
    dialog->setColour (juce::AlertWindow::textColourId, palette->textColour);
    dialog->setColour (juce::AlertWindow::outlineColourId, look->findColour (juce::ComboBox::outlineColourId));

    for (const auto& b : buttons)
        dialog->addButton (b.text, b.result, b.key, b.otherKey);

    // Drawn as the name button: only the outline and the text stand out.
    for (auto* child : dialog->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setColour (juce::TextButton::buttonColourId, palette->backgroundColour);
            button->setColour (juce::TextButton::buttonOnColourId, palette->backgroundColour);
            button->setColour (juce::TextButton::textColourOffId, palette->textColour);
            button->setColour (juce::TextButton::textColourOnId, palette->textColour);
        }
    }

    return dialog;
}

void PresetsComponent::showDialog (std::unique_ptr<juce::AlertWindow>& dialog, std::function<void (int)> then)
{
    // Centred over the editor and inside it, where it is large enough.
    const auto editor = editorScreenBounds();
    const auto area = editor.reduced (dialogMargin);
    auto bounds = dialog->getBounds().withCentre (editor.getCentre());

    if (bounds.getWidth() <= area.getWidth() && bounds.getHeight() <= area.getHeight())
        bounds = bounds.constrainedWithin (area);

    dialog->setBounds (bounds);

    settlingDialog = dialog.get();
    settledBounds = bounds;
    settlingTicks = 0;

    dialog->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = juce::Component::SafePointer<PresetsComponent> (this), &dialog,
         shown = juce::Component::SafePointer<juce::AlertWindow> (dialog.get()), then = std::move (then)] (int result)
        {
            if (safe == nullptr)
                return;

            // The window is still in JUCE's hands during this call; it goes once the queue is back with us.
            // One that another replaced is gone already, and the new one may have been made at its address.
            juce::MessageManager::callAsync ([safe, &dialog, shown]
            {
                if (safe == nullptr || shown == nullptr)
                    return;

                if (dialog.get() == shown.getComponent())
                    dialog.reset();

                safe->repaint_editor();
            });

            then (result);
        }));
}
