// Shadows the Qt header of the same name for the logic library: logic code must not use widgets
// or the web engine. Put such code in a ui/ folder (rovlane_gui).
#error "logic code includes a widget or web engine header; move it into a ui/ folder"
