-- Run by scripts/ardour-lv2-check.sh through ardour7-lua, once per step, each in a process of its
-- own. Arguments: the step, the session folder, the plug-in's LV2 URI.
--   create   a session with one track and the plug-in; its parameters moved from their defaults
--            through Ardour's controls of its control ports, the state dumped as the preset "Saved",
--            and the session saved
--   reload   opens the session, dumps the restored state as the preset "Reloaded", moves the
--            parameters again, dumps that as "Moved", loads "Saved", dumps the result as "Loaded"
--            and checks that Ardour's controls show the preset's values again; then records a
--            control moved during a pass in Write mode
--   open     opens the session and checks that the plug-in is on its track
--   tempo    (with the tempo as a fourth argument) a new session at that tempo: an impulse every 2 s
--            through the plug-in, its delay synced at a quarter note, wet only; prints the echo's
--            delay after the impulse as Ardour plays it (the probes are the shell script's Lua DSP)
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

-- The plug-in's parameters are its control inputs from this port on (before it: audio, events,
-- enabled, free-wheeling).
local firstParameterPort = 9

-- Ardour's control of each parameter port, in port order.
local function parameterControls (insert)
	local automatable = insert:to_automatable ()
	local plugin = insert:plugin (0)
	local controls = {}
	for port = firstParameterPort, plugin:parameter_count () - 1 do
		local control = automatable:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
		if not control:isnil () then controls[#controls + 1] = control end
	end
	return controls
end

-- Where a control stands for the fraction: whole numbers on whole-number controls.
local function valueAt (control, fraction)
	local value = control:lower () + fraction * (control:upper () - control:lower ())
	if control:desc ().integer_step or control:desc ().toggled or control:desc ().enumeration then
		value = math.floor (value + 0.5)
	end
	return value
end

-- Puts every parameter at the same fraction of its range.
local function moveState (insert, fraction)
	local controls = parameterControls (insert)
	if #controls == 0 then fail ("Ardour offers no control of the plug-in's ports") end
	for _, control in ipairs (controls) do
		control:set_value (valueAt (control, fraction), PBD.GroupControlDisposition.NoGroup)
	end
	-- A few of the dummy backend's cycles take the values to the plug-in.
	ARDOUR.LuaAPI.usleep (500000)
	say ("moved " .. #controls .. " parameters to " .. fraction .. " of their range")
end

-- Ardour's controls stand where moveState (fraction) put them.
local function checkControls (insert, fraction)
	local wrong = 0
	for _, control in ipairs (parameterControls (insert)) do
		local expected = valueAt (control, fraction)
		if math.abs (control:get_value () - expected) > 1e-4 * math.max (1, math.abs (expected)) then
			say ("control " .. control:name () .. " shows " .. control:get_value () .. ", not " .. expected)
			wrong = wrong + 1
		end
	end
	if wrong > 0 then fail (wrong .. " controls do not show the preset's values") end
	say ("CONTROLS: every control shows the preset's value")
end

-- Moves one control during a pass in Write mode and checks that Ardour recorded it.
local function recordWritePass (insert)
	local control = parameterControls (insert)[1]
	control:set_automation_state (ARDOUR.AutoState.Write)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (400000)
	for _, fraction in ipairs ({ 0.2, 0.8, 0.5 }) do
		control:set_value (valueAt (control, fraction), PBD.GroupControlDisposition.NoGroup)
		ARDOUR.LuaAPI.usleep (300000)
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (500000)
	local events = control:alist ():events ():size ()
	if events < 2 then fail ("the Write pass recorded " .. events .. " automation events on " .. control:name ()) end
	say ("WRITE: the Write pass recorded " .. events .. " automation events on " .. control:name ())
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

elseif step == "tempo" then
	local bpm = tonumber (arg[4])
	local session = create_session (folder, sessionName, 48000)
	if not session then fail ("could not create a session in " .. folder) end

	local tm = Temporal.TempoMap.fetch_writable ()
	tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (tm)
	say ("tempo " .. Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t (0)) .. " BPM")

	local tracks = Session:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local route = tracks:front ()
	local impulses = ARDOUR.LuaAPI.new_luaproc (Session, "Morvane Check Impulses")
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	local echoes = ARDOUR.LuaAPI.new_luaproc (Session, "Morvane Check Echoes")
	if impulses:isnil () or echoes:isnil () then fail ("the probes are not on Ardour's script path") end
	if plugin:isnil () then fail ("Ardour finds no LV2 plug-in <" .. uri .. ">") end
	for i, processor in ipairs ({ impulses, plugin, echoes }) do
		if route:add_processor_by_index (processor, i - 1, nil, true) ~= 0 then fail ("could not add processor " .. i) end
	end

	-- Wet only, the buffer effect playing its slice once, one echo a quarter note late.
	local settings = { ["Dry - Wet Mix"] = 100, ["Buffer Repeats"] = 1, ["Delay Mix"] = 100, ["Delay Feedback"] = 0,
	                   ["Delay Sync"] = 1, ["Delay Synced Time"] = 8 }
	local set = 0
	for _, control in ipairs (parameterControls (plugin:to_insert ())) do
		local value = settings[control:name ()]
		if value then
			control:set_value (value, PBD.GroupControlDisposition.NoGroup)
			set = set + 1
		end
	end
	if set ~= 6 then fail ("found " .. set .. " of the 6 controls to set") end

	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (7000000)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (300000)

	local found = echoes:to_insert ():plugin (0):to_luaproc ():shmem ():to_int (0):array ()
	if found[1] < 2 then fail ("the probe saw " .. found[1] .. " impulses go by") end
	say (string.format ("ECHO %d samples after the impulse at %s BPM (%d impulses)", found[2], bpm, found[1]))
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
		checkControls (insert, 0.37)

		recordWritePass (insert)
	end

	close_session ()
	say ("DONE")
else
	fail ("unknown step " .. tostring (step))
end
