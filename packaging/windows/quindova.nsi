; The Windows setup program. It installs for the user who runs it, into
; %LOCALAPPDATA%\Programs\Quindova, and asks for no administrator: every key it writes is
; under HKEY_CURRENT_USER. The uninstaller takes away exactly what was put in place and keeps
; the journals of past runs.
;
; Built by the "setup" target of a Windows build folder, which passes:
;   VERSION   the project's version ("1.93"), VERSION4 its four numbers ("1.93.0.0")
;   STAGE     the folder the programs, README.txt and LICENSE.txt were installed into
;   ICON      the program's icon; PUBLISHER, HOMEPAGE; OUTFILE the setup program to write

Unicode true
; 64-bit like the programs it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; A program file that cannot be replaced (Quindova still running) offers Retry or Cancel, never
; Ignore: an install must not end with programs of two versions side by side.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quindova"
!define CLASSES "Software\Classes"
!define PROFILE_PROGID "Quindova.Profile"
!define FOLDER_VERB "QuindovaRename"
!define VERB_TEXT "Rename with Quindova${U+2026}"
!define ENVIRONMENT "Environment"
; The longest text a variable of this setup holds, final NUL included.
!define MAX_TEXT ${NSIS_MAX_STRLEN}

Name "Quindova"
Caption "Quindova ${VERSION} Setup"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quindova"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Quindova ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "Quindova"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Quindova ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}; MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quindova.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Quindova"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Quindova has been removed"
!define MUI_FINISHPAGE_TEXT "The journals of past runs, which let a run be undone, are kept in $LOCALAPPDATA\Quindova\runs. Delete that folder to remove them too."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; --- The user's PATH ---------------------------------------------------------------------
; The setup reads and writes HKCU\Environment\Path whole or not at all: a value longer than
; its variables hold cannot be read whole (ReadRegStr then gives nothing), and a value that
; would grow beyond them is not written. Either way the PATH stays as it was and the user is
; told so; no PATH is ever written back cut short.

; Whether the user's environment holds a Path value: $R9 = 1 or 0.
!macro PathValueExists un
Function ${un}PathValueExists
  Push $R0
  Push $R1
  StrCpy $R9 0
  StrCpy $R1 0
  ${Do}
    ClearErrors
    EnumRegValue $R0 HKCU "${ENVIRONMENT}" $R1
    ${If} ${Errors}
    ${OrIf} $R0 == ""
      ${Break}
    ${EndIf}
    ${If} $R0 == "Path"  ; StrCmp ignores case, as the registry does
      StrCpy $R9 1
      ${Break}
    ${EndIf}
    IntOp $R1 $R1 + 1
  ${Loop}
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro PathValueExists ""
!insertmacro PathValueExists "un."

; Tells running programs (Explorer, new consoles) that the environment changed.
!macro AnnounceEnvironment
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

Function AddToPath
  Call PathValueExists
  ${If} $R9 == 0
    WriteRegExpandStr HKCU "${ENVIRONMENT}" "Path" "$INSTDIR"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "AddedToPath" 1
    !insertmacro AnnounceEnvironment
    Return
  ${EndIf}
  ClearErrors
  ReadRegStr $0 HKCU "${ENVIRONMENT}" "Path"
  ${If} ${Errors}
    Goto too_long
  ${EndIf}
  ; Already there (a reinstall): nothing to add, and the earlier mark stays as it is.
  Push $0
  Call PathWithoutInstallFolder
  Pop $1
  ${If} $1 != $0
    Return
  ${EndIf}
  StrCpy $1 $0 1 -1
  ${If} $1 == ";"
  ${OrIf} $0 == ""
    StrCpy $1 "$0$INSTDIR"
  ${Else}
    StrCpy $1 "$0;$INSTDIR"
  ${EndIf}
  StrLen $2 $1
  IntOp $3 ${MAX_TEXT} - 1
  ${If} $2 >= $3
    Goto too_long
  ${EndIf}
  WriteRegExpandStr HKCU "${ENVIRONMENT}" "Path" "$1"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "AddedToPath" 1
  !insertmacro AnnounceEnvironment
  Return
too_long:
  DetailPrint "Your PATH is too long for this setup to change safely; it was left as it was."
  MessageBox MB_OK|MB_ICONINFORMATION "Your PATH is too long for this setup to change safely, so it was left as it was.$\r$\n$\r$\nTo run quindova-batch from a console, add this folder to your PATH yourself:$\r$\n$INSTDIR" /SD IDOK
FunctionEnd

; The PATH on the stack without the entries that name the install folder, every other entry
; (empty ones too) kept in its order. In: the PATH; out: the new PATH.
!macro PathWithoutInstallFolder un
Function ${un}PathWithoutInstallFolder
  Exch $0  ; what is left to read
  Push $1  ; the result
  Push $2  ; whether the result holds an entry yet
  Push $3
  Push $4
  Push $5
  StrCpy $1 ""
  StrCpy $2 0
  ${Do}
    ; The next entry: up to the next ";" or the end.
    StrCpy $3 0
    ${Do}
      StrCpy $4 $0 1 $3
      ${If} $4 == ""
      ${OrIf} $4 == ";"
        ${Break}
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
    StrCpy $5 $0 $3
    ${If} $5 != "$INSTDIR"
    ${AndIf} $5 != "$INSTDIR\"
      ${If} $2 == 1
        StrCpy $1 "$1;$5"
      ${Else}
        StrCpy $1 "$5"
        StrCpy $2 1
      ${EndIf}
    ${EndIf}
    ${If} $4 == ""
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
    StrCpy $0 $0 "" $3
  ${Loop}
  StrCpy $0 $1
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro PathWithoutInstallFolder ""
!insertmacro PathWithoutInstallFolder "un."

Function un.RemoveFromPath
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 != 1
    Return
  ${EndIf}
  Call un.PathValueExists
  ${If} $R9 == 0
    Return
  ${EndIf}
  ClearErrors
  ReadRegStr $0 HKCU "${ENVIRONMENT}" "Path"
  ${If} ${Errors}
    DetailPrint "Your PATH is too long for this uninstaller to change safely; remove $INSTDIR from it yourself."
    Return
  ${EndIf}
  Push $0
  Call un.PathWithoutInstallFolder
  Pop $1
  ${If} $1 == $0
    Return
  ${EndIf}
  ${If} $1 == ""
    DeleteRegValue HKCU "${ENVIRONMENT}" "Path"
  ${Else}
    WriteRegExpandStr HKCU "${ENVIRONMENT}" "Path" "$1"
  ${EndIf}
  !insertmacro AnnounceEnvironment
FunctionEnd

; --- The install folder ------------------------------------------------------------------
; A folder that holds a file of one of the names the setup writes is refused, unless it is
; where Quindova was installed before: the setup never replaces a file that is not its own.

; $R9 = the first of the setup's file names that the install folder already holds as another
; program's (or the user's) file; "" when there is none.
Function FindForeignFile
  StrCpy $R9 ""
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    Return
  ${EndIf}
  ${ForEach} $R1 0 4 + 1
    ${Select} $R1
      ${Case} 0
        StrCpy $R2 "quindova.exe"
      ${Case} 1
        StrCpy $R2 "quindova-batch.exe"
      ${Case} 2
        StrCpy $R2 "README.txt"
      ${Case} 3
        StrCpy $R2 "LICENSE.txt"
      ${Case} 4
        StrCpy $R2 "uninstall.exe"
    ${EndSelect}
    ${If} ${FileExists} "$INSTDIR\$R2"
      StrCpy $R9 $R2
      Return
    ${EndIf}
  ${Next}
FunctionEnd

!define FOREIGN_FILE_TEXT "The folder $INSTDIR already holds a file named $R9 that Quindova's setup did not put there. Choose an empty folder, or a new one."

Function DirectoryPageLeave
  Call FindForeignFile
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "${FOREIGN_FILE_TEXT}"
    Abort
  ${EndIf}
FunctionEnd

; --- What is installed ---------------------------------------------------------------------

Section "Quindova" SectionProgram
  SectionIn RO
  SetShellVarContext current
  ; The directory page checked this already; a silent install (/D=FOLDER) is checked here.
  Call FindForeignFile
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "${FOREIGN_FILE_TEXT}" /SD IDOK
    SetErrorLevel 2
    Abort "${FOREIGN_FILE_TEXT}"
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${STAGE}\quindova.exe"
  File "${STAGE}\quindova-batch.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Quindova.lnk" "$INSTDIR\quindova.exe" "" "$INSTDIR\quindova.exe" 0 \
    SW_SHOWNORMAL "" "Rename and re-flag a group of files in one pass"

  ; The entry of Settings' "Apps" (and Control Panel's "Programs and Features").
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quindova"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quindova.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; "Open with" offers Quindova for profiles; whatever opens them by default still does.
  WriteRegStr HKCU "${CLASSES}\${PROFILE_PROGID}" "" "Quindova profile"
  WriteRegStr HKCU "${CLASSES}\${PROFILE_PROGID}\DefaultIcon" "" "$INSTDIR\quindova.exe,0"
  WriteRegStr HKCU "${CLASSES}\${PROFILE_PROGID}\shell\open\command" "" '"$INSTDIR\quindova.exe" "%1"'
  WriteRegNone HKCU "${CLASSES}\.profile\OpenWithProgids" "${PROFILE_PROGID}"

  ; "Rename with Quindova…" on a folder and on a folder's empty space. The folder is passed
  ; in quotes: a Windows name holds no quote, so no folder's name can end the argument early.
  WriteRegStr HKCU "${CLASSES}\Directory\shell\${FOLDER_VERB}" "" "${VERB_TEXT}"
  WriteRegStr HKCU "${CLASSES}\Directory\shell\${FOLDER_VERB}" "Icon" "$INSTDIR\quindova.exe,0"
  WriteRegStr HKCU "${CLASSES}\Directory\shell\${FOLDER_VERB}\command" "" '"$INSTDIR\quindova.exe" "%1"'
  WriteRegStr HKCU "${CLASSES}\Directory\Background\shell\${FOLDER_VERB}" "" "${VERB_TEXT}"
  WriteRegStr HKCU "${CLASSES}\Directory\Background\shell\${FOLDER_VERB}" "Icon" "$INSTDIR\quindova.exe,0"
  WriteRegStr HKCU "${CLASSES}\Directory\Background\shell\${FOLDER_VERB}\command" "" '"$INSTDIR\quindova.exe" "%V"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'  ; SHCNE_ASSOCCHANGED
SectionEnd

Section "Add the program folder to my PATH (quindova-batch in a console)" SectionPath
  Call AddToPath
SectionEnd

; --- What is removed -----------------------------------------------------------------------

Section "Uninstall"
  SetShellVarContext current
  Call un.RemoveFromPath
  Delete "$SMPROGRAMS\Quindova.lnk"
  Delete "$INSTDIR\quindova.exe"
  Delete "$INSTDIR\quindova-batch.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a file the user put there stays, and so does its folder.
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"

  DeleteRegKey HKCU "${CLASSES}\Directory\shell\${FOLDER_VERB}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\Directory\shell"
  DeleteRegKey HKCU "${CLASSES}\Directory\Background\shell\${FOLDER_VERB}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\Directory\Background\shell"
  DeleteRegKey /ifempty HKCU "${CLASSES}\Directory\Background"
  DeleteRegKey /ifempty HKCU "${CLASSES}\Directory"
  DeleteRegValue HKCU "${CLASSES}\.profile\OpenWithProgids" "${PROFILE_PROGID}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.profile\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.profile"
  DeleteRegKey HKCU "${CLASSES}\${PROFILE_PROGID}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  DetailPrint "The journals of past runs are kept in $LOCALAPPDATA\Quindova\runs."
SectionEnd
