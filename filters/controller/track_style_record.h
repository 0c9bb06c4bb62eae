// TrackStyleInfo <-> RenderStyle: the fields the interface record carries.
#pragma once

#include "filters/controller/subtitle_controller_interfaces.h"
#include "filters/render_settings.h"

namespace sl {

// The fields of info over style (margins and what the record does not carry
// stay); the face name, read to its terminator or its 32 units, goes to the
// ANSI code page cut to whole characters.
void ReadTrackStyleInfo(const TrackStyleInfo& info, RenderStyle& style);
// info zeroed, cbSize 200, then every field the record carries from style
// (the face name converted to UTF-16, cut to 31 units and terminated).
void WriteTrackStyleInfo(const RenderStyle& style, TrackStyleInfo& info);

} // namespace sl
