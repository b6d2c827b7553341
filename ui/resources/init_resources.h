// The Qt resources of the user interface library: page templates, pictures, icons.
#pragma once

// Registers them; call once before the first page or picture is loaded.
void InitUiResources();
