-- Run by scripts/ardour-lv2-check.sh through ardour7-lua, once per step, each in a process of its
-- own. Arguments: the step, the session folder, the plug-in's LV2 URI.
--   create   a session with one track and the plug-in; its parameters moved from their defaults,
--            the state dumped as the preset "Saved", and the session saved
--   reload   opens the session, dumps the restored state as the preset "Reloaded", moves the
--            parameters again, dumps that as "Moved", loads "Saved" and dumps the result as "Loaded"
--   open     opens the session and checks that the plug-in is on its track
-- The shell script compares the dumps: a preset is Ardour's own dump of the plug-in's state.

local step, folder, uri = arg[1], arg[2], arg[3]
local sessionName = "lv2-check"

-- Printed at once, so that a hang shows how far it got.
local function say (message)
	print (message)
	io.stdout:flush ()
end

local function fail (message)
	say ("FAIL: " .. message)
	os.exit (1)
end

ARDOUR.config ():set_hide_dummy_backend (false)

if not AudioEngine:set_backend ("None (Dummy)", "", "") then fail ("no dummy backend") end

-- The plug-in on the session's one track, or nil.
local function findPlugin ()
	for route in Session:get_routes ():iter () do
		local i = 0
		while true do
			local processor = route:nth_plugin (i)
			if processor:isnil () then break end
			local insert = processor:to_insert ()
			if not insert:isnil () and insert:plugin (0):unique_id () == uri then return insert end
			i = i + 1
		end
	end
	return nil
end

-- Ardour shows the LV2's patch parameters as property controls, which send patch:Set messages to
-- the plug-in; their type has no name in Ardour 7's Lua.
local pluginPropertyAutomation = 8

-- Puts every parameter at the same fraction of its range.
local function moveState (insert, fraction)
	local automatable = insert:to_automatable ()
	local moved = 0
	for parameter in automatable:all_automatable_params ():iter () do
		if parameter:type () == pluginPropertyAutomation then
			local control = automatable:automation_control (parameter, false)
			if not control:isnil () then
				control:set_value (control:lower () + fraction * (control:upper () - control:lower ()), PBD.GroupControlDisposition.NoGroup)
				moved = moved + 1
			end
		end
	end
	if moved == 0 then fail ("Ardour offers no property control of the plug-in") end
	-- A few of the dummy backend's cycles deliver the messages.
	ARDOUR.LuaAPI.usleep (500000)
	say ("moved " .. moved .. " parameters to " .. fraction .. " of their range")
end

local function dump (plugin, name)
	local preset = plugin:save_preset (name)
	if preset.uri == "" then fail ("save_preset (" .. name .. ") wrote nothing") end
	say ("dumped " .. name .. " (" .. preset.uri .. ")")
	return preset
end

if step == "create" then
	local session = create_session (folder, sessionName, 48000)
	if not session then fail ("could not create a session in " .. folder) end

	local tracks = Session:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local route = tracks:front ()

	local processor = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	if processor:isnil () then fail ("Ardour finds no LV2 plug-in <" .. uri .. ">") end
	if route:add_processor_by_index (processor, 0, nil, true) ~= 0 then fail ("could not add the plug-in") end
	say ("loaded <" .. uri .. "> on " .. route:name ())

	local insert = processor:to_insert ()
	moveState (insert, 0.37)
	dump (insert:plugin (0), "Saved")

	Session:save_state ("", false, false, false, false, false)
	close_session ()
	say ("DONE")

elseif step == "reload" or step == "open" then
	local session = load_session (folder, sessionName)
	if not session then fail ("the session did not open") end
	say ("opened the session")

	local insert = findPlugin ()
	if not insert then fail ("the plug-in is not on the track after opening the session") end
	local plugin = insert:plugin (0)
	say ("found <" .. uri .. ">")

	if step == "reload" then
		-- Lets the restore reach the plug-in before its state is read back.
		ARDOUR.LuaAPI.usleep (300000)
		dump (plugin, "Reloaded")

		moveState (insert, 0.61)
		dump (plugin, "Moved")

		local saved = plugin:preset_by_label ("Saved")
		if not saved then fail ("Ardour does not list the preset \"Saved\"") end
		if not plugin:load_preset (saved) then fail ("load_preset (Saved) failed") end
		ARDOUR.LuaAPI.usleep (500000)
		say ("loaded the preset Saved")
		dump (plugin, "Loaded")
	end

	close_session ()
	say ("DONE")
else
	fail ("unknown step " .. tostring (step))
end
