; Tolvik's installer for one user: no administrator rights, everything under the user's own folders.
; Made by the Windows build (cmake/windows_program.cmake), which passes:
;   VERSION (1.0.0), VERSION_QUAD (1.0.0.0), SITE (the maker's site), PROGRAM and QUIT (the stripped
;   tolvik.exe and tolvik-quit.exe), ICON (tolvik.ico), OUTFILE (tolvik-setup.exe).
; The script is UTF-8: makensis -INPUTCHARSET UTF8.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvik"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SHORTCUT "$SMPROGRAMS\Tolvik.lnk"

Name "Tolvik"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tolvik"
BrandingText "Tolvik ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Tolvik"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "Vorlen"
VIAddVersionKey /LANG=1033 "FileDescription" "Tolvik setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 Vorlen"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}/welcome.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}/welcome.bmp"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tolvik.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Hebrew"

LangString stillRunning ${LANG_HEBREW} "Tolvik עדיין פתוחה. סגרו את כל החלונות של Tolvik ונסו שוב."
LangString shortcutComment ${LANG_HEBREW} 'רושמים את התפילין, המזוזות ושאר הסת"ם ומתי נבדקו, ורואים מה הגיע הזמן לבדוק'

; Ends a running Tolvik before its files are replaced or removed: tolvik-quit.exe (at QUIT_EXE) asks
; it through its own /api/quit and waits for it. A running program's file cannot be deleted, so the
; old tolvik.exe is then deleted, retried for about 10 seconds; after that the user is asked to
; close Tolvik (a silent run gives up, and the run fails without having changed anything).
!macro endRunningCopy QUIT_EXE
  ExecWait '"${QUIT_EXE}"'
  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\tolvik.exe"
    ${IfNot} ${FileExists} "$INSTDIR\tolvik.exe"
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 >= 20
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(stillRunning)" /SD IDCANCEL IDRETRY +2
      Abort "$(stillRunning)"
      StrCpy $1 0
    ${EndIf}
    Sleep 500
  ${Loop}
!macroend

Section "Tolvik"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\tolvik-quit.exe" "${QUIT}"
  !insertmacro endRunningCopy "$PLUGINSDIR\tolvik-quit.exe"

  File "/oname=tolvik.exe" "${PROGRAM}"
  File "/oname=tolvik-quit.exe" "${QUIT}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\tolvik.exe" "" "$INSTDIR\tolvik.exe" 0 SW_SHOWNORMAL "" "$(shortcutComment)"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tolvik"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Vorlen"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${SITE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolvik.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $2 $3
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes the program, its shortcut, its uninstall entry and its log-in start; the user's data
; (%APPDATA%\VorlenTolvik, %LOCALAPPDATA%\VorlenTolvik, Documents\Tolvik) stays where it is.
Section "Uninstall"
  SetShellVarContext current
  !insertmacro endRunningCopy "$INSTDIR\tolvik-quit.exe"
  Delete "$INSTDIR\tolvik-quit.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "Tolvik"
SectionEnd
