/*
 * Ties each window's template to the code that looks its controls up by number: a control's
 * identifier is the base of its kind plus its designer number, so CheckBox19 is 1300 + 19 = 1319.
 */
#pragma once
// Identifiers of the windows' resources, shared by the resource script and the code. Each
// control's identifier carries its designer name.

#define IDD_Form1 100
#define IDD_Form2 101
#define IDI_Quindova 1

// Each kind has its own block of a hundred, so a new control can take the next number of its
// block. All stay clear of IDOK (1) and IDCANCEL (2), which dialogs use for Enter and Escape.
#define IDC_Edit1 1101
#define IDC_Edit2 1102
#define IDC_Edit3 1103
#define IDC_Edit4 1104
#define IDC_Edit5 1105
#define IDC_Edit6 1106
#define IDC_Edit7 1107
#define IDC_Button1 1201
#define IDC_Button2 1202
#define IDC_Button3 1203
#define IDC_Button4 1204
#define IDC_Button5 1205
#define IDC_CheckBox1 1301
#define IDC_CheckBox2 1302
#define IDC_CheckBox3 1303
#define IDC_CheckBox4 1304
#define IDC_CheckBox5 1305
#define IDC_CheckBox6 1306
#define IDC_CheckBox7 1307
#define IDC_CheckBox8 1308
#define IDC_CheckBox9 1309
#define IDC_CheckBox10 1310
#define IDC_CheckBox11 1311
#define IDC_CheckBox12 1312
#define IDC_CheckBox13 1313
#define IDC_CheckBox14 1314
#define IDC_CheckBox15 1315
#define IDC_CheckBox16 1316
#define IDC_CheckBox17 1317
#define IDC_CheckBox18 1318
#define IDC_CheckBox19 1319
#define IDC_ComboBox1 1401
#define IDC_UpDown1 1501
#define IDC_UpDown2 1502
#define IDC_StaticText1 1601
#define IDC_StaticText2 1602
#define IDC_StaticText3 1603
#define IDC_StaticText4 1604
#define IDC_StaticText5 1605
#define IDC_StaticText6 1606
#define IDC_StaticText7 1607
#define IDC_StaticText8 1608
#define IDC_StaticText9 1609
#define IDC_StaticText10 1610
#define IDC_Memo1 1701
// The log window's memo.
#define IDC_Form2_Memo1 2001
