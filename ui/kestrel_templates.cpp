// Layout of the main window and the About box, control by control, in dialog units.
#include "kestrel_templates.h"

#include <array>

#include "engine/constants.h"
#include "engine/spelled_number.h"
#include "kestrel_version.h"
#include "resource_ids.h"

namespace kestrel {

namespace {

// Lays out both dialogs as compile-time tables. For each dialog, a table of controls and a list of
// control ids in tab order are joined with a title, a size and the shared font into one template,
// and two accessors hand the templates out by reference. Nothing here changes at run time, so a
// change of layout is an edit to these tables. Each id in a tab order also has an entry in the
// same dialog's control table, and the two must be kept in step.
constexpr std::string_view DIALOG_FONT = "굴림";
// Dialog units are defined relative to the dialog's font, so another face or point size changes
// what every rectangle below amounts to on screen.
constexpr int DIALOG_FONT_POINTS = 9;

// Path boxes are the only edit boxes here without STYLE_READ_ONLY, so they take typing; sizes,
// byte counts and the speed are output.
constexpr unsigned PATH_STYLE = STYLE_ALIGN_RIGHT;
constexpr unsigned SIZE_STYLE = STYLE_READ_ONLY | STYLE_DIGITS_ONLY | STYLE_ALIGN_RIGHT;
constexpr unsigned COUNT_STYLE = STYLE_READ_ONLY | STYLE_ALIGN_RIGHT;
// A state text with a long file name must not wrap onto a line the label cannot show.
constexpr unsigned STATE_STYLE = STYLE_ELIDE_MIDDLE;

using enum ControlKind;

constexpr ControlTemplate MAIN_CONTROLS[] = {
    {IDC_STATIC, GroupBox, "Image Files", {5, 3, 341, 142}},
    {IDC_STATIC, Label, "Name :", {15, 26, 25, 8}},
    {IDC_STATIC, Label, "Size :", {204, 26, 20, 8}},

    {IDC_PATH0, Edit, "", {14, 36, 176, 12}, PATH_STYLE},
    {IDC_SIZE0, Edit, "", {201, 36, 52, 12}, SIZE_STYLE},
    {IDC_STATIC, Label, " Bytes", {257, 38, 22, 8}},
    {IDC_OPEN0, PushButton, "Open", {286, 36, 50, 13}},
    {IDC_PATH1, Edit, "", {14, 58, 176, 12}, PATH_STYLE},
    {IDC_SIZE1, Edit, "", {201, 58, 52, 12}, SIZE_STYLE},
    {IDC_STATIC, Label, " Bytes", {257, 59, 22, 8}},
    {IDC_OPEN1, PushButton, "Open", {286, 58, 50, 13}},
    {IDC_PATH2, Edit, "", {14, 80, 176, 12}, PATH_STYLE},
    {IDC_SIZE2, Edit, "", {202, 80, 52, 12}, SIZE_STYLE},
    {IDC_STATIC, Label, " Bytes", {257, 82, 22, 8}},
    {IDC_OPEN2, PushButton, "Open", {286, 80, 50, 13}},
    {IDC_PATH3, Edit, "", {14, 102, 176, 12}, PATH_STYLE},
    {IDC_SIZE3, Edit, "", {202, 102, 52, 12}, SIZE_STYLE},
    {IDC_STATIC, Label, " Bytes", {257, 103, 22, 8}},
    {IDC_OPEN3, PushButton, "Open", {286, 102, 50, 13}},
    {IDC_PATH4, Edit, "", {14, 124, 176, 12}, PATH_STYLE},
    {IDC_SIZE4, Edit, "", {202, 124, 52, 12}, SIZE_STYLE},
    {IDC_STATIC, Label, " Bytes", {257, 125, 22, 8}},
    {IDC_OPEN4, PushButton, "Open", {286, 124, 50, 13}},

    {IDC_STATIC, GroupBox, "Download", {5, 145, 341, 268}},
    {IDC_STATIC, Label, "State :", {16, 158, 22, 8}},
    {IDC_STATE0, Label, "Ready", {41, 158, 179, 8}, STATE_STYLE},
    {IDC_PROGRESS0, ProgressBar, "", {13, 169, 178, 13}},
    {IDC_STATIC, Label, "Downloaded :", {200, 172, 46, 8}},
    {IDC_DOWNLOADED0, Edit, "", {249, 172, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes", {306, 172, 19, 8}},
    {IDC_STATIC, Label, "State :", {16, 190, 22, 8}},
    {IDC_STATE1, Label, "Ready", {41, 190, 179, 8}, STATE_STYLE},
    {IDC_PROGRESS1, ProgressBar, "", {13, 201, 178, 13}},
    {IDC_STATIC, Label, "Downloaded :", {200, 202, 46, 8}},
    {IDC_DOWNLOADED1, Edit, "", {249, 202, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes", {306, 202, 19, 8}},
    {IDC_STATIC, Label, "State :", {18, 224, 22, 8}},
    {IDC_STATE2, Label, "Ready", {43, 224, 179, 8}, STATE_STYLE},
    {IDC_PROGRESS2, ProgressBar, "", {13, 233, 178, 13}},
    {IDC_STATIC, Label, "Downloaded :", {200, 232, 46, 8}},
    {IDC_DOWNLOADED2, Edit, "", {249, 232, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes", {306, 232, 19, 8}},
    {IDC_STATIC, Label, "State :", {18, 256, 22, 8}},
    {IDC_STATE3, Label, "Ready", {43, 256, 179, 8}, STATE_STYLE},
    {IDC_PROGRESS3, ProgressBar, "", {13, 265, 178, 13}},
    {IDC_STATIC, Label, "Downloaded :", {200, 266, 46, 8}},
    {IDC_DOWNLOADED3, Edit, "", {249, 266, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes", {306, 266, 19, 8}},
    {IDC_STATIC, Label, "State :", {18, 288, 22, 8}},
    {IDC_STATE4, Label, "Ready", {43, 288, 179, 8}, STATE_STYLE},
    {IDC_PROGRESS4, ProgressBar, "", {13, 297, 178, 13}},
    {IDC_STATIC, Label, "Downloaded :", {200, 299, 46, 8}},
    {IDC_DOWNLOADED4, Edit, "", {249, 299, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes", {306, 299, 19, 8}},
    {IDC_STATIC, Label, "State :", {18, 320, 22, 8}},
    {IDC_STATE5, Label, "Ready", {43, 320, 179, 8}, STATE_STYLE},
    {IDC_PROGRESS5, ProgressBar, "", {13, 329, 178, 13}},
    {IDC_STATIC, Label, "Downloaded :", {200, 331, 46, 8}},
    {IDC_DOWNLOADED5, Edit, "", {249, 331, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes", {306, 331, 19, 8}},
    {IDC_STATIC, Label, "State :", {19, 352, 22, 8}},
    {IDC_STATE6, Label, "Ready", {44, 352, 179, 8}, STATE_STYLE},
    {IDC_PROGRESS6, ProgressBar, "", {13, 361, 178, 13}},
    {IDC_STATIC, Label, "Downloaded :", {200, 363, 46, 8}},
    {IDC_DOWNLOADED6, Edit, "", {249, 363, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes", {306, 363, 19, 8}},
    {IDC_STATIC, Label, "State :", {19, 383, 22, 8}},
    {IDC_STATE7, Label, "Ready", {44, 383, 179, 8}, STATE_STYLE},
    {IDC_PROGRESS7, ProgressBar, "", {13, 393, 178, 13}},
    {IDC_STATIC, Label, "Downloaded :", {200, 394, 46, 8}},
    {IDC_DOWNLOADED7, Edit, "", {249, 394, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes", {306, 394, 19, 8}},

    {IDC_DOWNLOAD, PushButton, "Download", {352, 124, 50, 20}},
    {IDOK, DefaultPushButton, "Exit", {352, 307, 50, 20}},
    {IDC_ABOUT, PushButton, "About..", {352, 332, 50, 13}},
    {IDC_STATIC, Label, "Speed :", {352, 354, 26, 8}},
    {IDC_SPEED, Edit, "", {352, 367, 52, 12}, COUNT_STYLE},
    {IDC_STATIC, Label, "Bytes/Sec", {352, 387, 35, 8}},
};

// The order is its own, not the table's: Download, Exit and About come right after the first
// file's controls, and PATH2 comes before PATH1. The read-only boxes are not listed.
constexpr int MAIN_TAB_ORDER[] = {IDC_OPEN0, IDC_PATH0, IDC_DOWNLOAD, IDOK,      IDC_ABOUT,
                                  IDC_PATH2, IDC_PATH1, IDC_PATH3,    IDC_PATH4, IDC_OPEN1,
                                  IDC_OPEN2, IDC_OPEN3, IDC_OPEN4};

// Values are matched to members by position. KESTREL_VERSION is joined to the text before it by
// the compiler, which works only while it is a string literal. The width of 406 just holds the
// right-hand column, whose speed box ends at 352 + 52 = 404.
constexpr DialogTemplate MAIN_TEMPLATE = {
    IDD_KESTREL_DIALOG, "Kestrel V" KESTREL_VERSION, 406,  419,
    DIALOG_FONT,        DIALOG_FONT_POINTS,          true, MAIN_CONTROLS,
    MAIN_TAB_ORDER,
};

// The break is placed by hand: the label that shows this is 16 units high, two lines of the 8
// units a one-line label gets.
constexpr std::string_view ABOUT_TEXT =
    "Writes OS images into up to\neight handheld devices at once.";
// Ties the word "eight" to MAX_DEVICES, so that changing the constant alone stops the build. The
// device rows in MAIN_CONTROLS are written out one by one and need the same change.
static_assert(SpellsCount(ABOUT_TEXT, MAX_DEVICES));

constexpr ControlTemplate ABOUT_CONTROLS[] = {
    {IDC_STATIC, Icon, "", {11, 17, 20, 20}},
    {IDC_STATIC, Label, "Kestrel Ver " KESTREL_VERSION, {40, 10, 119, 8}},
    {IDC_STATIC, Label, ABOUT_TEXT, {40, 25, 119, 16}},
    {IDOK, DefaultPushButton, "OK", {178, 7, 50, 14}},
};

// IDOK is also the id of the main window's Exit button, so it names one button only within one
// template.
constexpr int ABOUT_TAB_ORDER[] = {IDOK};

constexpr DialogTemplate ABOUT_TEMPLATE = {
    IDD_ABOUTBOX,   "Kestrel Info",  235, 55, DIALOG_FONT, DIALOG_FONT_POINTS, false,
    ABOUT_CONTROLS, ABOUT_TAB_ORDER,
};

}  // namespace

// The templates have static storage, so the references stay valid for the whole run and the caller
// owns nothing.
const DialogTemplate& MainWindowTemplate() {
    return MAIN_TEMPLATE;
}

const DialogTemplate& AboutBoxTemplate() {
    return ABOUT_TEMPLATE;
}

}  // namespace kestrel
