// The home page of a release, read in Debian's Chromium (headless, driven by
// playwright-core), both pages, both opened from the disk and served by a
// local web server from a folder deep in its tree:
//   node tests/site/test_site.mjs OUT RELEASE...
// Each RELEASE is a release directory with its pages in RELEASE/site. OUT
// gets the screenshots of both pages at a desktop's and a phone's width.
// The browser is /usr/bin/chromium, or the one ZEMBRIK_CHROMIUM names.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, existsSync, mkdtempSync, mkdirSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join, normalize, resolve, sep, basename } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import { chromium } from "playwright-core";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const [out, ...releases] = process.argv.slice(2).map((p) => resolve(p));
if (!out || releases.length === 0) {
  console.error("usage: node test_site.mjs OUT RELEASE...");
  process.exit(2);
}
mkdirSync(out, { recursive: true });

const PAGES = [
  { path: "index.html", lang: "zh-Hant-TW", other: "en/index.html", otherLang: "en" },
  { path: "en/index.html", lang: "en", other: "index.html", otherLang: "zh-Hant-TW" },
];
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 360, height: 740 };
// Where the web server puts the site: any folder must do.
const SERVED_AT = "/schools/zembrik/site/";

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

// What a release offers for download, from its own files and SHA256SUMS.
function releaseFiles(release) {
  const sums = new Map();
  for (const line of readFileSync(join(release, "SHA256SUMS"), "utf8").split("\n")) {
    const m = line.match(/^([0-9a-f]{64}) {2}(.+)$/);
    if (m) sums.set(m[2], m[1]);
  }
  const files = new Map();
  for (const [name, digest] of sums) {
    if (/^Zembrik-[0-9.]+(-setup\.exe|-portable\.zip|(-[A-Za-z0-9]+)*\.msi)$/.test(name)) {
      const bytes = readFileSync(join(release, name));
      assert.equal(sha256(bytes), digest, `the release's own ${name} does not match its SHA256SUMS`);
      files.set(name, { digest, size: bytes.length });
    }
  }
  return files;
}

// Who made the release and when, as its winget manifests give them: the
// pages must say the same (both are made from the release's settings).
function releaseFacts(release) {
  const dir = join(release, "winget");
  const field = (suffix, key) => {
    const name = readdirSync(dir).find((n) => n.endsWith(suffix));
    const m = readFileSync(join(dir, name), "utf8").match(new RegExp(`^${key}: "(.*)"$`, "m"));
    return m && JSON.parse(`"${m[1]}"`);
  };
  return {
    publisher: field(".locale.en-US.yaml", "Publisher"),
    version: field(".locale.en-US.yaml", "PackageVersion"),
    released: field(".installer.yaml", "ReleaseDate"),
    description: field(".locale.en-US.yaml", "Description"),
  };
}

// What each page says in the order a teacher meets it: the browser's keep
// steps, then the hash of the kept file, then SmartScreen's box.
const WARNINGS_IN_ORDER = {
  "zh-Hant-TW": ["「保留」", "「仍要保留」", "certutil -hashfile", "「其他資訊」", "「仍要執行」"],
  en: ["Keep", "Keep anyway", "certutil -hashfile", "More info", "Run anyway"],
};

let context;
let server;
let port;
const outsideRequests = [];
const profile = mkdtempSync(join(tmpdir(), "zembrik-site-chromium-"));

before(async () => {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.ZEMBRIK_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args,
    viewport: DESKTOP,
  });
  // Serves each release's site under SERVED_AT/<index>/, and nothing else.
  server = createServer((req, res) => {
    const url = new URL(req.url, "http://localhost");
    const m = decodeURIComponent(url.pathname).match(/^\/schools\/zembrik\/site\/(\d+)\/(.*)$/);
    const root = m && releases[Number(m[1])] && join(releases[Number(m[1])], "site");
    const file = root && normalize(join(root, m[2] || "index.html"));
    // What the browser asks of the server outside the site's folder (such as
    // /favicon.ico) the page's own events may not show.
    if (!m) outsideRequests.push(req.url);
    if (!file || !file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    const types = { ".html": "text/html; charset=utf-8", ".css": "text/css", ".png": "image/png",
      ".ico": "image/vnd.microsoft.icon" };
    const ext = file.slice(file.lastIndexOf("."));
    res.writeHead(200, { "content-type": types[ext] || "application/octet-stream" }).end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  port = server.address().port;
});

after(async () => {
  await context?.close();
  await new Promise((ok) => (server ? server.close(ok) : ok()));
  rmSync(profile, { recursive: true, force: true });
});

// Opens a page, recording console errors, failed loads and requests outside the site.
async function open(base, path, viewport) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  const problems = [];
  page.on("console", (m) => m.type() === "error" && problems.push(`console error: ${m.text()}`));
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  page.on("request", (r) => r.url().startsWith(base) || problems.push(`request outside the site: ${r.url()}`));
  page.on("response", (r) => r.status() >= 400 && problems.push(`HTTP ${r.status()}: ${r.url()}`));
  await page.goto(base + path, { waitUntil: "networkidle" });
  return { page, problems };
}

// What the page shows: each text's element, font size and box; the widths.
const readLayout = (page) =>
  page.evaluate(() => {
    const texts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (!n.nodeValue.trim()) continue;
      const el = n.parentElement;
      const range = document.createRange();
      range.selectNodeContents(n);
      const box = range.getBoundingClientRect();
      texts.push({ text: n.nodeValue.trim().slice(0, 40), tag: el.tagName, size: parseFloat(getComputedStyle(el).fontSize),
        right: box.right, width: box.width });
    }
    const d = document.documentElement;
    return { texts, scrollWidth: d.scrollWidth, clientWidth: d.clientWidth, text: document.body.innerText };
  });

function checkFits(layout, what) {
  assert.ok(layout.scrollWidth <= layout.clientWidth,
    `${what}: the page scrolls sideways (${layout.scrollWidth} px wide in ${layout.clientWidth})`);
  const outside = layout.texts.filter((t) => t.right > layout.clientWidth + 0.5);
  assert.deepEqual(outside, [], `${what}: texts reach past the right edge`);
}

releases.forEach((release, index) => {
  const site = join(release, "site");
  const files = releaseFiles(release);
  const bases = {
    disk: pathToFileURL(site + sep).href,
    web: () => `http://127.0.0.1:${port}${SERVED_AT}${index}/`,
  };
  const label = `${basename(release)}`;
  const facts = releaseFacts(release);

  for (const p of PAGES) {
    test(`${label} ${p.path}: opened from the disk and from a web server's folder, it loads cleanly and every link and picture resolves`, async () => {
      for (const [how, base] of Object.entries(bases)) {
        outsideRequests.length = 0;
        const root = typeof base === "function" ? base() : base;
        const { page, problems } = await open(root, p.path, DESKTOP);
        const refs = await page.evaluate(() => ({
          links: [...document.querySelectorAll("a[href], link[href]")].map((a) => a.href)
            .filter((href) => !href.startsWith("mailto:")),
          images: [...document.querySelectorAll("img")].map((i) => ({ src: i.src, ok: i.complete && i.naturalWidth > 0, alt: i.alt })),
          lang: document.documentElement.getAttribute("lang"),
          other: [...document.querySelectorAll("nav.language a")].map((a) => ({ href: a.href, lang: a.getAttribute("lang") })),
          scripts: document.scripts.length,
        }));
        assert.deepEqual(problems, [], `${how}: ${p.path}`);
        assert.deepEqual(outsideRequests, [], `${how}: ${p.path}: requests to the server outside the site`);
        assert.equal(refs.lang, p.lang, `${how}: the lang of ${p.path}`);
        assert.equal(refs.scripts, 0, `${how}: ${p.path} carries a script`);
        assert.deepEqual(refs.other, [{ href: new URL(p.other, root).href, lang: p.otherLang }],
          `${how}: ${p.path} links to the other language`);
        assert.ok(refs.images.length >= 3, `${how}: ${p.path} shows ${refs.images.length} pictures`);
        for (const img of refs.images) {
          assert.ok(img.ok, `${how}: the picture ${img.src} does not load`);
          assert.ok(img.alt.trim().length > 10, `${how}: the picture ${img.src} has no real alternative text`);
        }
        const downloads = new Map();
        for (const href of refs.links) {
          assert.ok(href.startsWith(root), `${how}: ${p.path} links outside the site: ${href}`);
          let body;
          if (how === "disk") {
            const file = fileURLToPath(href.split("#")[0]);
            assert.ok(existsSync(file) && statSync(file).isFile(), `${how}: ${p.path} links to ${href}, which is missing`);
            body = readFileSync(file);
          } else {
            const response = await page.request.get(href);
            assert.equal(response.status(), 200, `${how}: ${href}`);
            body = await response.body();
          }
          const rel = href.slice(root.length).split("#")[0];
          if (rel.startsWith("download/")) downloads.set(decodeURIComponent(rel.slice(9)), body);
        }
        // The downloads are the release's own files, every one of them.
        assert.deepEqual([...downloads.keys()].filter((n) => n !== "SHA256SUMS").sort(), [...files.keys()].sort(),
          `${how}: the downloads of ${p.path}`);
        for (const [name, { digest }] of files) {
          assert.equal(sha256(downloads.get(name)), digest, `${how}: download/${name} is not the release's file`);
          assert.ok(downloads.get("SHA256SUMS").toString().includes(`${digest}  ${name}\n`),
            `${how}: download/SHA256SUMS does not list ${name}`);
        }
        await page.close();
      }
    });

    test(`${label} ${p.path}: the sizes and SHA-256 shown are the release's`, async () => {
      const { page } = await open(bases.disk, p.path, DESKTOP);
      const shown = await page.$$eval("section.download", (sections) =>
        sections.map((s) => ({
          file: s.dataset.file,
          bytes: s.querySelector(".size")?.dataset.bytes,
          sizeText: s.querySelector(".size")?.innerText,
          digest: s.querySelector("code.sha256")?.innerText.trim(),
          link: s.querySelector("a")?.getAttribute("href"),
        })));
      assert.deepEqual(shown.map((s) => s.file).sort(), [...files.keys()].sort(), "the downloads shown");
      for (const s of shown) {
        const f = files.get(s.file);
        assert.equal(Number(s.bytes), f.size, `${s.file}: the size`);
        assert.ok(s.sizeText.includes(f.size.toLocaleString("en-US")), `${s.file}: the size reads ${s.sizeText}`);
        assert.equal(s.digest, f.digest, `${s.file}: the SHA-256 shown`);
        assert.ok(s.link.endsWith(`download/${s.file}`), `${s.file}: its link ${s.link}`);
      }
      const text = await page.evaluate(() => document.body.innerText);
      assert.ok(text.includes("certutil -hashfile"), "the page tells how to check a download");
      await page.close();
    });

    test(`${label} ${p.path}: the first screen, at a desktop's and at a phone's size, holds the name, the description, a picture of the window and the installer's download with its size and Windows 7 SP1`, async () => {
      const setup = [...files.keys()].find((n) => n.endsWith("-setup.exe"));
      for (const [name, viewport] of Object.entries({ desktop: DESKTOP, phone: PHONE })) {
        const { page } = await open(bases.disk, p.path, viewport);
        const seen = await page.evaluate((setup) => {
          const inside = (el) => {
            if (!el) return false;
            const r = el.getBoundingClientRect();
            return r.width > 0 && r.height > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight &&
              r.right <= window.innerWidth;
          };
          const button = [...document.querySelectorAll("a[href]")]
            .find((a) => a.getAttribute("href").endsWith(`download/${setup}`) && inside(a));
          return {
            name: inside(document.querySelector("h1")),
            tagline: inside(document.querySelector(".tagline")),
            picture: [...document.querySelectorAll("img")].some((i) => /\/window(-count)?\.png$/.test(i.src) && inside(i)),
            button: button ? { text: button.innerText, bytes: button.dataset.bytes } : null,
          };
        }, setup);
        assert.ok(seen.name && seen.tagline, `${name}: the name and the description are not both on the first screen`);
        assert.ok(seen.button, `${name}: the installer's download is not wholly on the first screen`);
        assert.equal(Number(seen.button.bytes), files.get(setup).size, `${name}: the first screen's download is not ${setup}`);
        assert.match(seen.button.text, /\d[\d.,]* (KB|MB)/, `${name}: the download's button gives no size`);
        assert.match(seen.button.text, /Windows 7 SP1/, `${name}: the download's button does not say what Windows it needs`);
        assert.ok(seen.picture, `${name}: no picture of the window wholly on the first screen`);
        await page.close();
      }
    });

    test(`${label} ${p.path}: it names the maker, the version, the release date and a contact, as the manifests do; the warnings come in the order they appear`, async () => {
      const { page } = await open(bases.disk, p.path, DESKTOP);
      const shown = await page.evaluate(() => ({
        text: document.body.innerText,
        about: document.querySelector("footer")?.innerText ?? "",
        mail: [...document.querySelectorAll('a[href^="mailto:"]')].map((a) => a.getAttribute("href").slice(7)),
      }));
      for (const fact of [facts.publisher, facts.version, facts.released]) {
        assert.ok(fact && shown.about.includes(fact), `the footer does not give ${fact}: ${shown.about}`);
      }
      assert.equal(new Set(shown.mail).size, 1, `the contact addresses: ${shown.mail}`);
      assert.ok(shown.about.includes(shown.mail[0]) && facts.description.includes(shown.mail[0]),
        `the contact ${shown.mail[0]} is not the footer's and the manifests' one`);
      let at = -1;
      for (const needle of WARNINGS_IN_ORDER[p.lang]) {
        const next = shown.text.indexOf(needle, at + 1);
        assert.ok(next > at, `"${needle}" does not come after the step before it`);
        at = next;
      }
      await page.close();
    });

    test(`${label} ${p.path}: axe-core finds no accessibility violation`, async () => {
      const { page } = await open(bases.disk, p.path, DESKTOP);
      await page.addScriptTag({ content: axeSource });
      const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
      const violations = result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target).join(", ")})`);
      assert.deepEqual(violations, []);
      await page.close();
    });

    test(`${label} ${p.path}: at a phone's width nothing scrolls sideways and no text is under 16 px; the same with the font size doubled`, async () => {
      const normal = {};
      for (const [name, viewport] of Object.entries({ desktop: DESKTOP, phone: PHONE })) {
        const { page } = await open(bases.disk, p.path, viewport);
        const layout = await readLayout(page);
        checkFits(layout, `${name} width`);
        const small = layout.texts.filter((t) => t.size < 16);
        assert.deepEqual(small, [], `${name} width: texts smaller than 16 px`);
        // A picture of the installer's page shrunk below three quarters of its
        // size cannot be read: it must link to itself, full size.
        const shrunk = await page.$$eval("img", (imgs) => imgs
          .filter((i) => /installer-/.test(i.src) && i.getBoundingClientRect().width < 0.75 * i.naturalWidth)
          .filter((i) => i.closest("a")?.href !== i.src).map((i) => i.src));
        assert.deepEqual(shrunk, [], `${name} width: pictures of the installer too small to read, without a link to their full size`);
        normal[name] = layout;
        const shot = join(out, `${label}-${p.lang}-${name}.png`);
        await page.screenshot({ path: shot, fullPage: true });
        await page.close();
      }
      // The browser's own font size doubled (16 px to 32), as a reader with
      // poor sight sets it: every text grows with it and still fits.
      for (const [name, viewport] of Object.entries({ desktop: DESKTOP, phone: PHONE })) {
        const { page } = await open(bases.disk, p.path, viewport);
        const cdp = await context.newCDPSession(page);
        await cdp.send("Page.setFontSizes", { fontSizes: { standard: 32, fixed: 26 } });
        await page.reload({ waitUntil: "load" });
        const large = await readLayout(page);
        assert.equal(large.text, normal[name].text, `${name} width, font doubled: the text differs`);
        assert.equal(large.texts.length, normal[name].texts.length);
        large.texts.forEach((t, i) => {
          const ratio = t.size / normal[name].texts[i].size;
          assert.ok(ratio > 1.6, `${name} width, font doubled: "${t.text}" (${t.tag}) grew only ${ratio.toFixed(2)} times`);
        });
        checkFits(large, `${name} width, font doubled`);
        await page.screenshot({ path: join(out, `${label}-${p.lang}-${name}-font-doubled.png`), fullPage: true });
        await page.close();
      }
    });
  }
});
