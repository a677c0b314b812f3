// Identifiers of the dialogs, controls, menus and commands.
#pragma once

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN_DIALOG = 102;
constexpr int IDP_SOCKETS_INIT_FAILED = 103;
constexpr int IDR_MAINFRAME = 128;
constexpr int IDR_POPUP_MENU = 129;

constexpr int IDOK = 1;
constexpr int IDC_SEARCH = 1000;
constexpr int IDC_CANCEL_SEARCH = 1001;
constexpr int IDC_DEVICE_LIST = 1004;
constexpr int IDC_STATUS_TEXT = 1018;
constexpr int IDC_UPDATE_START = 1019;
constexpr int IDC_UPDATE_PATH = 1020;
constexpr int IDC_UPDATE_FOLDER = 1021;
constexpr int IDC_ADMIN_PASSWORD = 1015;
constexpr int IDC_OPEN_VIEWER = 1023;
constexpr int IDC_OPEN_SETTING = 1024;
constexpr int IDC_PASSWORD_LABEL = 1025;
constexpr int IDC_IE_OPEN_GROUP = 1026;
constexpr int IDC_UPDATE_GROUP = 1027;
constexpr int IDC_CLIPBOARD_HINT = 1029;
constexpr int IDC_UPDATE_CANCEL = 1032;
constexpr int IDC_UPDATE_PROGRESS = 1033;
constexpr int IDC_STATUS_TEXT2 = 1034;
constexpr int IDC_BATCH_AUTO_FOCUS = 1045;
constexpr int IDC_ABOUT_TITLE = 1051;

constexpr int ID_POPUP_IE_OPEN = 32772;

// Window menu commands.
constexpr unsigned IDM_ABOUTBOX = 0x0010;
constexpr unsigned IDM_VIEW_HELP = 0x0020;
constexpr unsigned SC_SIZE = 0xF000;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

// Dialog units to pixels with the fixed base units behind the layout's pixel
// numbers (6 x 13), rounded to the nearest pixel.
constexpr int DluToPixelsX(int dlu) { return (dlu * 6 + 2) / 4; }
constexpr int DluToPixelsY(int dlu) { return (dlu * 13 + 4) / 8; }
