// Ids of the window's resources: dialog templates, controls, the icon, the string and the menu
// item.
#pragma once

#include <array>

#include "engine/constants.h"

namespace kestrel {

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_KESTREL_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
// The context menu's line items: runs Download as a hands-free line (checkable), and ends one.
inline constexpr unsigned IDM_HANDSFREE = 0x0020;
inline constexpr unsigned IDM_STOPWATCHING = 0x0030;

// Both are button ids and end results: TemplateDialog gets them in OnCommand and passes them to
// done, so DoModal returns the same numbers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// Labels and frames that no handler addresses.
inline constexpr int IDC_STATIC = -1;

// Never compute an id from the first of its family: IDC_PATH0 + 1 is 1001, which is IDC_OPEN0,
// while IDC_PATH1 is 1026.
inline constexpr int IDC_PATH0 = 1000;
inline constexpr int IDC_OPEN0 = 1001;
inline constexpr int IDC_STATE0 = 1003;
inline constexpr int IDC_PROGRESS0 = 1004;
inline constexpr int IDC_SPEED = 1005;
inline constexpr int IDC_ABOUT = 1006;
inline constexpr int IDC_DOWNLOAD = 1007;
inline constexpr int IDC_DOWNLOADED0 = 1008;
inline constexpr int IDC_PROGRESS1 = 1009;
inline constexpr int IDC_PROGRESS2 = 1010;
inline constexpr int IDC_PROGRESS3 = 1011;
inline constexpr int IDC_PROGRESS4 = 1012;
inline constexpr int IDC_PROGRESS5 = 1013;
inline constexpr int IDC_PROGRESS6 = 1014;
inline constexpr int IDC_PROGRESS7 = 1015;
inline constexpr int IDC_STATE2 = 1016;
inline constexpr int IDC_STATE3 = 1017;
inline constexpr int IDC_OPEN1 = 1018;
inline constexpr int IDC_OPEN2 = 1019;
inline constexpr int IDC_OPEN3 = 1020;
inline constexpr int IDC_STATE4 = 1021;
inline constexpr int IDC_STATE5 = 1022;
inline constexpr int IDC_STATE6 = 1023;
inline constexpr int IDC_OPEN4 = 1024;
inline constexpr int IDC_PATH2 = 1025;
inline constexpr int IDC_PATH1 = 1026;
inline constexpr int IDC_PATH3 = 1027;
inline constexpr int IDC_PATH4 = 1028;
inline constexpr int IDC_STATE7 = 1029;
inline constexpr int IDC_SIZE0 = 1030;
inline constexpr int IDC_SIZE1 = 1031;
inline constexpr int IDC_SIZE2 = 1032;
inline constexpr int IDC_SIZE3 = 1033;
inline constexpr int IDC_SIZE4 = 1034;
inline constexpr int IDC_STATE1 = 1035;
inline constexpr int IDC_DOWNLOADED2 = 1036;
inline constexpr int IDC_DOWNLOADED3 = 1037;
inline constexpr int IDC_DOWNLOADED4 = 1038;
inline constexpr int IDC_DOWNLOADED5 = 1039;
inline constexpr int IDC_DOWNLOADED6 = 1040;
inline constexpr int IDC_DOWNLOADED7 = 1041;
inline constexpr int IDC_DOWNLOADED1 = 1043;

// Controls of slot k and of device row d, by index.
inline constexpr std::array<int, MAX_SLOTS> PATH_IDS = {IDC_PATH0, IDC_PATH1, IDC_PATH2, IDC_PATH3,
                                                        IDC_PATH4};
// An entry left out of one of these tables would compile and become 0, an id that no control here
// has; one too many does not compile.
inline constexpr std::array<int, MAX_SLOTS> SIZE_IDS = {IDC_SIZE0, IDC_SIZE1, IDC_SIZE2, IDC_SIZE3,
                                                        IDC_SIZE4};
inline constexpr std::array<int, MAX_SLOTS> OPEN_IDS = {IDC_OPEN0, IDC_OPEN1, IDC_OPEN2, IDC_OPEN3,
                                                        IDC_OPEN4};
inline constexpr std::array<int, MAX_DEVICES> STATE_IDS = {
    IDC_STATE0, IDC_STATE1, IDC_STATE2, IDC_STATE3, IDC_STATE4, IDC_STATE5, IDC_STATE6, IDC_STATE7};
// Index 0 gives 1004 and index 1 gives 1009; only from there on do the ids run in step with the
// index, up to 1015 for index 7.
inline constexpr std::array<int, MAX_DEVICES> PROGRESS_IDS = {
    IDC_PROGRESS0, IDC_PROGRESS1, IDC_PROGRESS2, IDC_PROGRESS3,
    IDC_PROGRESS4, IDC_PROGRESS5, IDC_PROGRESS6, IDC_PROGRESS7};
inline constexpr std::array<int, MAX_DEVICES> DOWNLOADED_IDS = {
    IDC_DOWNLOADED0, IDC_DOWNLOADED1, IDC_DOWNLOADED2, IDC_DOWNLOADED3,
    IDC_DOWNLOADED4, IDC_DOWNLOADED5, IDC_DOWNLOADED6, IDC_DOWNLOADED7};

// The seven controls that stay locked while downloads run, in the order they are locked.
inline constexpr std::array<int, 7> DOWNLOAD_LOCKED_IDS = {
    IDC_OPEN0, IDC_OPEN1, IDC_OPEN2, IDC_OPEN3, IDC_OPEN4, IDOK, IDC_DOWNLOAD};

}  // namespace kestrel
