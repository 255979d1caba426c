// A dialog described as data: its frame, font and controls, placed in dialog units.
#pragma once

#include <span>
#include <string_view>

namespace kestrel {

// A rectangle in dialog units: x,y of the top-left corner, width and height.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class ControlKind {
    GroupBox,
    Label,
    Edit,
    ProgressBar,
    PushButton,
    DefaultPushButton,
    // Shows the program's icon (resource 128).
    Icon,
};

// Style bits of edit boxes, and of labels (STYLE_ELIDE_MIDDLE).
enum ControlStyle : unsigned {
    STYLE_PLAIN = 0,
    STYLE_READ_ONLY = 1u << 0,
    STYLE_DIGITS_ONLY = 1u << 1,
    STYLE_ALIGN_RIGHT = 1u << 2,
    // One line; a text too long is elided in the middle and shown whole as the tool tip.
    STYLE_ELIDE_MIDDLE = 1u << 3,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string_view text;
    DialogRect rect;
    unsigned style = STYLE_PLAIN;
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int width;
    int height;
    std::string_view fontFamily;
    int fontPointSize;
    bool minimizeBox;
    std::span<const ControlTemplate> controls;
    // The controls that take the focus with the Tab key, in tab order; the first gets it at start.
    std::span<const int> tabOrder;
};

}  // namespace kestrel
