; Traditional Chinese, in Taiwan's words: for the display languages of Taiwan,
; Hong Kong and Macao and for Chinese marked as traditional, and for every
; other Chinese that no language claims by its whole identifier.
!insertmacro LANGUAGE "TradChinese"
!insertmacro CHOSEN_BY "0x0404 0x0C04 0x1404 0x7C04"
!insertmacro CHOSEN_BY_PRIMARY 0x04

LangString WelcomeTitle ${LANG_TRADCHINESE} "歡迎使用 ${PRODUCT} 安裝程式"
LangString WelcomeText ${LANG_TRADCHINESE} "安裝程式將為您安裝 ${PRODUCT} ${VERSION}（一分鐘倒數計時器），只安裝給您自己使用，不需要系統管理員權限。$\r$\n$\r$\n請按「安裝」開始。"
LangString InstallingTitle ${LANG_TRADCHINESE} "正在安裝"
LangString InstallingSubtitle ${LANG_TRADCHINESE} "正在安裝 ${PRODUCT}，請稍候。"
LangString Copying ${LANG_TRADCHINESE} "正在複製 ${PRODUCT}…"
LangString FinishTitle ${LANG_TRADCHINESE} "${PRODUCT} 安裝完成"
LangString FinishText ${LANG_TRADCHINESE} "${PRODUCT} 已安裝到您的電腦，可以從「開始」功能表開啟。$\r$\n$\r$\n請按「完成」關閉安裝程式。"
LangString FinishRun ${LANG_TRADCHINESE} "立即執行 ${PRODUCT}(&R)"
LangString ShortcutDescription ${LANG_TRADCHINESE} "一分鐘倒數計時器"
LangString RunningRetry ${LANG_TRADCHINESE} "${PRODUCT} 仍在執行中（$INSTDIR）。$\r$\n$\r$\n請先關閉 ${PRODUCT}，再按「重試」。"
LangString ConfirmTitle ${LANG_TRADCHINESE} "解除安裝 ${PRODUCT}"
LangString ConfirmSubtitle ${LANG_TRADCHINESE} "從您的電腦移除 ${PRODUCT}。"
LangString ConfirmText ${LANG_TRADCHINESE} "將從下列資料夾移除 ${PRODUCT}，並一併移除「開始」功能表中的捷徑，以及「設定 > 應用程式」中的項目。請按「解除安裝」繼續。"
LangString ConfirmLocation ${LANG_TRADCHINESE} "解除安裝位置："
LangString Removing ${LANG_TRADCHINESE} "正在移除 ${PRODUCT}…"
LangString UninstallingTitle ${LANG_TRADCHINESE} "正在解除安裝"
LangString UninstallingSubtitle ${LANG_TRADCHINESE} "正在移除 ${PRODUCT}，請稍候。"
LangString UninstalledTitle ${LANG_TRADCHINESE} "解除安裝完成"
LangString UninstalledSubtitle ${LANG_TRADCHINESE} "已從您的電腦移除 ${PRODUCT}。"
LangString MachineInstalled ${LANG_TRADCHINESE} "這台電腦已為所有使用者安裝了 ${PRODUCT}。本安裝程式會另外為您個人安裝一份，有自己的捷徑以及「設定 > 應用程式」中的項目；移除其中一份不會影響另一份。"
