; The Windows installer of Noctavo, built with makensis by the build (packaging/windows/
; CMakeLists.txt), which defines:
;   VERSION          the program's version, e.g. 1.6.0
;   PROGRAM          the noctavo.exe to install
;   ICON             icon.ico, the bundle icon made from the program's icon group
;   LICENSE_FILE     the LICENSE shown on the licence page
;   TEXTS            the language strings NO_RUNTIME_TEXT, the program's own sentence for a
;                    machine without the WebView2 runtime in each of its languages
;   OUTFILE          the installer to write
; and includes failure_texts.nsh beside it, the installer's own sentences for a failure.
;
; It installs for the current user only, without administrator rights: the program into
; the user's programs folder, a Start Menu shortcut, and an entry in the list of installed
; programs whose uninstaller removes all of that and the autostart entry the program made,
; but keeps the user's settings and statistics.
;
; Modes: interactive; silent (/S: nothing shown, nothing asked); passive (/P: progress
; only, nothing asked, and Noctavo started again at the end), which the program's update
; uses. An install over a running Noctavo ends it first.
;
; A program file that another program holds open (a virus scanner, the search indexer)
; fails the install or the uninstall as a whole: it ends with exit code 2 and says why on
; its page, and the installed program, its entry in the list and everything else stay as
; they were; a passive install then starts nothing.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Noctavo"
!define PUBLISHER "Quoxa Labs"
!define IDENTIFIER "com.quoxalabs.noctavo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Where the program keeps its autostart entry, under the product's name (the program's
; own run_key_autostart.h names the same keys).
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define STARTUP_APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; The Evergreen WebView2 runtime's client id, under which its installer registers it.
!define RUNTIME_CLIENT "Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; The program's hidden top-level window that hears of the session's end; the installer
; ends the program the way Windows' Restart Manager does, through that message.
!define SESSION_END_CLASS "NoctavoSessionEnd"
!define ENDSESSION_CLOSEAPP 0x00000001

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) ${PUBLISHER}. All rights reserved."

Var Passive
Var FinishText

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE PrepareFinish
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FitFinishText
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN "$INSTDIR\noctavo.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The program's languages, English first: the installer takes the one of the user's
; display language, and English for any other.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "SpanishInternational"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Portuguese"
!insertmacro MUI_LANGUAGE "PortugueseBR"
!include /CHARSET=UTF8 "${TEXTS}"
!include /CHARSET=UTF8 "${__FILEDIR__}\failure_texts.nsh"

; Ends the install or the uninstall as failed with exit code 2, after saying `text` whole
; wherever a page shows (a passive install's included; its page then stays open, saying
; that it was aborted). Inline: Abort ends the section it runs in.
!macro FAIL text
  MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
  DetailPrint "${text}"
  Abort "${text}"
!macroend

; Ends a running Noctavo of this user, as Windows does before it replaces a program's
; files: the session-end messages with "close the application", which run the program's
; quit steps (its statistics are saved) and end it. One that has not ended after ten
; seconds is ended by force.
!macro END_RUNNING_NOCTAVO prefix
Function ${prefix}EndRunningNoctavo
  Push $0
  Push $1
  Push $2
  Push $3
  FindWindow $0 "${SESSION_END_CLASS}" ""
  ${If} $0 <> 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r1) i'
    ; SYNCHRONIZE | PROCESS_TERMINATE
    System::Call 'kernel32::OpenProcess(i 0x00100001, i 0, i r1) p .r2'
    SendMessage $0 ${WM_QUERYENDSESSION} 0 ${ENDSESSION_CLOSEAPP} /TIMEOUT=5000
    SendMessage $0 ${WM_ENDSESSION} 1 ${ENDSESSION_CLOSEAPP} /TIMEOUT=10000
    ${If} $2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 10000) i .r3'
      ${If} $3 <> 0
        System::Call 'kernel32::TerminateProcess(p r2, i 1) i'
        System::Call 'kernel32::WaitForSingleObject(p r2, i 5000) i'
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r2) i'
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro END_RUNNING_NOCTAVO ""
!insertmacro END_RUNNING_NOCTAVO "un."

; A program that is ending, or one that an update has just left, can hold its file for a
; moment after its windows are gone: waits, up to twenty seconds, until the file can be
; written. Pushes 1 once it can (or is not there), 0 when it still cannot.
!macro WAIT_UNTIL_PROGRAM_REPLACEABLE prefix
Function ${prefix}WaitUntilProgramReplaceable
  Push $0
  Push $1
  StrCpy $1 0
  ${DoWhile} ${FileExists} "$INSTDIR\noctavo.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\noctavo.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 >= 200
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
  ${If} $1 >= 200
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro WAIT_UNTIL_PROGRAM_REPLACEABLE ""
!insertmacro WAIT_UNTIL_PROGRAM_REPLACEABLE "un."

Function .onInit
  StrCpy $Passive 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/P" $1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    ; The progress page closes by itself.
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; The last page says whether the window can be shown: without the WebView2 runtime it
; says, in the program's words, that the window needs it.
Function PrepareFinish
  ${If} $Passive == 1
    Abort
  ${EndIf}
  StrCpy $FinishText "$(MUI_TEXT_FINISH_INFO_TEXT)"
  Call HasWebViewRuntime
  Pop $0
  ${If} $0 == 0
    StrCpy $FinishText "$FinishText$\r$\n$\r$\n$(NO_RUNTIME_TEXT)"
  ${EndIf}
FunctionEnd

; The text is as long as the language makes it, longer than the page gives it in some: it
; gets the height it needs, and the check box below it moves down with it.
Function FitFinishText
  ; Where the text sits on its page, and the height its words need at that width.
  System::Call '*(i 0, i 0, i 0, i 0) p .r0'
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Text, p r0)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r0, i 2)'
  System::Call '*$0(i .r1, i .r2, i .r3, i .r4)'
  IntOp $5 $3 - $1
  System::Call '*$0(i 0, i 0, i r5, i 0)'
  System::Call 'user32::GetDC(p $mui.FinishPage.Text) p .r6'
  SendMessage $mui.FinishPage.Text ${WM_GETFONT} 0 0 $7
  System::Call 'gdi32::SelectObject(p r6, p r7) p .r7'
  StrCpy $R0 $FinishText
  ; DT_CALCRECT | DT_WORDBREAK, as the static control breaks its lines
  System::Call 'user32::DrawTextW(p r6, w R0, i -1, p r0, i 0x410) i'
  System::Call 'gdi32::SelectObject(p r6, p r7)'
  System::Call 'user32::ReleaseDC(p $mui.FinishPage.Text, p r6)'
  System::Call '*$0(i, i, i, i .r8)'
  IntOp $9 $4 - $2
  ${If} $8 > $9
    ; The check box keeps its distance from the text's foot.
    System::Call 'user32::GetWindowRect(p $mui.FinishPage.Run, p r0)'
    System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r0, i 2)'
    System::Call '*$0(i .R1, i .R2)'
    IntOp $R3 $R2 - $4
    IntOp $R2 $2 + $8
    IntOp $R2 $R2 + $R3
    ; SWP_NOZORDER | SWP_NOMOVE, then SWP_NOZORDER | SWP_NOSIZE
    System::Call 'user32::SetWindowPos(p $mui.FinishPage.Text, p 0, i 0, i 0, i r5, i r8, i 6) i'
    System::Call 'user32::SetWindowPos(p $mui.FinishPage.Run, p 0, i R1, i R2, i 0, i 0, i 5) i'
  ${EndIf}
  System::Free $0
FunctionEnd

; Pushes 1 when the runtime is registered for the machine or for this user, else 0; the
; program looks in the same places.
Function HasWebViewRuntime
  Push $0
  SetRegView 32
  ReadRegStr $0 HKLM "${RUNTIME_CLIENT}" "pv"
  SetRegView lastused
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "${RUNTIME_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Exch $0
FunctionEnd


!macro ADD_FILE_SIZE file
  ClearErrors
  FileOpen $0 "${file}" r
  ${IfNot} ${Errors}
    FileSeek $0 0 END $1
    FileClose $0
    IntOp $2 $2 + $1
  ${EndIf}
!macroend

; The size of what the install put in place, in KiB rounded up, for the list's entry.
Function InstalledSize
  Push $0
  Push $1
  Push $2
  StrCpy $2 0
  !insertmacro ADD_FILE_SIZE "$INSTDIR\noctavo.exe"
  !insertmacro ADD_FILE_SIZE "$INSTDIR\uninstall.exe"
  IntOp $2 $2 + 1023
  IntOp $2 $2 / 1024
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Section "Noctavo"
  Call EndRunningNoctavo
  Call WaitUntilProgramReplaceable
  Pop $0
  ${If} $0 == 0
    !insertmacro FAIL "$(PROGRAM_NOT_REPLACED_TEXT)"
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; A file that cannot be written fails the install, without a question. The uninstaller
  ; goes first: a failure after it leaves one that removes the same as the one it replaced,
  ; with the old program and its entry.
  SetOverwrite try
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    !insertmacro FAIL "$(PROGRAM_NOT_REPLACED_TEXT)"
  ${EndIf}
  File "/oname=noctavo.exe" "${PROGRAM}"
  ${If} ${Errors}
    !insertmacro FAIL "$(PROGRAM_NOT_REPLACED_TEXT)"
  ${EndIf}

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\noctavo.exe" "" "$INSTDIR\noctavo.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\noctavo.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  Call InstalledSize
  Pop $0
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; After a passive install (an update) Noctavo runs again.
Function .onInstSuccess
  ${If} $Passive == 1
    Exec '"$INSTDIR\noctavo.exe"'
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.EndRunningNoctavo
  Call un.WaitUntilProgramReplaceable
  Pop $0
  ${If} $0 == 0
    !insertmacro FAIL "$(PROGRAM_NOT_REMOVED_TEXT)"
  ${EndIf}
  ; The program goes first: one that cannot be removed keeps everything else, the entry
  ; with its uninstaller above all, so that the user can try again.
  ClearErrors
  Delete "$INSTDIR\noctavo.exe"
  ${If} ${Errors}
    !insertmacro FAIL "$(PROGRAM_NOT_REMOVED_TEXT)"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The autostart entry, when it is the one this program made for itself.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\noctavo.exe" --hidden'
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKCU "${STARTUP_APPROVED_KEY}" "${PRODUCT}"
  ${EndIf}

  ; The web view's cache goes; settings.json and stats.json in the roaming folder stay.
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}\EBWebView"
  RMDir "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd
