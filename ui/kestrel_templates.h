// The program's dialog templates: the main window (102) and the About box (100).
#pragma once

#include <string_view>

#include "dialog_template.h"
#include "engine/language.h"

namespace kestrel {

const DialogTemplate& MainWindowTemplate();
const DialogTemplate& AboutBoxTemplate();

// String resource IDS_ABOUTBOX: the text of the menu item that opens the About box.
inline constexpr std::string_view ABOUT_MENU_TEXT = "Kestrel Info(&A)...";
// The context menu's items of a hands-free line, beside the About item.
inline constexpr BenchText HANDS_FREE_MENU_TEXT = {"핸즈프리 라인(&H)", "Hands-free line(&H)"};
inline constexpr BenchText STOP_WATCHING_MENU_TEXT = {"감시 중지(&S)", "Stop watching(&S)"};
// The item a slot's path box adds to its own context menu to empty the slot.
inline constexpr BenchText CLEAR_SLOT_MENU_TEXT = {"지우기", "Clear"};

}  // namespace kestrel
