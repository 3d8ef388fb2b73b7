; The installer of Zembrik (NSIS 3.08 or later), made by scripts/release.sh:
;   makensis -INPUTCHARSET UTF8 -DDEFINES=FILE packaging/Zembrik.nsi
; (packaging/make-installer.sh, called by scripts/release.sh)
; FILE (written by packaging/make-installer.sh, UTF-8) defines VERSION (the
; four numbers of the program's version resource), PUBLISHER, EXE (the
; program to install), ICON, WIZARD_BITMAP (164 x 314, the welcome and finish
; pages' side picture), HEADER_BITMAP (150 x 57, the other pages' header
; picture), OUTFILE and FINISH, a command that makensis runs on the
; uninstaller and on the installer, with %1 for the file.
;
; It speaks Traditional Chinese when the user's Windows display language is
; Chinese of Taiwan, Hong Kong or Macao, Simplified Chinese for the mainland
; and Singapore, and English otherwise, without asking. The uninstaller speaks
; the language the installer spoke, which the uninstall entry keeps.
;
; It installs for the current user only, without asking for elevation, into
; %LOCALAPPDATA%\Programs\Zembrik: the program and its uninstaller, a
; shortcut in the user's Start menu, and the entry in Settings > Apps. /S
; installs silently. Installing again, over an older or the same version,
; replaces the program in place. While the installed program runs, its file
; cannot be replaced: the installer says so and offers to retry, and in
; silent mode it ends with exit code 2 before changing anything.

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

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"

!define MUI_CUSTOMFUNCTION_GUIINIT MachineInstallNote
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

; The first is the one for every display language not listed.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "SimpChinese"

; The texts of our own, page by page. The buttons, the progress line and the
; "Completed" line are NSIS's own translations.
LangString WelcomeTitle ${LANG_ENGLISH} "Welcome to ${PRODUCT} Setup"
LangString WelcomeTitle ${LANG_TRADCHINESE} "歡迎使用 ${PRODUCT} 安裝程式"
LangString WelcomeTitle ${LANG_SIMPCHINESE} "欢迎使用 ${PRODUCT} 安装程序"
LangString WelcomeText ${LANG_ENGLISH} "This installs ${PRODUCT} ${VERSION}, a one-minute countdown timer, for you alone. It needs no administrator rights.$\r$\n$\r$\nClick Install to start."
LangString WelcomeText ${LANG_TRADCHINESE} "安裝程式將為您安裝 ${PRODUCT} ${VERSION}（一分鐘倒數計時器），只安裝給您自己使用，不需要系統管理員權限。$\r$\n$\r$\n請按「安裝」開始。"
LangString WelcomeText ${LANG_SIMPCHINESE} "安装程序将为您安装 ${PRODUCT} ${VERSION}（一分钟倒计时器），仅供您本人使用，无需管理员权限。$\r$\n$\r$\n请单击“安装”开始。"
LangString InstallingTitle ${LANG_ENGLISH} "Installing"
LangString InstallingTitle ${LANG_TRADCHINESE} "正在安裝"
LangString InstallingTitle ${LANG_SIMPCHINESE} "正在安装"
LangString InstallingSubtitle ${LANG_ENGLISH} "Please wait while ${PRODUCT} is being installed."
LangString InstallingSubtitle ${LANG_TRADCHINESE} "正在安裝 ${PRODUCT}，請稍候。"
LangString InstallingSubtitle ${LANG_SIMPCHINESE} "正在安装 ${PRODUCT}，请稍候。"
LangString Copying ${LANG_ENGLISH} "Copying ${PRODUCT}…"
LangString Copying ${LANG_TRADCHINESE} "正在複製 ${PRODUCT}…"
LangString Copying ${LANG_SIMPCHINESE} "正在复制 ${PRODUCT}…"
LangString FinishTitle ${LANG_ENGLISH} "${PRODUCT} is installed"
LangString FinishTitle ${LANG_TRADCHINESE} "${PRODUCT} 安裝完成"
LangString FinishTitle ${LANG_SIMPCHINESE} "${PRODUCT} 安装完成"
LangString FinishText ${LANG_ENGLISH} "${PRODUCT} has been installed on your computer. You can start it from the Start menu.$\r$\n$\r$\nClick Finish to close Setup."
LangString FinishText ${LANG_TRADCHINESE} "${PRODUCT} 已安裝到您的電腦，可以從「開始」功能表開啟。$\r$\n$\r$\n請按「完成」關閉安裝程式。"
LangString FinishText ${LANG_SIMPCHINESE} "${PRODUCT} 已安装到您的电脑，可以从“开始”菜单打开。$\r$\n$\r$\n请单击“完成”关闭安装程序。"
LangString FinishRun ${LANG_ENGLISH} "&Run ${PRODUCT} now"
LangString FinishRun ${LANG_TRADCHINESE} "立即執行 ${PRODUCT}(&R)"
LangString FinishRun ${LANG_SIMPCHINESE} "立即运行 ${PRODUCT}(&R)"
LangString ShortcutDescription ${LANG_ENGLISH} "A one-minute countdown timer"
LangString ShortcutDescription ${LANG_TRADCHINESE} "一分鐘倒數計時器"
LangString ShortcutDescription ${LANG_SIMPCHINESE} "一分钟倒计时器"
LangString RunningRetry ${LANG_ENGLISH} "${PRODUCT} is running from $INSTDIR.$\r$\n$\r$\nClose it, then choose Retry."
LangString RunningRetry ${LANG_TRADCHINESE} "${PRODUCT} 仍在執行中（$INSTDIR）。$\r$\n$\r$\n請先關閉 ${PRODUCT}，再按「重試」。"
LangString RunningRetry ${LANG_SIMPCHINESE} "${PRODUCT} 仍在运行（$INSTDIR）。$\r$\n$\r$\n请先关闭 ${PRODUCT}，再单击“重试”。"
LangString ConfirmTitle ${LANG_ENGLISH} "Uninstall ${PRODUCT}"
LangString ConfirmTitle ${LANG_TRADCHINESE} "解除安裝 ${PRODUCT}"
LangString ConfirmTitle ${LANG_SIMPCHINESE} "卸载 ${PRODUCT}"
LangString ConfirmSubtitle ${LANG_ENGLISH} "Remove ${PRODUCT} from your computer."
LangString ConfirmSubtitle ${LANG_TRADCHINESE} "從您的電腦移除 ${PRODUCT}。"
LangString ConfirmSubtitle ${LANG_SIMPCHINESE} "从您的电脑中删除 ${PRODUCT}。"
LangString ConfirmText ${LANG_ENGLISH} "${PRODUCT} will be removed from the folder below, with its Start menu shortcut and its entry in Settings > Apps. Click Uninstall to continue."
LangString ConfirmText ${LANG_TRADCHINESE} "將從下列資料夾移除 ${PRODUCT}，並一併移除「開始」功能表中的捷徑，以及「設定 > 應用程式」中的項目。請按「解除安裝」繼續。"
LangString ConfirmText ${LANG_SIMPCHINESE} "将从下列文件夹中删除 ${PRODUCT}，并一并删除“开始”菜单中的快捷方式，以及“设置 > 应用”中的条目。请单击“卸载”继续。"
LangString ConfirmLocation ${LANG_ENGLISH} "Uninstalling from:"
LangString ConfirmLocation ${LANG_TRADCHINESE} "解除安裝的位置："
LangString ConfirmLocation ${LANG_SIMPCHINESE} "卸载位置："
LangString Removing ${LANG_ENGLISH} "Removing ${PRODUCT}…"
LangString Removing ${LANG_TRADCHINESE} "正在移除 ${PRODUCT}…"
LangString Removing ${LANG_SIMPCHINESE} "正在删除 ${PRODUCT}…"
LangString UninstallingTitle ${LANG_ENGLISH} "Uninstalling"
LangString UninstallingTitle ${LANG_TRADCHINESE} "正在解除安裝"
LangString UninstallingTitle ${LANG_SIMPCHINESE} "正在卸载"
LangString UninstallingSubtitle ${LANG_ENGLISH} "Please wait while ${PRODUCT} is being removed."
LangString UninstallingSubtitle ${LANG_TRADCHINESE} "正在移除 ${PRODUCT}，請稍候。"
LangString UninstallingSubtitle ${LANG_SIMPCHINESE} "正在删除 ${PRODUCT}，请稍候。"
LangString UninstalledTitle ${LANG_ENGLISH} "Uninstalled"
LangString UninstalledTitle ${LANG_TRADCHINESE} "解除安裝完成"
LangString UninstalledTitle ${LANG_SIMPCHINESE} "卸载完成"
LangString UninstalledSubtitle ${LANG_ENGLISH} "${PRODUCT} has been removed from your computer."
LangString UninstalledSubtitle ${LANG_TRADCHINESE} "已從您的電腦移除 ${PRODUCT}。"
LangString UninstalledSubtitle ${LANG_SIMPCHINESE} "已从您的电脑中删除 ${PRODUCT}。"
LangString MachineInstalled ${LANG_ENGLISH} "${PRODUCT} is already installed for all users of this computer. This installs another copy for you alone, with its own shortcut and its own entry in Settings > Apps; removing one leaves the other."
LangString MachineInstalled ${LANG_TRADCHINESE} "這台電腦已為所有使用者安裝了 ${PRODUCT}。本安裝程式會另外為您個人安裝一份，有自己的捷徑以及「設定 > 應用程式」中的項目；移除其中一份不會影響另一份。"
LangString MachineInstalled ${LANG_SIMPCHINESE} "这台电脑已为所有用户安装了 ${PRODUCT}。本安装程序将另外为您个人安装一份，有自己的快捷方式以及“设置 > 应用”中的条目；删除其中一份不会影响另一份。"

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
; programs for non-Unicode text): Chinese of Taiwan, Hong Kong and Macao, and
; Chinese marked as traditional, read Traditional Chinese; of the mainland and
; Singapore, and Chinese marked as simplified, Simplified Chinese; every other
; language English.
Function ChooseLanguage
  System::Call "kernel32::GetUserDefaultUILanguage() i .r0"
  IntOp $1 $0 & 0x3FF
  ${If} $1 <> 0x04
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${ElseIf} $0 = 0x0804
  ${OrIf} $0 = 0x1004
  ${OrIf} $0 = 0x0004
    StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  ${Else}
    StrCpy $LANGUAGE ${LANG_TRADCHINESE}
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  Call ChooseLanguage
  Call WaitUntilClosed
FunctionEnd

; Where the per-machine package has installed Zembrik for all users (it keeps
; which shortcut it made under HKLM\Software\Zembrik), the user is told that
; this is a second install, their own; they may go on. Shown once the wizard's
; language is in force, so not in .onInit; never when silent.
Function MachineInstallNote
  ReadRegStr $0 HKLM "Software\${PRODUCT}" "StartMenuShortcut"
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONINFORMATION "$(MachineInstalled)"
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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; For the uninstaller: the language this install spoke.
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "InstallerLanguage" $LANGUAGE
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  ; So that the status line says "Completed" at the end.
  SetDetailsPrint both
SectionEnd

Function un.onInit
  SetShellVarContext current
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "InstallerLanguage"
  ${If} $0 = ${LANG_TRADCHINESE}
  ${OrIf} $0 = ${LANG_SIMPCHINESE}
  ${OrIf} $0 = ${LANG_ENGLISH}
    StrCpy $LANGUAGE $0
  ${EndIf}
  Call un.WaitUntilClosed
FunctionEnd

; What the installer added, and nothing else. The folder goes only when empty,
; and so do the folder and the registry key above it, which the installer made
; when they were missing.
Section "Uninstall"
  SetDetailsPrint textonly
  DetailPrint "$(Removing)"
  SetDetailsPrint none
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  SetDetailsPrint both
SectionEnd
