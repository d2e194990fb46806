// The keys of the IBM PC keyboard as the BIOS hands them out: a key is a
// (character, scan code) pair; the extended keys (arrows, function keys,
// the editing block, Alt and Ctrl combinations) come with character 0 and
// one of the scan codes below.
#pragma once

namespace qz::platform {

// Characters of the keys that type a control character.
inline constexpr unsigned char kCharCtrlC = 3;
inline constexpr unsigned char kCharBackspace = 8;
inline constexpr unsigned char kCharTab = 9;
inline constexpr unsigned char kCharEnter = 13;
inline constexpr unsigned char kCharEsc = 27;

// Scan codes of the main block: the first key of each row of the US
// layout, and the keys that are no character of their own.
inline constexpr unsigned char kScanEsc = 1;
inline constexpr unsigned char kScanDigitRow = 2;  // 1 2 3 ... = (2..13)
inline constexpr unsigned char kScanBackspace = 14;
inline constexpr unsigned char kScanTab = 15;  // also Shift-Tab, with character 0
inline constexpr unsigned char kScanTopRow = 16;  // q w e ... ] (16..27)
inline constexpr unsigned char kScanEnter = 28;
inline constexpr unsigned char kScanHomeRow = 30;  // a s d ... ` (30..41)
inline constexpr unsigned char kScanBottomRow = 43;  // \ z x ... / (43..53)
inline constexpr unsigned char kScanSlash = 53;
inline constexpr unsigned char kScanCtrlEnter = 36;  // the J key: Ctrl-Enter types LF
inline constexpr unsigned char kScanSpace = 57;

// Function keys F1..F10 run on from these: plain, with Shift, Ctrl, Alt.
inline constexpr unsigned char kScanF1 = 59;
inline constexpr unsigned char kScanShiftF1 = 84;
inline constexpr unsigned char kScanCtrlF1 = 94;
inline constexpr unsigned char kScanAltF1 = 104;
// F11 and F12 (enhanced keyboard).
inline constexpr unsigned char kScanF11 = 133;
inline constexpr unsigned char kScanF12 = 134;
inline constexpr unsigned char kScanShiftF11 = 135;
inline constexpr unsigned char kScanShiftF12 = 136;
inline constexpr unsigned char kScanCtrlF11 = 137;
inline constexpr unsigned char kScanCtrlF12 = 138;
inline constexpr unsigned char kScanAltF11 = 139;
inline constexpr unsigned char kScanAltF12 = 140;

// The cursor and editing keys (also the numeric keypad's).
inline constexpr unsigned char kScanHome = 71;
inline constexpr unsigned char kScanUp = 72;
inline constexpr unsigned char kScanPgUp = 73;
inline constexpr unsigned char kScanLeft = 75;
inline constexpr unsigned char kScanRight = 77;
inline constexpr unsigned char kScanEnd = 79;
inline constexpr unsigned char kScanDown = 80;
inline constexpr unsigned char kScanPgDn = 81;
inline constexpr unsigned char kScanIns = 82;
inline constexpr unsigned char kScanDel = 83;

// Keys of the numeric keypad that are not cursor keys.
inline constexpr unsigned char kScanPadStar = 55;
inline constexpr unsigned char kScanPadMinus = 74;
inline constexpr unsigned char kScanPad5 = 76;
inline constexpr unsigned char kScanPadPlus = 78;

// Ctrl with the cursor and editing keys.
inline constexpr unsigned char kScanCtrlLeft = 115;
inline constexpr unsigned char kScanCtrlRight = 116;
inline constexpr unsigned char kScanCtrlEnd = 117;
inline constexpr unsigned char kScanCtrlPgDn = 118;
inline constexpr unsigned char kScanCtrlHome = 119;
inline constexpr unsigned char kScanCtrlPgUp = 132;
inline constexpr unsigned char kScanCtrlUp = 141;
inline constexpr unsigned char kScanCtrlDown = 145;
inline constexpr unsigned char kScanCtrlIns = 146;
inline constexpr unsigned char kScanCtrlDel = 147;

// Alt with the digit row (1..9 run on from kScanAlt1), minus and equals.
inline constexpr unsigned char kScanAlt1 = 120;
inline constexpr unsigned char kScanAlt0 = 129;
inline constexpr unsigned char kScanAltMinus = 130;
inline constexpr unsigned char kScanAltEquals = 131;

// Alt with the cursor and editing keys.
inline constexpr unsigned char kScanAltHome = 151;
inline constexpr unsigned char kScanAltUp = 152;
inline constexpr unsigned char kScanAltPgUp = 153;
inline constexpr unsigned char kScanAltLeft = 155;
inline constexpr unsigned char kScanAltRight = 157;
inline constexpr unsigned char kScanAltEnd = 159;
inline constexpr unsigned char kScanAltDown = 160;
inline constexpr unsigned char kScanAltPgDn = 161;
inline constexpr unsigned char kScanAltIns = 162;
inline constexpr unsigned char kScanAltDel = 163;

}  // namespace qz::platform
