; The installer of Zembrik (NSIS 3.08 or later), made by scripts/release.sh:
;   makensis -INPUTCHARSET UTF8 -DDEFINES=FILE packaging/Zembrik.nsi
; (packaging/make-installer.sh, called by scripts/release.sh)
; FILE (written by packaging/make-installer.sh, UTF-8) defines VERSION (the
; four numbers of the program's version resource), PUBLISHER, EXE (the
; program to install), ICON, WIZARD_BITMAP (164 x 314, the welcome and finish
; pages' side picture), HEADER_BITMAP (150 x 57, the other pages' header
; picture), OUTFILE, FINISH, a command that makensis runs on the
; uninstaller and on the installer, with %1 for the file, and LANGUAGES, the
; names of the files of lang/ to include.
;
; It speaks the language of the user's Windows display, of those it has (one
; file each in packaging/lang/, which FILE's LANGUAGES names), English for any
; other, without asking. The uninstaller speaks the language the
; installer spoke, which the uninstall entry keeps.
;
; It installs for the current user only, without asking for elevation, into
; %LOCALAPPDATA%\Programs\Zembrik: the program and its uninstaller, a
; shortcut in the user's Start menu, and the entry in the list of installed
; programs (Programs and Features on Windows 7, Settings > Apps on 10 and 11).
; /S installs silently. Installing again, over any version (older, the same or
; newer: no versions are compared), replaces the program in place. While the
; installed program runs, its file cannot be replaced: the installer says so
; and offers to retry, and in silent mode it ends with exit code 2 before
; changing anything.

!include "${DEFINES}"

Unicode true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; No file times in the installer: two releases of one commit are the same bytes.
SetDateSave off
SetOverwrite on
ManifestSupportedOS all
ShowInstDetails nevershow
ShowUninstDetails nevershow

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Zembrik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© ${PUBLISHER}"

; The uninstaller is finished (its time stamp pinned, and signed when a
; certificate is given) before it is packed, the installer once it is made.
!uninstfinalize `${FINISH}` = 0
!finalize `${FINISH}` = 0

!define MUI_CUSTOMFUNCTION_GUIINIT GuiInit
!define MUI_CUSTOMFUNCTION_UNGUIINIT un.GuiInit
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"

!define MUI_WELCOMEPAGE_TITLE "$(WelcomeTitle)"
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "$(InstallingTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(InstallingSubtitle)"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(FinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(FinishRun)"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "$(ConfirmTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(ConfirmSubtitle)"
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(ConfirmText)"
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "$(ConfirmLocation)"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "$(UninstallingTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(UninstallingSubtitle)"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(UninstalledTitle)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$(UninstalledSubtitle)"
!insertmacro MUI_UNPAGE_INSTFILES

; The installer's languages, a file each in lang/, included in the order of
; LANGUAGES (make-installer.sh: English, then the others by name): the first
; is the one for every display language that no other claims. A file
; declares its language with LANGUAGE (the name of NSIS's own table for it),
; the display languages that choose it with CHOSEN_BY (whole language
; identifiers) and CHOSEN_BY_PRIMARY (primary languages, for every region of
; theirs that no language claims by its whole identifier), then its own texts
; (a LangString for each of the $(...) names that the pages and functions
; here use) and any mends of NSIS's own strings for it (LangString ^NAME).
; The buttons, the progress line and the "Completed" line are NSIS's own
; translations.
!define LANGUAGE_KNOWN ""
!define LANGUAGE_BY_ID ""
!define LANGUAGE_BY_PRIMARY ""
!macro LANGUAGE NAME
  !insertmacro MUI_LANGUAGE "${NAME}"
  !ifndef LANGUAGE_DEFAULT
    !define LANGUAGE_DEFAULT ${LANG_${NAME}}
  !endif
  !define /redef LANGUAGE_CURRENT ${LANG_${NAME}}
  !define /redef LANGUAGE_KNOWN "${LANGUAGE_KNOWN}${LANG_${NAME}}:${LANG_${NAME}} "
!macroend
!macro CHOSEN_BY IDS
  !insertmacro LANGUAGE_RULES_ADD LANGUAGE_BY_ID "${IDS} "
!macroend
!macro CHOSEN_BY_PRIMARY IDS
  !insertmacro LANGUAGE_RULES_ADD LANGUAGE_BY_PRIMARY "${IDS} "
!macroend
; Adds "ID:LANGUAGE " to the list LIST for each of the IDS (each followed by
; a space).
!macro LANGUAGE_RULES_ADD LIST IDS
  !searchparse /noerrors "${IDS}" "" LANGUAGE_HEAD " " LANGUAGE_TAIL
  !ifdef LANGUAGE_HEAD
    !define /redef ${LIST} "${${LIST}}${LANGUAGE_HEAD}:${LANGUAGE_CURRENT} "
    !undef LANGUAGE_HEAD
    !ifdef LANGUAGE_TAIL
      !define /redef LANGUAGE_REST "${LANGUAGE_TAIL}"
      !undef LANGUAGE_TAIL
      !insertmacro LANGUAGE_RULES_ADD ${LIST} "${LANGUAGE_REST}"
    !endif
  !endif
!macroend
; Code: $LANGUAGE becomes the language of each "ID:LANGUAGE " of RULES whose
; ID is VALUE, the last such one winning.
!macro LANGUAGE_RULES_APPLY VALUE RULES
  !searchparse /noerrors "${RULES}" "" LANGUAGE_HEAD " " LANGUAGE_TAIL
  !ifdef LANGUAGE_HEAD
    !searchparse "${LANGUAGE_HEAD}" "" LANGUAGE_RULE_ID ":" LANGUAGE_RULE_LANG
    !undef LANGUAGE_HEAD
    ${If} ${VALUE} = ${LANGUAGE_RULE_ID}
      StrCpy $LANGUAGE ${LANGUAGE_RULE_LANG}
    ${EndIf}
    !undef LANGUAGE_RULE_ID
    !undef LANGUAGE_RULE_LANG
    !ifdef LANGUAGE_TAIL
      !define /redef LANGUAGE_REST "${LANGUAGE_TAIL}"
      !undef LANGUAGE_TAIL
      !insertmacro LANGUAGE_RULES_APPLY ${VALUE} "${LANGUAGE_REST}"
    !endif
  !endif
!macroend

; Includes lang\NAME.nsh for each of the NAMES (each followed by a space).
!macro INCLUDE_LANGUAGES NAMES
  !searchparse /noerrors "${NAMES}" "" LANGUAGE_FILE " " LANGUAGE_FILES
  !ifdef LANGUAGE_FILE
    !include "${__FILEDIR__}\lang\${LANGUAGE_FILE}.nsh"
    !undef LANGUAGE_FILE
    !ifdef LANGUAGE_FILES
      !define /redef LANGUAGE_FILES_REST "${LANGUAGE_FILES}"
      !undef LANGUAGE_FILES
      !insertmacro INCLUDE_LANGUAGES "${LANGUAGE_FILES_REST}"
    !endif
  !endif
!macroend
!insertmacro INCLUDE_LANGUAGES "${LANGUAGES} "

; Windows refuses to open an exe for writing while a process runs it: that is
; how a copy of the program running from the install folder shows. Asked
; before anything is written, so that a refusal changes nothing.
!macro DEFINE_WAIT_UNTIL_CLOSED un
  Function ${un}WaitUntilClosed
    retry:
    ${IfNot} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
      Return
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\${PRODUCT}.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "$(RunningRetry)" \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_UNTIL_CLOSED ""
!insertmacro DEFINE_WAIT_UNTIL_CLOSED "un."

; The language of the user's Windows display (not of its formats or of the
; programs for non-Unicode text), by the display languages that the language
; files claim: first by its primary language, then by its whole identifier;
; the first language for any other.
!macro DEFINE_CHOOSE_LANGUAGE un
  Function ${un}ChooseLanguage
    System::Call "kernel32::GetUserDefaultUILanguage() i .r0"
    IntOp $1 $0 & 0x3FF
    StrCpy $LANGUAGE ${LANGUAGE_DEFAULT}
    !insertmacro LANGUAGE_RULES_APPLY $1 "${LANGUAGE_BY_PRIMARY}"
    !insertmacro LANGUAGE_RULES_APPLY $0 "${LANGUAGE_BY_ID}"
  FunctionEnd
!macroend
!insertmacro DEFINE_CHOOSE_LANGUAGE ""
!insertmacro DEFINE_CHOOSE_LANGUAGE "un."

; NSIS takes up the language chosen in .onInit only once .onInit has returned:
; a box shown there would speak NSIS's own guess. So the running program is
; looked for once the wizard's window is made (GuiInit), or, when silent,
; where no box shows, in .onInit.
Function .onInit
  SetShellVarContext current
  Call ChooseLanguage
  ${If} ${Silent}
    Call WaitUntilClosed
  ${EndIf}
FunctionEnd

Function GuiInit
  Call WaitUntilClosed
  Call MachineInstallNote
FunctionEnd

; Where the per-machine package has installed Zembrik for all users (it keeps
; which shortcut it made under HKLM\Software\Zembrik), the user is told that
; this is a second install, their own: OK goes on, Cancel ends the installer
; (exit code 1, as a cancelled wizard's) before anything is written. Shown
; once the wizard's language is in force (from GuiInit), so not in .onInit;
; never when silent.
Function MachineInstallNote
  ReadRegStr $0 HKLM "Software\${PRODUCT}" "StartMenuShortcut"
  ${If} $0 != ""
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(MachineInstalled)" /SD IDOK IDOK done
    SetErrorLevel 1
    Quit
    done:
  ${EndIf}
FunctionEnd

; The status line says what happens in our words, not file by file.
Section
  SetDetailsPrint textonly
  DetailPrint "$(Copying)"
  SetDetailsPrint none
  SetOutPath "$INSTDIR"
  File "/oname=${PRODUCT}.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; One shortcut, replaced on every install, described in the installer's
  ; language.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0 \
    SW_SHOWNORMAL "" "$(ShortcutDescription)"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; Both run the uninstaller in place (_?=, the last switch, unquoted), so
  ; that the caller waits for the removal itself and reads its exit code: 0
  ; removed, 1 cancelled by the user, 2 Zembrik is running and nothing was
  ; removed. Started without it, an NSIS uninstaller runs on in a copy of
  ; itself and ends at once with 0.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; For the uninstaller: the language this install spoke.
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "InstallerLanguage" $LANGUAGE
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  ; So that the status line says "Completed" at the end.
  SetDetailsPrint both
SectionEnd

; The uninstaller speaks the language the install spoke, kept in the entry;
; without one of its languages there, it chooses as the installer does.
Function un.onInit
  SetShellVarContext current
  Call un.ChooseLanguage
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "InstallerLanguage"
  !insertmacro LANGUAGE_RULES_APPLY $0 "${LANGUAGE_KNOWN}"
  ${If} ${Silent}
    Call un.WaitUntilClosed
  ${EndIf}
FunctionEnd

Function un.GuiInit
  Call un.WaitUntilClosed
FunctionEnd

; What the installer added, and nothing else. The folder goes only when empty,
; and so do the folder and the registry key above it, which the installer made
; when they were missing.
;
; Run in place (the entry's commands give _?=), the uninstaller runs from its
; own file, which Windows does not let a program delete while it runs but
; does let it move on the same volume: it moves into the temporary folder, so
; that the install folder goes before the caller's wait ends, and is marked
; for deletion at the next restart (which Windows grants to administrators
; only; otherwise it stays in %TEMP% for Windows' disk clean-up, as NSIS's own
; copy of an uninstaller does). Where it cannot move (%TEMP% on another
; volume; and under Wine, which refuses to move a running program's file), it
; and the folder go at the next restart. Run from NSIS's own copy (started
; without _?=), it deletes the file it was copied from.
Section "Uninstall"
  SetDetailsPrint textonly
  DetailPrint "$(Removing)"
  SetDetailsPrint none
  Delete "$INSTDIR\${PRODUCT}.exe"
  ${If} "$EXEDIR" == "$INSTDIR"
  ${OrIf} "$EXEDIR\" == "$INSTDIR"
    GetTempFileName $0
    Delete $0
    ClearErrors
    Rename "$EXEPATH" $0
    ${If} ${Errors}
      Delete /REBOOTOK "$EXEPATH"
      RMDir /REBOOTOK "$INSTDIR"
      RMDir /REBOOTOK "$LOCALAPPDATA\Programs"
    ${Else}
      Delete /REBOOTOK $0
    ${EndIf}
  ${Else}
    Delete "$INSTDIR\${UNINSTALLER}"
  ${EndIf}
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  SetDetailsPrint both
SectionEnd
