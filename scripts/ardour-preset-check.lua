-- Run by scripts/ardour-preset-check.sh through ardour7-lua: saves a preset of Morvane in a new
-- session on Ardour's dummy backend, moves a parameter away, loads the preset and checks that the
-- parameter came back. Arguments: the session folder.

local folder = arg[1]
local parameterName = "Dry - Wet Mix"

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

local session = create_session (folder, "preset-check", 48000)
if not session then fail ("could not create a session in " .. folder) end

local tracks = Session:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local route = tracks:front ()

local processor = ARDOUR.LuaAPI.new_plugin (Session, "Morvane", ARDOUR.PluginType.VST3, "")
if processor:isnil () then fail ("Ardour does not know Morvane (was the bundle scanned?)") end
if route:add_processor_by_index (processor, 0, nil, true) ~= 0 then fail ("could not add the plug-in") end

local insert = processor:to_insert ()
local plugin = insert:plugin (0)

local parameter = -1
for i = 0, plugin:parameter_count () - 1 do
	local port, ok = plugin:nth_parameter (i, true)
	if ok and plugin:parameter_label (port) == parameterName then parameter = port end
end
if parameter < 0 then fail ("no parameter named " .. parameterName) end

local function set (value)
	ARDOUR.LuaAPI.set_plugin_insert_param (insert, parameter, value)
	ARDOUR.LuaAPI.usleep (200000)
end

local function get ()
	return ARDOUR.LuaAPI.get_plugin_insert_param (insert, parameter, true)
end

set (0.2)
local saved = get ()
say ("saved " .. parameterName .. " = " .. saved)

local preset = plugin:save_preset ("Check")
if preset.uri == "" then fail ("save_preset wrote nothing") end
say ("saved preset " .. preset.label .. " (" .. preset.uri .. ")")

set (0.8)
say ("moved to " .. get ())

say ("loading the preset")
if not plugin:load_preset (preset) then fail ("load_preset failed") end
ARDOUR.LuaAPI.usleep (500000)

local loaded = get ()
say ("loaded " .. parameterName .. " = " .. loaded)
if math.abs (loaded - saved) > 0.01 then fail ("the preset did not restore " .. parameterName) end

Session:save_state ("", false, false, false, false, false)
close_session ()
say ("PASS")
