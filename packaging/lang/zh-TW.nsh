; Traditional Chinese, in Taiwan's words: for the display languages of Taiwan,
; Hong Kong and Macao and for Chinese marked as traditional, and for every
; other Chinese that no language claims by its whole identifier.
!insertmacro LANGUAGE "TradChinese"
!insertmacro CHOSEN_BY "0x0404 0x0C04 0x1404 0x7C04"
!insertmacro CHOSEN_BY_PRIMARY 0x04

LangString WelcomeTitle ${LANG_TRADCHINESE} "歡迎使用 ${PRODUCT} 安裝程式"
LangString WelcomeText ${LANG_TRADCHINESE} "這個程式會安裝 ${PRODUCT} ${VERSION}（一分鐘倒數計時器），只給您自己的帳戶使用，不需要系統管理員權限。$\r$\n$\r$\n請按「安裝」開始。"
LangString InstallingTitle ${LANG_TRADCHINESE} "正在安裝"
LangString InstallingSubtitle ${LANG_TRADCHINESE} "正在安裝 ${PRODUCT}，請稍候。"
LangString Copying ${LANG_TRADCHINESE} "正在複製 ${PRODUCT}…"
LangString FinishTitle ${LANG_TRADCHINESE} "${PRODUCT} 安裝完成"
LangString FinishText ${LANG_TRADCHINESE} "${PRODUCT} 已安裝到您的電腦，可以從「開始」功能表開啟。$\r$\n$\r$\n請按「完成」關閉安裝程式。"
LangString FinishRun ${LANG_TRADCHINESE} "立即執行 ${PRODUCT}(&R)"
LangString ShortcutDescription ${LANG_TRADCHINESE} "一分鐘倒數計時器"
LangString RunningRetry ${LANG_TRADCHINESE} "${PRODUCT} 正在執行，請先關閉它，再按「重試」。$\r$\n$\r$\n位置：$INSTDIR"
LangString ConfirmTitle ${LANG_TRADCHINESE} "解除安裝 ${PRODUCT}"
LangString ConfirmSubtitle ${LANG_TRADCHINESE} "從您的電腦移除 ${PRODUCT}。"
LangString ConfirmText ${LANG_TRADCHINESE} "將從下列資料夾移除 ${PRODUCT}，同時刪除「開始」功能表中的捷徑，以及它在已安裝程式清單中的項目。請按「解除安裝」繼續。"
LangString ConfirmLocation ${LANG_TRADCHINESE} "解除安裝位置："
LangString Removing ${LANG_TRADCHINESE} "正在移除 ${PRODUCT}…"
LangString UninstallingTitle ${LANG_TRADCHINESE} "正在解除安裝"
LangString UninstallingSubtitle ${LANG_TRADCHINESE} "正在移除 ${PRODUCT}，請稍候。"
LangString UninstalledTitle ${LANG_TRADCHINESE} "解除安裝完成"
LangString UninstalledSubtitle ${LANG_TRADCHINESE} "已從您的電腦移除 ${PRODUCT}。"
LangString MachineInstalled ${LANG_TRADCHINESE} "這台電腦已為所有使用者安裝了 ${PRODUCT}。$\r$\n$\r$\n繼續的話，會再為您自己安裝一份，有自己的捷徑，在已安裝程式清單中也另列一項；移除其中一份，不會影響另一份。不需要的話，請按「取消」。"

; NSIS titles its window 「Zembrik 安裝」; Windows' own setup programs say 安裝程式.
LangString ^SetupCaption ${LANG_TRADCHINESE} "$(^Name) 安裝程式"
