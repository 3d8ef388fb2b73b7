#!/usr/bin/python3
"""The home page of a release, for the teachers who download it: static pages
in Traditional Chinese (index.html, the default) and English (en/index.html),
made from a finished release directory.

    site.py build RELEASE OUT [--images DIR]   writes the pages into OUT
    site.py check RELEASE SITE                 fails naming each slip

The downloads (the installer, the portable zip, and the MSI where the release
has one) are copied beside the pages with the release's SHA256SUMS, and each
is shown with its size and the SHA-256 that SHA256SUMS gives for it, so the
folder is the whole site: publishing it is copying it. The pages need no
script and load nothing from elsewhere; every address in them is relative,
so they work opened from the disk and served from any folder.

From Python: build_site(release_dir, out_dir, images_dir=None) and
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


def size_text(size, lang):
    kb = size / 1024
    rough = f"{kb:,.0f} KB" if kb < 1024 else f"{kb / 1024:,.1f} MB"
    if lang == "en":
        return f"{rough} ({size:,} bytes)"
    return f"{rough}（{size:,} 位元組）"


TEXT = {
    "zh-Hant-TW": {
        "title": "Zembrik：一分鐘倒數計時器",
        "tagline": "給教室用的 Windows 一分鐘倒數計時器",
        "other": ("English", "en", "en/index.html"),
        "what_h": "這是什麼",
        "what": [
            "Zembrik 是一個簡單的一分鐘倒數計時器。視窗中央以大字顯示 1:00；按下「Start」後每秒倒數一次，"
            "到 0:00 時會響一聲系統提示音。按「Reset」停止倒數並回到 1:00，按「Close」關閉程式。"
            "字很大，用投影機放在教室前面，後排的學生也看得清楚。",
        ],
        "pictures": [
            ("window.png", "Zembrik 的視窗：上方是綠色標題區，白底中央是藍色大字 1:00，"
             "下方有 Reset、Start、Close 三個按鈕", "剛開啟的視窗。"),
            ("window-count.png", "倒數中的 Zembrik 視窗，藍色大字顯示剩下的秒數", "倒數進行中。"),
            ("installer-zh-TW.png", "Zembrik 安裝程式的歡迎畫面，以繁體中文顯示「歡迎使用 Zembrik 安裝程式」",
             "中文版 Windows 上的安裝程式。"),
        ],
        "down_h": "下載",
        "down_intro": "目前版本：{version}。選一種下載即可：",
        "kinds": {
            "setup": ("安裝程式", "只安裝給您自己的帳戶使用，不需要系統管理員權限。大多數老師選這個。"),
            "zip": ("免安裝版（zip）", "解壓縮後直接執行，不會安裝任何東西，適合放在隨身碟。"),
            "msi": ("MSI 安裝套件", "給學校資訊人員以系統管理員身分統一安裝到電腦上。"),
        },
        "size": "大小",
        "sums": "所有檔案的 SHA-256 清單：",
        "need_h": "系統需求",
        "need": "Windows 7 或更新的版本，32 位元或 64 位元都可以。不需要另外安裝其他軟體。",
        "install_h": "安裝與解除安裝",
        "install": [
            ("安裝程式", "執行下載的 {setup}，依畫面指示按「安裝」。完成後，「開始」功能表裡會出現 Zembrik。"
             "安裝較新的版本時，會直接取代舊的版本。"),
            ("解除安裝", "在「設定」>「應用程式」裡找到 Zembrik，按「解除安裝」；"
             "或執行安裝資料夾 %LOCALAPPDATA%\\Programs\\Zembrik 裡的 Uninstall.exe。"
             "安裝時加入的東西都會一併移除。"),
            ("免安裝版", "把 {zip} 解壓縮到任何資料夾，執行裡面的 Zembrik.exe。"
             "不想用的時候，把這個資料夾刪除就好。"),
        ],
        "install_msi": ("MSI 安裝套件", "由系統管理員執行 {msi}，安裝給這台電腦的所有使用者；"
                        "解除安裝一樣在「設定」>「應用程式」裡進行。"),
        "check_h": "確認下載的檔案完整",
        "check": [
            "在檔案所在的資料夾開啟「命令提示字元」，輸入下面的指令（檔名換成您下載的檔案）：",
            "畫面上會顯示一串由數字和英文字母組成的雜湊值。如果和上面「下載」中的 SHA-256 完全相同，"
            "就表示檔案完整、沒有被更動過；如果不同，請刪除檔案，重新下載。",
        ],
        "warn_h": "Windows 顯示「Windows 已保護您的電腦」時",
        "warn": [
            "沒有數位簽章的程式，第一次執行時 Windows 可能會顯示藍色的「Windows 已保護您的電腦」視窗。"
            "請先依上一段確認 SHA-256 相符，再按「其他資訊」，然後按「仍要執行」。",
            "瀏覽器也可能提醒這個檔案不常被下載；確認 SHA-256 相符後，選擇保留檔案即可。",
        ],
        "keys_h": "鍵盤操作",
        "keys": [
            "程式一開啟，選取的是「Close」按鈕：這時按 Enter 鍵或空白鍵，會關閉程式。",
            "按 Tab 鍵可以在 Close、Reset、Start 三個按鈕之間移動（Shift+Tab 往回）；"
            "按 Enter 鍵或空白鍵，就是按下目前選取的按鈕。",
            "Alt+F4 也可以關閉程式。",
        ],
        "not_h": "Zembrik 不會做的事",
        "not": [
            "不會建立、修改或儲存任何檔案。",
            "沒有任何設定，也不會記住任何東西：每次開啟都和第一次一樣。",
            "不會連上網路。",
        ],
        "foot": "Zembrik {version}",
    },
    "en": {
        "title": "Zembrik: a one-minute countdown timer",
        "tagline": "A one-minute countdown timer for the classroom, for Windows",
        "other": ("繁體中文", "zh-Hant-TW", "../index.html"),
        "what_h": "What it is",
        "what": [
            "Zembrik is a simple one-minute countdown timer. Its window shows a large 1:00; press Start and it "
            "counts down once a second, and sounds the system's alert once at 0:00. Reset stops the count and "
            "shows 1:00 again; Close ends the program. The digits are large enough to read from the back of a "
            "classroom on a projector.",
        ],
        "pictures": [
            ("window.png", "The Zembrik window: a green header at the top, a large blue 1:00 on white, "
             "and the buttons Reset, Start and Close below", "The window as it opens."),
            ("window-count.png", "The Zembrik window during a count, the large blue digits showing the seconds left",
             "During a count."),
            ("installer-en.png", "The welcome page of the Zembrik installer in English", "The installer on an English Windows."),
        ],
        "down_h": "Download",
        "down_intro": "The current version is {version}. Take one of these:",
        "kinds": {
            "setup": ("Installer", "Installs for you alone, without administrator rights. Most teachers want this one."),
            "zip": ("Portable (zip)", "Unpack it and run it: nothing is installed. Good for a USB stick."),
            "msi": ("MSI package", "For a school's IT staff, to install on the computers as an administrator."),
        },
        "size": "Size",
        "sums": "The SHA-256 of every file:",
        "need_h": "What it needs",
        "need": "Windows 7 or later, 32-bit or 64-bit. Nothing else needs to be installed.",
        "install_h": "Installing and removing it",
        "install": [
            ("Installer", "Run the downloaded {setup} and press Install. Zembrik then appears in the Start menu. "
             "Installing a newer version replaces the old one."),
            ("Removing it", "In Settings > Apps, find Zembrik and choose Uninstall, or run Uninstall.exe in its "
             "folder, %LOCALAPPDATA%\\Programs\\Zembrik. All that the installer added is removed."),
            ("Portable", "Unpack {zip} into any folder and run Zembrik.exe in it. To remove it, delete the folder."),
        ],
        "install_msi": ("MSI package", "An administrator runs {msi} to install it for every user of the computer; "
                        "it is removed in Settings > Apps too."),
        "check_h": "Checking a download",
        "check": [
            "Open a Command Prompt in the folder that holds the file and type this command (with the name of the "
            "file you downloaded):",
            "It prints a long string of digits and letters, the file's hash. If it is the same as the SHA-256 "
            "given under Download, the file is complete and unchanged; if not, delete it and download it again.",
        ],
        "warn_h": "When Windows says “Windows protected your PC”",
        "warn": [
            "For a program without a digital signature, Windows may show a blue box saying “Windows protected "
            "your PC” when it first runs. Check the SHA-256 first, as above; then choose More info, and then "
            "Run anyway.",
            "Your browser may also warn that the file is not commonly downloaded; once the SHA-256 matches, "
            "choose to keep it.",
        ],
        "keys_h": "Keys",
        "keys": [
            "When the program starts, the Close button has the focus: Enter or Space right then closes the program.",
            "Tab moves between the buttons Close, Reset and Start (Shift+Tab goes back); Enter or Space presses "
            "the button that has the focus.",
            "Alt+F4 also closes the program.",
        ],
        "not_h": "What Zembrik does not do",
        "not": [
            "It creates, changes and saves no files.",
            "It has no settings and remembers none: every start is like the first.",
            "It never uses the network.",
        ],
        "foot": "Zembrik {version}",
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
header, main, footer { max-width: 46rem; margin: 0 auto; padding: 0 1rem; }
header { padding-top: 1.5rem; }
h1 { font-size: 2rem; margin: 0; color: #1f5d1f; }
h2 { font-size: 1.5rem; margin: 2rem 0 0.5rem; color: #1f5d1f; }
h3 { font-size: 1.25rem; margin: 1rem 0 0.25rem; }
p, li, dd, dt, figcaption, code, pre { font-size: 1rem; }
p.tagline { font-size: 1.25rem; margin: 0.25rem 0 0; }
nav.language { text-align: right; }
a { color: #0b4f9c; }
figure { margin: 1rem 0; }
img { display: block; max-width: 100%; height: auto; border: 1px solid #8a8a8a; }
.download { border: 2px solid #1f5d1f; border-radius: 0.5rem; padding: 0 1rem 0.75rem; margin: 1rem 0; }
.download h3 a { font-size: 1.25rem; overflow-wrap: anywhere; }
dl { margin: 0; }
dt { font-weight: bold; margin-top: 0.5rem; }
dd { margin: 0; }
code { font-family: Consolas, "DejaVu Sans Mono", monospace; overflow-wrap: anywhere; }
pre { background: #ececec; padding: 0.5rem 0.75rem; white-space: pre-wrap; overflow-wrap: anywhere; }
footer { margin-top: 2.5rem; padding-bottom: 2rem; border-top: 1px solid #8a8a8a; }
"""


def page(lang, release, files):
    t = TEXT[lang]
    e = html.escape
    up = "../" if lang == "en" else ""
    by_kind = {kind: name for kind, name, *_ in files}
    names = {"setup": by_kind.get("setup", ""), "zip": by_kind.get("zip", ""), "msi": by_kind.get("msi", "")}
    version = files[0][2] if files else ""
    other_name, other_lang, other_href = t["other"]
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
        f"<h2>{e(t['what_h'])}</h2>",
    ]
    out += [f"<p>{e(p)}</p>" for p in t["what"]]
    for name, alt, caption in t["pictures"]:
        w, h = png_size(os.path.join(release["images"], name))
        out.append(f'<figure><img src="{up}images/{name}" width="{w}" height="{h}" alt="{e(alt)}">'
                   f"<figcaption>{e(caption)}</figcaption></figure>")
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
    out.append(f'<p>{e(t["sums"])} <a href="{up}download/SHA256SUMS">SHA256SUMS</a></p>')
    out += [f"<h2>{e(t['need_h'])}</h2>", f"<p>{e(t['need'])}</p>", f"<h2>{e(t['install_h'])}</h2>"]
    steps = list(t["install"])
    if names["msi"]:
        steps.append(t["install_msi"])
    for head, body in steps:
        out += [f"<h3>{e(head)}</h3>", f"<p>{e(body.format(**names))}</p>"]
    example = names["setup"] or (files[0][1] if files else "FILE")
    out += [
        f"<h2>{e(t['check_h'])}</h2>",
        f"<p>{e(t['check'][0])}</p>",
        f"<pre><code>certutil -hashfile {e(example)} SHA256</code></pre>",
        f"<p>{e(t['check'][1])}</p>",
        f"<h2>{e(t['warn_h'])}</h2>",
    ]
    out += [f"<p>{e(p)}</p>" for p in t["warn"]]
    out.append(f"<h2>{e(t['keys_h'])}</h2><ul>")
    out += [f"<li>{e(k)}</li>" for k in t["keys"]]
    out.append(f"</ul><h2>{e(t['not_h'])}</h2><ul>")
    out += [f"<li>{e(k)}</li>" for k in t["not"]]
    out += ["</ul>", "</main>", f"<footer><p>{e(t['foot'].format(version=version))}</p></footer>",
            "</body>", "</html>", ""]
    return "\n".join(out)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        sys.exit(f"site.py: {path} is no PNG file")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def build_site(release_dir, out_dir, images_dir=None):
    """Writes the two pages, their style, pictures and downloads into out_dir
    (made anew), from the release in release_dir and its SHA256SUMS."""
    images_dir = images_dir or IMAGES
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
            f.write(page(lang, release, files))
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
    for _, name, _, _, digest in files:
        copy = os.path.join(site_dir, "download", name)
        if not os.path.isfile(copy) or sha256_file(copy) != digest:
            problems.append(f"download/{name} is not the release's {name}")
    return problems


def main(argv):
    if len(argv) >= 4 and argv[1] == "build":
        images = None
        if len(argv) == 6 and argv[4] == "--images":
            images = argv[5]
        elif len(argv) != 4:
            sys.exit(__doc__)
        build_site(argv[2], argv[3], images)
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
