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
; Named in both scripts, so that the Start menu's search finds it by its Hebrew name too.
!define SHORTCUT "$SMPROGRAMS\Tolvik טולביק.lnk"
; The name of earlier versions, removed on upgrade.
!define OLD_SHORTCUT "$SMPROGRAMS\Tolvik.lnk"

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

; Tolvik's own texts in place of the stock ones, in the plural form the program uses ("סגרו",
; "נסו") and with button labels as nouns.
MiscButtonText "< ה&קודם" "ה&בא >" "ביטול" "&סגירה"
InstallButtonText "&התקנה"
UninstallButtonText "&הסרה"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "לבטל את ההתקנה של Tolvik?"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}/welcome.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}/welcome.bmp"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tolvik.exe"
!define MUI_FINISHPAGE_RUN_TEXT "&לפתוח את Tolvik"
!define MUI_BUTTONTEXT_FINISH "&סיום"

!define MUI_WELCOMEPAGE_TITLE "התקנת Tolvik"
!define MUI_WELCOMEPAGE_TEXT "Tolvik ${VERSION} תותקן במחשב הזה, למשתמש שלכם בלבד.$\r$\n$\r$\nאם Tolvik פתוחה, היא תיסגר לפני ההתקנה (וגם התזכורת שלה, אם היא מוצגת). הפנקס והקבצים שנשמרו לא משתנים.$\r$\n$\r$\nלחצו על התקנה כדי להתחיל."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "מתקינים את Tolvik"
!define MUI_PAGE_HEADER_SUBTEXT "רק כמה שניות."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "ההתקנה הסתיימה"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Tolvik מותקנת."
; For both the install and the removal: the pages keep this pair.
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "הפעולה לא הסתיימה"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Tolvik נשארה כמו שהייתה."
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Tolvik מותקנת"
!define MUI_FINISHPAGE_TEXT "אפשר לפתוח את Tolvik מתפריט התחלה (חפשו Tolvik או טולביק).$\r$\n$\r$\nלחצו על סיום כדי לסגור את האשף."
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "הסרת Tolvik"
!define MUI_PAGE_HEADER_SUBTEXT "התוכנה תוסר; הנתונים שלכם נשארים."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Tolvik תוסר מהמחשב. אם היא פתוחה, היא תיסגר קודם.$\r$\n$\r$\nהפנקס, הגיבויים וההעדפות נשארים בתיקייה $APPDATA\VorlenTolvik, והקבצים שנשמרו (גיבויים, PDF, לוח שנה) נשארים בתיקייה $DOCUMENTS\Tolvik. התקנה חוזרת של Tolvik תמצא אותם. לחצו על הסרה כדי להתחיל."
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "התוכנה מותקנת בתיקייה:"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "מסירים את Tolvik"
!define MUI_PAGE_HEADER_SUBTEXT "רק כמה שניות."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "ההסרה הסתיימה"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Tolvik הוסרה. הנתונים שלכם נשארו."
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Hebrew"

LangString stillRunning ${LANG_HEBREW} "Tolvik עדיין פתוחה. סגרו את כל החלונות של Tolvik ונסו שוב."
; The steps the progress page shows, in place of the commands it would show ("בצע: …", "מחק קובץ: …").
LangString stepClosing ${LANG_HEBREW} "סוגרים את Tolvik, אם היא פתוחה…"
LangString stepCopying ${LANG_HEBREW} "מעתיקים את התוכנה…"
LangString stepShortcut ${LANG_HEBREW} "מוסיפים את Tolvik לתפריט התחלה…"
LangString stepRegistering ${LANG_HEBREW} "רושמים את Tolvik בהגדרות, תחת אפליקציות…"
LangString stepRemoving ${LANG_HEBREW} "מסירים את התוכנה…"
LangString stepDone ${LANG_HEBREW} "זהו."
LangString shortcutComment ${LANG_HEBREW} 'רושמים את התפילין, המזוזות ושאר הסת"ם ומתי נבדקו, ורואים מה הגיע הזמן לבדוק'

; One plain step on the progress page; every command's own line stays hidden.
!macro step TEXT
  SetDetailsPrint textonly
  DetailPrint "${TEXT}"
  SetDetailsPrint none
!macroend

; Ends a running Tolvik before its files are replaced or removed: tolvik-quit.exe (at QUIT_EXE) asks
; it through its own /api/quit and waits for it. A running program's file cannot be deleted, so the
; old tolvik.exe is then deleted, retried for about 10 seconds; after that the user is asked to
; close Tolvik (a silent run gives up, and the run fails without having changed anything).
!macro endRunningCopy QUIT_EXE
  !insertmacro step "$(stepClosing)"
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
  SetDetailsPrint none
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\tolvik-quit.exe" "${QUIT}"
  !insertmacro endRunningCopy "$PLUGINSDIR\tolvik-quit.exe"

  !insertmacro step "$(stepCopying)"
  File "/oname=tolvik.exe" "${PROGRAM}"
  File "/oname=tolvik-quit.exe" "${QUIT}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  !insertmacro step "$(stepShortcut)"
  Delete "${OLD_SHORTCUT}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\tolvik.exe" "" "$INSTDIR\tolvik.exe" 0 SW_SHOWNORMAL "" "$(shortcutComment)"

  !insertmacro step "$(stepRegistering)"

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
  !insertmacro step "$(stepDone)"
SectionEnd

; Removes the program, its shortcut, its uninstall entry and its log-in start; the user's data
; (%APPDATA%\VorlenTolvik, %LOCALAPPDATA%\VorlenTolvik, Documents\Tolvik) stays where it is.
Section "Uninstall"
  SetDetailsPrint none
  SetShellVarContext current
  !insertmacro endRunningCopy "$INSTDIR\tolvik-quit.exe"
  !insertmacro step "$(stepRemoving)"
  Delete "$INSTDIR\tolvik-quit.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  Delete "${OLD_SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "Tolvik"
  !insertmacro step "$(stepDone)"
SectionEnd
