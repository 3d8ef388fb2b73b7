#!/usr/bin/python3
"""The home page of a release, for the teachers who download it: static pages
in Traditional Chinese (index.html, the default) and English (en/index.html),
made from a finished release directory.

    site.py build RELEASE OUT [--images DIR] [--facts SITE]
                                               writes the pages into OUT, with
                                               the maker, date and contact of
                                               SITE's pages (default: OUT's own)
    site.py check RELEASE SITE                 fails naming each slip

The downloads (the installer, the portable zip, and the MSI where the release
has one) are copied beside the pages with the release's SHA256SUMS, and each
is shown with its size and the SHA-256 that SHA256SUMS gives for it, so the
folder is the whole site: publishing it is copying it. The pages need no
script and load nothing from elsewhere; every address in them is relative,
so they work opened from the disk and served from any folder.

From Python: build_site(release_dir, out_dir, facts, images_dir=None) (facts:
FACTS, below) and
check_site(release_dir, site_dir), which returns the list of what is wrong.
"""

import hashlib
import html
import os
import re
import shutil
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
IMAGES = os.path.join(ROOT, "docs", "images")
# The program's own icon, which the pages name as theirs (without one, a
# browser asks the server's root for /favicon.ico, outside the site).
ICON = os.path.join(ROOT, "src", "res", "Zembrik.ico")

# The pictures each page shows, by file name under docs/images.
PICTURES = ["window.png", "window-count.png", "installer-zh-TW.png", "installer-en.png"]

# The kinds of download, in the order the pages give them.
KINDS = [
    ("setup", re.compile(r"^Zembrik-([0-9.]+)-setup\.exe$")),
    ("zip", re.compile(r"^Zembrik-([0-9.]+)-portable\.zip$")),
    ("msi", re.compile(r"^Zembrik-([0-9.]+)(?:-[A-Za-z0-9]+)*\.msi$")),
]


def read_sums(release_dir):
    """SHA256SUMS as {name: digest}."""
    sums = {}
    with open(os.path.join(release_dir, "SHA256SUMS"), encoding="utf-8") as f:
        for line in f:
            digest, sep, name = line.rstrip("\n").partition("  ")
            if sep and re.fullmatch(r"[0-9a-f]{64}", digest):
                sums[name.lstrip("*")] = digest
    return sums


def downloads(release_dir):
    """The files offered for download: [(kind, name, version, size, digest)]."""
    sums = read_sums(release_dir)
    found = []
    for kind, pattern in KINDS:
        for name in sorted(sums):
            m = pattern.match(name)
            if m and "/" not in name:
                size = os.path.getsize(os.path.join(release_dir, name))
                found.append((kind, name, m.group(1), size, sums[name]))
    return found


def short_size(size):
    kb = size / 1024
    return f"{kb:,.0f} KB" if kb < 1024 else f"{kb / 1024:,.1f} MB"


def size_text(size, lang):
    if lang == "en":
        return f"{short_size(size)} ({size:,} bytes)"
    return f"{short_size(size)}（{size:,} 位元組）"


TEXT = {
    "zh-Hant-TW": {
        "title": "Zembrik：一分鐘倒數計時器",
        "tagline": "給教室用的 Windows 一分鐘倒數計時器",
        "other": ("English", "en", "en/index.html"),
        "get": "下載安裝程式",
        "get_detail": "{name}，{size}，Windows 7 SP1 以上",
        "get_about": "版本 {version}，{released} 發行，{publisher}製作。免安裝版和每個檔案的 SHA-256，在下方的{link}。",
        "get_link": "「下載」",
        "hero_picture": ("window.png", "Zembrik 的視窗：上方是綠色標題區，白底中央是藍色大字 1:00，"
                         "下方有 Reset、Start、Close 三個按鈕"),
        "what_h": "這是什麼",
        "what": [
            "Zembrik 是一個簡單的一分鐘倒數計時器。視窗中央以大字顯示 1:00；按下「Start」就開始倒數，"
            "到 0:00 時會響一聲系統提示音。按「Reset」停止倒數並回到 1:00，按「Close」關閉程式。"
            "字很大，投影到教室前方的布幕上，後排的學生也看得清楚。",
        ],
        "pictures": [
            ("window-count.png", "倒數中的 Zembrik 視窗，藍色大字顯示剩下的秒數", "倒數進行中。", False),
            ("installer-zh-TW.png", "Zembrik 安裝程式的歡迎畫面，以繁體中文顯示「歡迎使用 Zembrik 安裝程式」",
             "中文版 Windows 上的安裝程式（點一下圖片，看原來的大小）。", True),
        ],
        "down_h": "下載",
        "down_intro": "目前版本：{version}。選一種下載即可：",
        "kinds": {
            "setup": ("安裝程式", "只安裝給您自己的帳戶使用，不需要系統管理員權限。大多數老師選這個。"),
            "zip": ("免安裝版（zip）", "解壓縮後直接執行，不會安裝任何東西，適合放在隨身碟。"),
            "msi": ("MSI 安裝套件", "給學校資訊組：以系統管理員身分安裝，這台電腦的每個帳戶都能用。"),
        },
        "size": "大小",
        "sums": "所有檔案的 SHA-256 清單：{link}",
        "need_h": "系統需求",
        "need": "Windows 7 SP1 或更新的版本，32 位元或 64 位元都可以。不需要另外安裝其他軟體。",
        "install_h": "安裝與解除安裝",
        "install": [
            ("安裝程式", ["執行下載的 {setup}，依畫面指示按「安裝」。完成後，「開始」功能表裡會出現 Zembrik。"
                      "安裝較新的版本時，會直接取代舊的版本。"]),
            ("解除安裝", ["依您的 Windows 版本：", [
                "Windows 11：「設定」>「應用程式」>「已安裝的應用程式」，按 Zembrik 旁邊的「…」，再按「解除安裝」。",
                "Windows 10：「設定」>「應用程式」>「應用程式與功能」，按 Zembrik，再按「解除安裝」。",
                "Windows 7：「控制台」>「程式和功能」，選 Zembrik，再按「解除安裝」。",
            ], "也可以執行安裝資料夾 %LOCALAPPDATA%\\Programs\\Zembrik 裡的 Uninstall.exe。"
               "安裝時加入的東西都會一併移除。"]),
            ("免安裝版", ["把 {zip} 解壓縮到任何資料夾，執行裡面的 Zembrik.exe。"
                      "不想用的時候，把這個資料夾刪除就好。"]),
        ],
        "install_msi": ("MSI 安裝套件", ["由系統管理員執行 {msi}，安裝給這台電腦的每個帳戶；"
                                     "解除安裝的地方和上面相同。"]),
        "warn_h": "下載和第一次執行時的提醒，依出現的順序",
        "edge_h": "1. 瀏覽器：保留檔案",
        "edge": [
            "用 Microsoft Edge 下載時，可能會看到這個檔案「不常被下載」的提醒。請按 Ctrl+J 開啟下載清單，在這個檔案的旁邊按「…」>「保留」；"
            "如果接著出現說明，再按「顯示更多」>「仍要保留」。其他瀏覽器也有類似的保留選項。",
        ],
        "check_h": "2. 確認保留下來的檔案完整（SHA-256）",
        "check": [
            "在檔案總管中打開檔案所在的資料夾（通常是「下載」），點一下上方的網址列，輸入 cmd 後按 Enter，"
            "就會在這個資料夾開啟「命令提示字元」。輸入下面的指令（檔名換成您下載的檔案），再按 Enter：",
            "畫面上會顯示一串由數字和英文字母組成的雜湊值。如果和上面「下載」中的 SHA-256 完全相同，"
            "就表示檔案完整、沒有被更動過；如果不同，請刪除檔案，重新下載。",
            "Windows 7 的 certutil 會在每兩個字元之間加一個空格（例如 3a 7f 0c …）：比對時略過空格即可，"
            "大小寫不影響。",
        ],
        "smart_h": "3. Windows：「Windows 已保護您的電腦」",
        "smart": [
            "第一次執行下載的檔案時，Windows 可能會顯示藍色的「Windows 已保護您的電腦」視窗。"
            "按「其他資訊」後，視窗中會寫著{publisher_line}。確認後，再按「仍要執行」。",
            "Windows 7 顯示的是「開啟檔案 - 安全性警告」，一樣寫著{publisher_short}，按「執行」即可。",
        ],
        "unsigned": "「發行者：未知的發行者」（這個版本的檔案沒有數位簽章，所以這是預期中的）",
        "unsigned_short": "「未知的發行者」",
        "signed": "「發行者：{publisher}」",
        "signed_short": "「{publisher}」",
        "keys_h": "鍵盤操作",
        "keys": [
            "程式一開啟，選取的是「Close」按鈕：這時按 Enter 鍵或空白鍵，會關閉程式。"
            "要用鍵盤開始倒數，先按一次 Shift+Tab（或按兩次 Tab）選到「Start」，再按 Enter 鍵或空白鍵。",
            "按 Tab 鍵會依 Close、Reset、Start 的順序在三個按鈕之間移動（Shift+Tab 往回）；"
            "按 Enter 鍵或空白鍵，就是按下目前選取的按鈕。",
            "Alt+F4 也可以關閉程式。",
        ],
        "not_h": "Zembrik 不會做的事",
        "not": [
            "不會建立、修改或儲存任何檔案。",
            "沒有任何設定，也不會記住任何東西：每次開啟都和第一次一樣。",
            "不會連上網路。",
        ],
        "foot": "Zembrik {version}，{released} 發行，{publisher}製作。",
        "contact": "聯絡：",
    },
    "en": {
        "title": "Zembrik: a one-minute countdown timer",
        "tagline": "A one-minute classroom countdown timer for Windows",
        "other": ("繁體中文", "zh-Hant-TW", "../index.html"),
        "get": "Download the installer",
        "get_detail": "{name}, {size}, Windows 7 SP1 or later",
        "get_about": "Version {version}, released {released}, made by {publisher}. The portable copy and the "
                     "SHA-256 of every file are under {link} below.",
        "get_link": "Download",
        "hero_picture": ("window.png", "The Zembrik window: a green header at the top, a large blue 1:00 on white, "
                         "and the buttons Reset, Start and Close below"),
        "what_h": "What it is",
        "what": [
            "Zembrik is a simple one-minute countdown timer. Its window shows a large 1:00; press Start and the "
            "count begins, and it sounds the system's alert once at 0:00. Reset stops the count and shows 1:00 "
            "again; Close ends the program. The digits are large enough to read from the back of a classroom "
            "when projected on the screen at the front.",
            "The window's header and its credit line are in Chinese; its buttons, Reset, Start and Close, are in "
            "English.",
        ],
        "pictures": [
            ("window-count.png", "The Zembrik window during a count, the large blue digits showing the seconds left",
             "During a count.", False),
            ("installer-en.png", "The welcome page of the Zembrik installer in English",
             "The installer on an English Windows (select the picture to see it at its full size).", True),
        ],
        "down_h": "Download",
        "down_intro": "The current version is {version}. Take one of these:",
        "kinds": {
            "setup": ("Installer", "Installs for you alone, without administrator rights. Most teachers want this one."),
            "zip": ("Portable (zip)", "Unpack it and run it: nothing is installed. Good for a USB stick."),
            "msi": ("MSI package", "For a school's IT: installed by an administrator, for every account of the "
                                   "computer."),
        },
        "size": "Size",
        "sums": "The SHA-256 of every file: {link}",
        "need_h": "What it needs",
        "need": "Windows 7 SP1 or later, 32-bit or 64-bit. Nothing else needs to be installed.",
        "install_h": "Installing and removing it",
        "install": [
            ("Installer", ["Run the downloaded {setup} and press Install. Zembrik then appears in the Start menu. "
                           "Installing a newer version replaces the old one."]),
            ("Removing it", ["By your version of Windows:", [
                "Windows 11: Settings > Apps > Installed apps, the “…” beside Zembrik, then Uninstall.",
                "Windows 10: Settings > Apps > Apps & features, Zembrik, then Uninstall.",
                "Windows 7: Control Panel > Programs and Features, Zembrik, then Uninstall.",
            ], "Or run Uninstall.exe in its folder, %LOCALAPPDATA%\\Programs\\Zembrik. All that the installer "
               "added is removed."]),
            ("Portable", ["Unpack {zip} into any folder and run Zembrik.exe in it. To remove it, delete the folder."]),
        ],
        "install_msi": ("MSI package", ["An administrator runs {msi} to install it for every account of the "
                                        "computer; it is removed in the same places as above."]),
        "warn_h": "The warnings on the way, in the order they come",
        "edge_h": "1. The browser: keep the file",
        "edge": [
            "Microsoft Edge may say that the file isn't commonly downloaded. Press Ctrl+J for its list of downloads, "
            "choose “…” beside the file, then Keep; if it then explains, choose Show more, then Keep anyway. Other browsers "
            "have a similar choice to keep it.",
        ],
        "check_h": "2. Check the kept file (SHA-256)",
        "check": [
            "Open the folder that holds the file in File Explorer (usually Downloads), click its address bar, type "
            "cmd and press Enter: a Command Prompt opens in that folder. Type this command (with the name of the "
            "file you downloaded) and press Enter:",
            "It prints a long string of digits and letters, the file's hash. If it is the same as the SHA-256 "
            "given under Download, the file is complete and unchanged; if not, delete it and download it again.",
            "On Windows 7, certutil prints a space between each pair of characters (3a 7f 0c …): compare the "
            "characters and ignore the spaces; capitals do not matter.",
        ],
        "smart_h": "3. Windows: “Windows protected your PC”",
        "smart": [
            "When you first run the downloaded file, Windows may show a blue box saying “Windows protected your "
            "PC”. Choose More info: it then says {publisher_line}. Then choose Run anyway.",
            "Windows 7 shows “Open File - Security Warning” instead, with {publisher_short} too: choose Run.",
        ],
        "unsigned": "“Publisher: Unknown publisher”, as is to be expected: the files of this release carry no "
                    "digital signature",
        "unsigned_short": "“Unknown Publisher”",
        "signed": "“Publisher: {publisher}”",
        "signed_short": "“{publisher}”",
        "keys_h": "Keys",
        "keys": [
            "When the program starts, the Close button has the focus: Enter or Space right then closes the program. "
            "To start the count from the keyboard, press Shift+Tab once (or Tab twice) to reach Start, then Enter "
            "or Space.",
            "Tab moves between the buttons in the order Close, Reset, Start (Shift+Tab goes back); Enter or Space "
            "presses the button that has the focus.",
            "Alt+F4 also closes the program.",
        ],
        "not_h": "What Zembrik does not do",
        "not": [
            "It creates, changes and saves no files.",
            "It has no settings and remembers nothing: every start is like the first.",
            "It never uses the network.",
        ],
        "foot": "Zembrik {version}, released {released}, made by {publisher}.",
        "contact": "Contact: ",
    },
}

STYLE = """\
html { font-size: 100%; }
body {
  margin: 0; color: #1a1a1a; background: #fdfdf8; line-height: 1.6;
  font-family: "Microsoft JhengHei", "PingFang TC", "Noto Sans CJK TC", "WenQuanYi Micro Hei",
    "Segoe UI", system-ui, sans-serif;
  font-size: 1.125rem; overflow-wrap: anywhere;
}
/* Latin first on the English page, so that its quotation marks are Latin ones. */
html:lang(en) body {
  font-family: "Segoe UI", "DejaVu Sans", system-ui, "Microsoft JhengHei", "PingFang TC", "Noto Sans CJK TC", sans-serif;
}
header, main, footer { max-width: 46rem; margin: 0 auto; padding: 0 1rem; }
header { padding-top: 0.75rem; }
h1 { font-size: 2rem; margin: 0; color: #1f5d1f; line-height: 1.25; }
h2 { font-size: 1.5rem; margin: 2rem 0 0.5rem; color: #1f5d1f; }
h3 { font-size: 1.25rem; margin: 1rem 0 0.25rem; }
p, li, dd, dt, figcaption, code, pre { font-size: 1rem; }
p.tagline { font-size: 1.25rem; margin: 0; }
nav.language { text-align: right; }
a { color: #0b4f9c; }
figure { margin: 1rem 0; }
img { display: block; max-width: 100%; height: auto; border: 1px solid #8a8a8a; }
.hero { display: flex; flex-wrap: wrap; align-items: center; gap: 1rem 1.5rem; margin: 1rem 0 0; }
.hero .get { flex: 1 1 16rem; }
.hero .get p { margin: 0.5rem 0 0; }
.hero figure { flex: 1 1 20rem; margin: 0; }
a.button {
  display: block; background: #1f5d1f; color: #fff; text-decoration: none;
  border-radius: 0.5rem; padding: 0.6rem 1rem; line-height: 1.4;
}
a.button:hover { background: #174a17; }
a.button:focus { outline: 3px solid #0b4f9c; outline-offset: 2px; }
a.button strong { display: block; font-size: 1.375rem; }
a.button span { display: block; font-size: 1rem; }
.download { border: 2px solid #1f5d1f; border-radius: 0.5rem; padding: 0 1rem 0.75rem; margin: 1rem 0; }
.download h3 a { font-size: 1.25rem; overflow-wrap: anywhere; }
dl { margin: 0; }
dt { font-weight: bold; margin-top: 0.5rem; }
dd { margin: 0; }
code { font-family: Consolas, "DejaVu Sans Mono", monospace; overflow-wrap: anywhere; }
pre { background: #ececec; padding: 0.5rem 0.75rem; white-space: pre-wrap; overflow-wrap: anywhere; }
footer { margin-top: 2.5rem; padding-bottom: 2rem; border-top: 1px solid #8a8a8a; }
"""


def paragraphs(parts, names):
    """A body of text: strings become paragraphs, lists become lists."""
    e = html.escape
    out = []
    for part in parts:
        if isinstance(part, list):
            out += ["<ul>"] + [f"<li>{e(item.format(**names))}</li>" for item in part] + ["</ul>"]
        else:
            out.append(f"<p>{e(part.format(**names))}</p>")
    return out


def page(lang, release, files, facts):
    t = TEXT[lang]
    e = html.escape
    up = "../" if lang == "en" else ""
    by_kind = {kind: (name, size) for kind, name, _, size, _ in files}
    names = {kind: by_kind.get(kind, ("", 0))[0] for kind in ("setup", "zip", "msi")}
    version = files[0][2] if files else ""
    about = {"version": version, "released": facts["released"], "publisher": facts["publisher"]}
    other_name, other_lang, other_href = t["other"]
    setup, setup_size = by_kind["setup"]
    picture, picture_alt = t["hero_picture"]
    w, h = png_size(os.path.join(release["images"], picture))
    link = f'<a href="#download">{e(t["get_link"])}</a>'
    out = [
        "<!DOCTYPE html>",
        f'<html lang="{lang}">',
        "<head>",
        '<meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>{e(t['title'])}</title>",
        f'<link rel="stylesheet" href="{up}style.css">',
        f'<link rel="icon" href="{up}zembrik.ico">',
        f'<link rel="alternate" hreflang="{other_lang}" href="{other_href}">',
        "</head>",
        "<body>",
        "<header>",
        f'<nav class="language"><a href="{other_href}" lang="{other_lang}" hreflang="{other_lang}">'
        f"{e(other_name)}</a></nav>",
        "<h1>Zembrik</h1>",
        f'<p class="tagline">{e(t["tagline"])}</p>',
        "</header>",
        "<main>",
        # The first screen: the installer's download, who made it and when, and
        # the window.
        '<div class="hero">',
        '<div class="get">',
        f'<a class="button" href="{up}download/{e(setup)}" data-bytes="{setup_size}"><strong>{e(t["get"])}</strong>'
        f'<span>{e(t["get_detail"].format(name=setup, size=short_size(setup_size)))}</span></a>',
        f"<p>{e(t['get_about'].format(**about, link=chr(0))).replace(chr(0), link)}</p>",
        "</div>",
        f'<figure><img src="{up}images/{picture}" width="{w}" height="{h}" alt="{e(picture_alt)}"></figure>',
        "</div>",
        f"<h2>{e(t['what_h'])}</h2>",
    ]
    out += [f"<p>{e(p)}</p>" for p in t["what"]]
    for name, alt, caption, linked in t["pictures"]:
        w, h = png_size(os.path.join(release["images"], name))
        img = f'<img src="{up}images/{name}" width="{w}" height="{h}" alt="{e(alt)}">'
        if linked:
            img = f'<a href="{up}images/{name}">{img}</a>'
        out.append(f"<figure>{img}<figcaption>{e(caption)}</figcaption></figure>")
    out += [f'<h2 id="download">{e(t["down_h"])}</h2>', f"<p>{e(t['down_intro'].format(version=version))}</p>"]
    for kind, name, _, size, digest in files:
        title, what = t["kinds"][kind]
        out += [
            f'<section class="download" data-file="{e(name)}">',
            f'<h3><a href="{up}download/{e(name)}">{e(title)}: {e(name)}</a></h3>' if lang == "en" else
            f'<h3><a href="{up}download/{e(name)}">{e(title)}：{e(name)}</a></h3>',
            f"<p>{e(what)}</p>",
            "<dl>",
            f'<dt>{e(t["size"])}</dt><dd class="size" data-bytes="{size}">{e(size_text(size, lang))}</dd>',
            f'<dt>SHA-256</dt><dd><code class="sha256">{digest}</code></dd>',
            "</dl>",
            "</section>",
        ]
    sums_link = f'<a href="{up}download/SHA256SUMS">SHA256SUMS</a>'
    out.append(f"<p>{e(t['sums']).format(link=sums_link)}</p>")
    out += [f"<h2>{e(t['need_h'])}</h2>", f"<p>{e(t['need'])}</p>", f"<h2>{e(t['install_h'])}</h2>"]
    steps = list(t["install"])
    if names["msi"]:
        steps.append(t["install_msi"])
    for head, body in steps:
        out.append(f"<h3>{e(head)}</h3>")
        out += paragraphs(body, names)
    example = setup
    signed = facts.get("signed")
    who = {"publisher_line": (t["signed"] if signed else t["unsigned"]).format(publisher=facts["publisher"]),
           "publisher_short": (t["signed_short"] if signed else t["unsigned_short"]).format(publisher=facts["publisher"])}
    out += [f"<h2>{e(t['warn_h'])}</h2>", f"<h3>{e(t['edge_h'])}</h3>"]
    out += [f"<p>{e(p)}</p>" for p in t["edge"]]
    out += [
        f"<h3>{e(t['check_h'])}</h3>",
        f"<p>{e(t['check'][0])}</p>",
        f"<pre><code>certutil -hashfile {e(example)} SHA256</code></pre>",
    ]
    out += [f"<p>{e(p)}</p>" for p in t["check"][1:]]
    out.append(f"<h3>{e(t['smart_h'])}</h3>")
    out += [f"<p>{e(p.format(**who))}</p>" for p in t["smart"]]
    out.append(f"<h2>{e(t['keys_h'])}</h2><ul>")
    out += [f"<li>{e(k)}</li>" for k in t["keys"]]
    out.append(f"</ul><h2>{e(t['not_h'])}</h2><ul>")
    out += [f"<li>{e(k)}</li>" for k in t["not"]]
    contact = facts["contact"]
    out += ["</ul>", "</main>",
            f'<footer data-publisher="{e(facts["publisher"])}" data-released="{e(facts["released"])}" '
            f'data-contact="{e(contact)}" data-signed="{1 if signed else 0}">',
            f"<p>{e(t['foot'].format(**about))}<br>{e(t['contact'])}"
            f'<a href="mailto:{e(contact)}">{e(contact)}</a></p>',
            "</footer>", "</body>", "</html>", ""]
    return "\n".join(out)


# Who made a release and when, as the pages give them: the publisher (the
# window's credit line), the release's date (ISO), the contact address (an
# e-mail address, release.conf's ZEMBRIK_CONTACT) and whether it is signed.
FACTS = ("publisher", "released", "contact", "signed")


def facts_of(site_dir):
    """The facts a site was made with, read back from its page's footer."""
    path = os.path.join(site_dir, "index.html")
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        m = re.search(r'<footer data-publisher="([^"]*)" data-released="([^"]*)" data-contact="([^"]*)" '
                      r'data-signed="([01])">', f.read())
    if not m:
        return None
    publisher, released, contact, signed = (html.unescape(g) for g in m.groups())
    return {"publisher": publisher, "released": released, "contact": contact, "signed": signed == "1"}


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        sys.exit(f"site.py: {path} is no PNG file")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def build_site(release_dir, out_dir, facts, images_dir=None):
    """Writes the two pages, their style, pictures and downloads into out_dir
    (made anew), from the release in release_dir and its SHA256SUMS, and the
    facts (FACTS) of who made it and when."""
    images_dir = images_dir or IMAGES
    missing = [k for k in FACTS if k not in facts]
    if missing:
        sys.exit(f"site.py: the facts {missing} of the release are not given")
    files = downloads(release_dir)
    kinds = [f[0] for f in files]
    for needed in ("setup", "zip"):
        if needed not in kinds:
            sys.exit(f"site.py: {release_dir} has no {needed} download listed in SHA256SUMS")
    for name in PICTURES:
        if not os.path.isfile(os.path.join(images_dir, name)):
            sys.exit(f"site.py: no picture {name} in {images_dir} (bash scripts/pictures.sh makes them)")
    if os.path.exists(out_dir):
        shutil.rmtree(out_dir)
    os.makedirs(os.path.join(out_dir, "en"))
    os.makedirs(os.path.join(out_dir, "images"))
    os.makedirs(os.path.join(out_dir, "download"))
    for name in PICTURES:
        shutil.copyfile(os.path.join(images_dir, name), os.path.join(out_dir, "images", name))
    sums = read_sums(release_dir)
    with open(os.path.join(out_dir, "download", "SHA256SUMS"), "w", encoding="utf-8", newline="\n") as f:
        f.writelines(f"{sums[name]}  {name}\n" for _, name, *_ in files)
    for _, name, *_ in files:
        shutil.copyfile(os.path.join(release_dir, name), os.path.join(out_dir, "download", name))
    release = {"images": images_dir}
    for lang, path in (("zh-Hant-TW", "index.html"), ("en", os.path.join("en", "index.html"))):
        with open(os.path.join(out_dir, path), "w", encoding="utf-8", newline="\n") as f:
            f.write(page(lang, release, files, facts))
    with open(os.path.join(out_dir, "style.css"), "w", encoding="utf-8", newline="\n") as f:
        f.write(STYLE)
    shutil.copyfile(ICON, os.path.join(out_dir, "zembrik.ico"))


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def check_site(release_dir, site_dir):
    """What is wrong with site_dir as the home page of release_dir: a list of
    messages, empty when nothing is."""
    problems = []
    files = downloads(release_dir)
    pages = {"zh-Hant-TW": os.path.join(site_dir, "index.html"), "en": os.path.join(site_dir, "en", "index.html")}
    for lang, path in pages.items():
        if not os.path.isfile(path):
            problems.append(f"no page {os.path.relpath(path, site_dir)}")
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        base = os.path.dirname(path)
        if f'<html lang="{lang}">' not in text:
            problems.append(f"{os.path.relpath(path, site_dir)} does not say lang=\"{lang}\"")
        for attr, ref in re.findall(r'\b(href|src)="([^"]*)"', text):
            if ref.startswith("mailto:"):
                continue
            if ref.startswith("#"):
                if f'id="{ref[1:]}"' not in text:
                    problems.append(f"{os.path.relpath(path, site_dir)}: {attr} {ref} names no part of the page")
                continue
            if re.match(r"[a-z][a-z0-9+.-]*:|//", ref, re.I):
                problems.append(f"{os.path.relpath(path, site_dir)} refers outside the site: {ref}")
            elif not os.path.isfile(os.path.normpath(os.path.join(base, html.unescape(ref)))):
                problems.append(f"{os.path.relpath(path, site_dir)}: {attr} {ref} is missing")
        if re.search(r"<script\b", text, re.I):
            problems.append(f"{os.path.relpath(path, site_dir)} holds a script")
        for kind, name, _, size, digest in files:
            for needle in (f'data-file="{name}"', f'data-bytes="{size}"', digest, f"{size:,}"):
                if needle not in text:
                    problems.append(f"{os.path.relpath(path, site_dir)} does not show {needle} for {name}")
    facts = facts_of(site_dir)
    if facts is None:
        problems.append("index.html names no maker, release date and contact in its footer")
    else:
        for lang, path in pages.items():
            if not os.path.isfile(path):
                continue
            with open(path, encoding="utf-8") as f:
                footer = f.read().partition("<footer")[2]
            for key in ("publisher", "released", "contact"):
                if not facts[key] or html.escape(facts[key]) not in footer:
                    problems.append(f"{os.path.relpath(path, site_dir)}: the footer does not give the {key}")
    for _, name, _, _, digest in files:
        copy = os.path.join(site_dir, "download", name)
        if not os.path.isfile(copy) or sha256_file(copy) != digest:
            problems.append(f"download/{name} is not the release's {name}")
    return problems


def main(argv):
    if len(argv) >= 4 and argv[1] == "build":
        options = dict(zip(argv[4::2], argv[5::2]))
        if len(argv) % 2 or set(options) - {"--images", "--facts"}:
            sys.exit(__doc__)
        source = options.get("--facts", argv[3])
        facts = facts_of(source)
        if facts is None:
            sys.exit(f"site.py: {source} holds no page to take the release's facts from (--facts SITE)")
        build_site(argv[2], argv[3], facts, options.get("--images"))
    elif len(argv) == 4 and argv[1] == "check":
        problems = check_site(argv[2], argv[3])
        for p in problems:
            print(f"site: {p}", file=sys.stderr)
        if problems:
            sys.exit(1)
        print(f"site: both pages, {len(downloads(argv[2]))} downloads with their sizes and sums")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
