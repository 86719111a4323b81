// Resource ids of Setup (dialogs, bitmaps, icon, controls). Some control ids
// are used by more than one dialog; each dialog's names are grouped below.
#pragma once

// Dialogs
#define IDD_SETUP_DIALOG 102
#define IDD_DEVICE_CHANGE 106
#define IDD_PRINTER_PARAMETERS 107
#define IDD_PORT_SELECTION 109
#define IDD_PRINTER_STATUS 110
#define IDD_FILE_COPY 130
#define IDD_ADD_TCPIP_PORT 136

// Pictures
#define IDB_PRODUCT 129
#define IDB_PRODUCT_SMALL 132
#define IDR_MAINFRAME 133
#define IDB_LAMP_GREEN 142
#define IDB_LAMP_GREY 143
#define IDB_LAMP_RED 144
#define IDB_LOGO 147

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Main setup dialog (102)
#define IDC_MODEL_TAB 1000
#define IDC_MODEL_LIST 1001
#define IDC_NAME_LABEL 1009
#define IDC_PRINTER_NAME 1017
#define IDC_PORT_GROUP 1018
#define IDC_RADIO_USB 1019
#define IDC_RADIO_SERIAL 1020
#define IDC_DEFAULT_CHECK 1032
#define IDC_RADIO_TCPIP 1033
#define IDC_RADIO_LPT 1066
#define IDC_RADIO_UTP 1067
#define IDC_LOGO 1068

// Progress window (130)
#define IDC_PROGRESS_MESSAGE 1002

// Device-arrival wait (106)
#define IDC_WAIT_PROMPT 1031

// Port selection (109)
#define IDC_PORT_CANCEL 1006
#define IDC_PORT_OK 1008
#define IDC_PORT_LIST 1016
#define IDC_CURRENT_PORT 1017
#define IDC_CONFIGURE_PORT 1029
#define IDC_CREATE_PORT 1034

// Network port dialog (136)
#define IDC_IP_COMBO 1025
#define IDC_PRNPORT_COMBO 1026
#define IDC_NEW_IP_SETTINGS 1034
#define IDC_NET_STATUS 1036
#define IDC_PRINTER_STATUS 1037
#define IDC_SELF_TEST_PAGE 1038

// Printer parameter settings (107)
#define IDC_DHCP_TIMEOUT 1040
#define IDC_RESTORE_DEFAULT 1046
#define IDC_NEW_IP 1047
#define IDC_NEW_MASK 1048
#define IDC_NEW_GATEWAY 1049
#define IDC_DHCP_CHECK 1052
#define IDC_FIX_IP_CHECK 1053

// Printer status lamps (110), in the order of the status conditions
#define IDC_LAMP_OFFLINE 1055
#define IDC_LAMP_COVER_OPEN 1056
#define IDC_LAMP_CUTTER_ERROR 1057
#define IDC_LAMP_NEAR_END 1058
#define IDC_LAMP_AUTO_RECOVERABLE 1059
#define IDC_LAMP_PAPER_END 1060
#define IDC_LAMP_DRAWER_OPEN 1061
#define IDC_LAMP_FEED_BUTTON 1062
#define IDC_LAMP_BUSY 1063
#define IDC_LAMP_UNRECOVERABLE 1036
#define IDC_STATUS_HEADING 1064
#define IDC_AUTO_STATUS 1065
