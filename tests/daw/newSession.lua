-- Builds the session the end-to-end run opens, with Ardour's Lua session tool (ardour7-lua):
-- 48 kHz, one stereo audio track "Drums" holding the plugin, found by its name among the plugins
-- of the given type ("LV2" or "VST3"), then saved. Prints "plugin <name> <unique id>" and
-- "track <route id> <processor id>".
-- Usage: ardour7-lua newSession.lua <session folder> <session name> <LV2 | VST3>
local dir, name, kind = arg[1], arg[2], arg[3]
local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
assert(types[kind], "the plugin type is LV2 or VST3")

assert(create_session(dir, name, 48000), "the session was not created")
local found = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.name == "Tamberlo" and p.type == types[kind] then
    found = p
  end
end
assert(found, "no " .. kind .. " plugin named Tamberlo on the plugin path")
print("plugin", found.name, found.unique_id)
local tracks = Session:new_audio_track(2, 2, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1, "no track")
local track = tracks:front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, found.unique_id, types[kind], "")
assert(not plugin:isnil(), "the plugin did not load")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plugin was not added to the track")
print("track", track:to_stateful():id():to_s(), plugin:to_stateful():id():to_s())
Session:save_state("")
close_session()
quit()
