; Simplified Chinese: for the display languages of the mainland and Singapore
; and for Chinese marked as simplified. It says 你 and 点击, as NSIS's own
; strings in the same wizard and Windows do.
!insertmacro LANGUAGE "SimpChinese"
!insertmacro CHOSEN_BY "0x0804 0x1004 0x0004"

LangString WelcomeTitle ${LANG_SIMPCHINESE} "欢迎使用 ${PRODUCT} 安装程序"
LangString WelcomeText ${LANG_SIMPCHINESE} "这个程序会安装 ${PRODUCT} ${VERSION}（一分钟倒计时器），仅供你自己的帐户使用，无需管理员权限。$\r$\n$\r$\n请点击“安装”开始。"
LangString InstallingTitle ${LANG_SIMPCHINESE} "正在安装"
LangString InstallingSubtitle ${LANG_SIMPCHINESE} "正在安装 ${PRODUCT}，请稍候。"
LangString Copying ${LANG_SIMPCHINESE} "正在复制 ${PRODUCT}…"
LangString FinishTitle ${LANG_SIMPCHINESE} "${PRODUCT} 安装完成"
LangString FinishText ${LANG_SIMPCHINESE} "${PRODUCT} 已安装到你的电脑，可以从“开始”菜单打开。$\r$\n$\r$\n请点击“完成”关闭安装程序。"
LangString FinishRun ${LANG_SIMPCHINESE} "立即运行 ${PRODUCT}(&R)"
LangString ShortcutDescription ${LANG_SIMPCHINESE} "一分钟倒计时器"
LangString RunningRetry ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行，请先关闭它，再点击“重试”。$\r$\n$\r$\n位置：$INSTDIR"
LangString ConfirmTitle ${LANG_SIMPCHINESE} "卸载 ${PRODUCT}"
LangString ConfirmSubtitle ${LANG_SIMPCHINESE} "从你的电脑中删除 ${PRODUCT}。"
LangString ConfirmText ${LANG_SIMPCHINESE} "将从下列文件夹中删除 ${PRODUCT}，同时删除“开始”菜单中的快捷方式，以及它在已安装程序列表中的条目。请点击“卸载”继续。"
LangString ConfirmLocation ${LANG_SIMPCHINESE} "卸载位置："
LangString Removing ${LANG_SIMPCHINESE} "正在删除 ${PRODUCT}…"
LangString UninstallingTitle ${LANG_SIMPCHINESE} "正在卸载"
LangString UninstallingSubtitle ${LANG_SIMPCHINESE} "正在删除 ${PRODUCT}，请稍候。"
LangString UninstalledTitle ${LANG_SIMPCHINESE} "卸载完成"
LangString UninstalledSubtitle ${LANG_SIMPCHINESE} "已从你的电脑中删除 ${PRODUCT}。"
LangString MachineInstalled ${LANG_SIMPCHINESE} "这台电脑已为所有用户安装了 ${PRODUCT}。$\r$\n$\r$\n如果继续，将另外为你安装一份，它有自己的快捷方式，在已安装程序列表中也单独列出；卸载其中一份不会影响另一份。如果不需要，请点击“取消”。"

; NSIS titles its window “Zembrik 安装”; Windows' own setup programs say 安装程序.
LangString ^SetupCaption ${LANG_SIMPCHINESE} "$(^Name) 安装程序"
