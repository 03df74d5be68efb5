// The timeline page's script in a real browser engine: pages written by the
// program's own generator (render-page), loaded from their file URLs into
// headless Chromium, searched by typing into the field.
//
// The page's clock is fixed, so that rows given an age relative to "now"
// show the same relative time however long a run takes; the time zone and
// locale are fixed, so that dates read the same on every machine.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const renderer = process.env.KASTOREL_PAGE_RENDERER;
const templateFile = process.env.KASTOREL_PAGE_TEMPLATE;
const chromiumPath = process.env.KASTOREL_CHROMIUM || '/usr/bin/chromium';
assert.ok(renderer, 'KASTOREL_PAGE_RENDERER names the page-writing program');
assert.ok(templateFile, 'KASTOREL_PAGE_TEMPLATE names timeline.html');

const NOW = Date.UTC(2024, 2, 15, 12, 0, 0);
const nowSeconds = NOW / 1000;
const MIN = 60;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

// A 1x1 PNG: enough for the browser to decode and report a natural size.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64');

let browser;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kastorel-page-'));
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

let folders = 0;
function freshFolder(name) {
  const folder = path.join(scratch, `${name}-${++folders}`);
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

function writeImage(storageDir, relativePath) {
  const file = path.join(storageDir, relativePath);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, PIXEL);
  return file;
}

// Rows: { age (seconds before NOW), imagePath, ocrText, aiSummary, bytes }.
// `bytes` gives any of the three as raw bytes instead: { ocrText: Buffer }.
// Returns the URL that the program's write() gave back.
function renderPage(rows, storageDir = freshFolder('storage')) {
  const pageFolder = freshFolder('runtime');
  const captures = rows.map((row) => ({
    ts: nowSeconds - (row.age ?? 0),
    imagePath: row.imagePath ?? 'captures/none.jpg',
    ocrText: row.ocrText ?? null,
    aiSummary: row.aiSummary ?? null,
    ...Object.fromEntries(Object.entries(row.bytes ?? {}).map(([name, bytes]) => [`${name}Hex`, bytes.toString('hex')])),
  }));
  const url = execFileSync(renderer, [], {
    input: JSON.stringify({ storageDir, captures }),
    env: { ...process.env, XDG_RUNTIME_DIR: pageFolder },
    encoding: 'utf8',
  }).trim();
  assert.equal(url, pathToFileURL(path.join(pageFolder, 'kastorel-timeline.html')).href);
  return url;
}

async function open(url) {
  const context = await browser.newContext({
    locale: 'en-US',
    timezoneId: 'UTC',
    viewport: { width: 1280, height: 2400 },
  });
  const page = await context.newPage();
  await page.clock.setFixedTime(NOW);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(url);
  page.scriptErrors = errors;
  return page;
}

async function search(page, query) {
  await page.fill('#q', query);
}

const count = (page) => page.textContent('#count');

// What each shown row says: its text box as the user reads it, and its marks.
function shownRows(page) {
  return page.$$eval('#list .row', (rows) => rows.map((row) => ({
    time: row.querySelector('.time').textContent,
    text: row.querySelector('.text').textContent,
    marks: [...row.querySelectorAll('mark')].map((mark) => mark.textContent),
    ai: row.querySelector('.text .ai') !== null,
  })));
}

describe('a page with no captures', () => {
  test('shows 0 / 0 and "No captures"', async () => {
    const page = await open(renderPage([]));
    assert.equal(await count(page), '0 / 0');
    assert.deepEqual(await page.$$eval('#list > *', (nodes) => nodes.map((n) => [n.className, n.textContent])),
      [['empty', 'No captures']]);
    assert.equal(await page.title(), 'Kastorel');
    assert.equal(await page.textContent('h1'), '\u{1F4F7} Kastorel');
    assert.equal(await page.getAttribute('#q', 'placeholder'), 'Search captured text\u2026');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    assert.deepEqual(page.scriptErrors, []);
    await page.context().close();
  });
});

describe('the heading', () => {
  // Drawn with the heading's own font stack, a colour emoji font gives the
  // camera its colours; without one the browser draws a box in the text colour.
  test('draws the camera emoji in colour, not as a missing-glyph box', async () => {
    const page = await open(renderPage([]));
    const colouredPixels = await page.evaluate(() => {
      const heading = document.querySelector('h1');
      const camera = String.fromCodePoint(heading.textContent.codePointAt(0));
      const canvas = document.createElement('canvas');
      canvas.width = 96;
      canvas.height = 96;
      const context = canvas.getContext('2d');
      context.font = `64px ${getComputedStyle(heading).fontFamily}`;
      context.fillStyle = '#808080';
      context.textBaseline = 'top';
      context.fillText(camera, 8, 8);
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let coloured = 0;
      for (let at = 0; at < pixels.length; at += 4) {
        const [red, green, blue, alpha] = pixels.slice(at, at + 4);
        if (alpha > 0 && Math.max(red, green, blue) - Math.min(red, green, blue) > 48) coloured += 1;
      }
      return coloured;
    });
    assert.ok(colouredPixels > 100, `${colouredPixels} coloured pixels`);
    await page.context().close();
  });
});

describe('searching a handful of rows', () => {
  const rows = [
    { age: 10, ocrText: 'Quarterly Invoice total: 42' },
    { age: 20, ocrText: 'meeting notes\nagenda for monday', aiSummary: 'Summary of the Meeting' },
    { age: 30 },
    { age: 40, ocrText: '<b>bold</b> & <i>not markup</i>' },
    { age: 50, ocrText: 'end of text', aiSummary: 'start of ai' },
    { age: 60, ocrText: '  \n invoice copy \n ' },
  ];
  let page;

  before(async () => { page = await open(renderPage(rows)); });
  after(async () => { await page.context().close(); });

  test('shows every row in the given order before any search', async () => {
    assert.equal(await count(page), '6 / 6');
    assert.deepEqual((await shownRows(page)).map((row) => row.text), [
      'Quarterly Invoice total: 42',
      '\u2728 Summary of the Meeting',
      '(no text)',
      '<b>bold</b> & <i>not markup</i>',
      '\u2728 start of ai',
      'invoice copy',
    ]);
    assert.deepEqual(page.scriptErrors, []);
  });

  test('markup characters in text are shown as text', async () => {
    assert.equal(await page.$$eval('#list b, #list i, #list script', (nodes) => nodes.length), 0);
  });

  test('a row with a summary shows it alone, in the summary style', async () => {
    const row = (await shownRows(page))[1];
    assert.equal(row.ai, true);
    assert.equal(row.text.includes('agenda'), false);
    assert.equal(await page.$eval('#list .row:nth-child(2) .ai', (span) => span.textContent),
      '\u2728 Summary of the Meeting');
  });

  const searches = [
    { query: 'invoice', count: '2 / 6', texts: ['Quarterly Invoice total: 42', 'invoice copy'], marks: [['Invoice'], ['invoice']] },
    { query: 'INVOICE', count: '2 / 6', texts: ['Quarterly Invoice total: 42', 'invoice copy'], marks: [['Invoice'], ['invoice']] },
    { query: '   Invoice \t', count: '2 / 6', texts: ['Quarterly Invoice total: 42', 'invoice copy'], marks: [['Invoice'], ['invoice']] },
    // Found in the summary, which is what the row shows and marks.
    { query: 'meeting', count: '1 / 6', texts: ['\u2728 Summary of the Meeting'], marks: [['Meeting']] },
    // Found only in the hidden OCR text: the row shows, nothing is marked.
    { query: 'agenda', count: '1 / 6', texts: ['\u2728 Summary of the Meeting'], marks: [[]] },
    // Across the end of the text, the joining space and the start of the summary.
    { query: 'text start', count: '1 / 6', texts: ['\u2728 start of ai'], marks: [[]] },
    // One substring, space included, not two words.
    { query: 'of te', count: '1 / 6', texts: ['\u2728 start of ai'], marks: [[]] },
    { query: 'total: 4', count: '1 / 6', texts: ['Quarterly Invoice total: 42'], marks: [['total: 4']] },
    { query: '<b>', count: '1 / 6', texts: ['<b>bold</b> & <i>not markup</i>'], marks: [['<b>']] },
    { query: '& <', count: '1 / 6', texts: ['<b>bold</b> & <i>not markup</i>'], marks: [['& <']] },
    { query: 'o', count: '5 / 6', texts: null, marks: null },
    // The empty row has nothing to match, not even its placeholder text.
    { query: 'no text', count: '0 / 6', texts: [], marks: [] },
    { query: 'zzz', count: '0 / 6', texts: [], marks: [] },
  ];
  for (const expected of searches) {
    test(`searching ${JSON.stringify(expected.query)}`, async () => {
      await search(page, expected.query);
      assert.equal(await count(page), expected.count);
      const shown = await shownRows(page);
      if (expected.texts) assert.deepEqual(shown.map((row) => row.text), expected.texts);
      if (expected.marks) assert.deepEqual(shown.map((row) => row.marks), expected.marks);
      if (expected.texts?.length === 0) {
        assert.equal(await page.textContent('#list .empty'), 'No captures');
      }
      assert.equal(shown.some((row) => row.text === '(no text)'), false);
    });
  }

  test('marks every occurrence in the text and keeps its letters', async () => {
    await search(page, 'E');
    const first = await page.$eval('#list .row .text', (box) => box.innerHTML);
    assert.equal(first, 'Quart<mark>e</mark>rly Invoic<mark>e</mark> total: 42');
  });

  test('each keystroke filters again, and clearing the field shows every row', async () => {
    await search(page, '');
    await page.focus('#q');
    await page.keyboard.type('inv');
    assert.equal(await count(page), '2 / 6');
    await page.keyboard.type('oice c');
    assert.equal(await count(page), '1 / 6');
    await search(page, '');
    assert.equal(await count(page), '6 / 6');
    assert.equal((await shownRows(page)).filter((row) => row.marks.length > 0).length, 0);
    assert.deepEqual(page.scriptErrors, []);
  });
});

describe('text that is not UTF-8', () => {
  // Ill-formed sequences of several kinds: a lead byte without its trail, an
  // encoded surrogate, a code point past U+10FFFF, an overlong form, a
  // sequence cut off at the end.
  const bad = (text) => Buffer.concat([Buffer.from(`${text} `), Buffer.from([0xC3]), Buffer.from('( '),
    Buffer.from([0xED, 0xA0, 0x80]), Buffer.from(' middle '), Buffer.from([0xF4, 0x90, 0x80, 0x80, 0xC0, 0xAF]),
    Buffer.from(' end '), Buffer.from([0xE2, 0x82])]);
  // What a browser makes of the same bytes.
  const decoded = (bytes) => new TextDecoder().decode(bytes);

  test('shows U+FFFD in place of each bad sequence, and every other row still shows', async () => {
    const storageDir = freshFolder('storage');
    // A file name is bytes too; the page must still find the file.
    const imageName = Buffer.concat([Buffer.from('captures/shot '), Buffer.from([0xFF, 0xC3]), Buffer.from('.png')]);
    fs.mkdirSync(path.join(storageDir, 'captures'));
    fs.writeFileSync(Buffer.concat([Buffer.from(`${storageDir}/`), imageName]), PIXEL);
    const page = await open(renderPage([
      { age: 10, ocrText: 'first row' },
      { age: 20, bytes: { ocrText: bad('recognised'), imagePath: imageName } },
      { age: 30, ocrText: 'hidden', bytes: { aiSummary: bad('summary') } },
      { age: 40, ocrText: 'last row' },
    ], storageDir));

    assert.equal(await count(page), '4 / 4');
    assert.deepEqual((await shownRows(page)).map((row) => row.text), [
      'first row',
      decoded(bad('recognised')),
      `\u2728 ${decoded(bad('summary'))}`,
      'last row',
    ]);
    assert.equal(decoded(bad('recognised')).split('\uFFFD').length - 1, 11);
    await page.waitForFunction(() => [...document.querySelectorAll('#list img')].every((image) => image.complete));
    assert.equal(await page.$eval('#list .row:nth-child(2) img', (image) => image.naturalWidth), 1);

    await search(page, 'middle');
    assert.equal(await count(page), '2 / 4');
    assert.deepEqual((await shownRows(page)).map((row) => row.marks), [['middle'], ['middle']]);
    assert.deepEqual(page.scriptErrors, []);
    await page.context().close();
  });
});

describe('relative times', () => {
  const cases = [
    [-3600, 'just now'],
    [0, 'just now'],
    [59, 'just now'],
    [59.999, 'just now'],
    [60, '1 min ago'],
    [119, '1 min ago'],
    [120, '2 min ago'],
    [HOUR - 1, '59 min ago'],
    [HOUR, '1 hr ago'],
    [61 * MIN, '1 hr ago'],
    [DAY - 1, '23 hr ago'],
    [DAY, '1 day ago'],
    [25 * HOUR, '1 day ago'],
    [2 * DAY, '2 days ago'],
    [6 * DAY, '6 days ago'],
    [7 * DAY - 1, '6 days ago'],
    [7 * DAY, '3/8/2024'],
    [400 * DAY, '2/9/2023'],
  ];

  test('read as the age of each capture', async () => {
    const page = await open(renderPage(cases.map(([age]) => ({ age, ocrText: `age ${age}` }))));
    const times = (await shownRows(page)).map((row) => row.time);
    assert.deepEqual(times, cases.map(([, text]) => text));
    // The full local date and time, as Chromium's en-US format writes it.
    assert.match(await page.getAttribute('#list .row:nth-child(5) .time', 'title'), /^3\/15\/2024, 11:59:00\sAM$/);
    await page.context().close();
  });
});

describe('images', () => {
  const loadState = (page) => page.$$eval('#list .row img', (images) => images.map((image) => ({
    src: image.getAttribute('src'),
    attributes: image.getAttributeNames().sort(),
    loaded: image.complete && image.naturalWidth > 0,
  })));

  async function waitForImages(page) {
    await page.waitForFunction(() => [...document.querySelectorAll('#list img')].every((image) => image.complete));
    return loadState(page);
  }

  test('load from storage folders and names that a URL must encode', async () => {
    const storageDir = freshFolder('my data #1 100% ?ü');
    const relative = [
      'captures/2024/03/15/1710500000000_1.jpg',
      'captures/2024/03/15/with space#hash%percent?query.jpg',
      'captures/2024/03/15/\u00E9t\u00E9 \u5199\u771F.jpg',
    ];
    for (const name of relative) writeImage(storageDir, name);
    // Imported records carry the archive image's full path.
    const archived = writeImage(freshFolder('archive'), 'screenshots/shot 1.png');
    const rows = [...relative, archived].map((imagePath) => ({ imagePath, ocrText: imagePath }));
    const page = await open(renderPage(rows, storageDir));

    const images = await waitForImages(page);
    assert.deepEqual(images.map((image) => image.loaded), [true, true, true, true]);
    assert.deepEqual(images.map((image) => fileURLToPath(image.src)),
      [...relative.map((name) => path.join(storageDir, name)), archived]);
    assert.equal(images[1].src.includes('with%20space%23hash%25percent%3Fquery.jpg'), true);
    assert.deepEqual(images[0].attributes, ['loading', 'src']);
    assert.equal(await page.getAttribute('#list img', 'loading'), 'lazy');
    await page.context().close();
  });

  const hostileNames = [
    'x" onerror="window.pwned=1" data-x=".png',
    "x' onerror='window.pwned=2' data-x='.png",
    'x"><script>window.pwned=3</script><img src=".png',
    'x&quot; onerror=&quot;window.pwned=4.png',
  ];

  test('a hostile image file name stays one image source', async () => {
    const storageDir = freshFolder('storage');
    for (const name of hostileNames) writeImage(storageDir, name);
    const page = await open(renderPage(hostileNames.map((imagePath) => ({ imagePath, ocrText: 'shot' })), storageDir));

    const images = await waitForImages(page);
    assert.equal(images.length, hostileNames.length);
    for (const [index, image] of images.entries()) {
      assert.deepEqual(image.attributes, ['loading', 'src']);
      assert.equal(fileURLToPath(image.src), path.join(storageDir, hostileNames[index]));
      assert.equal(image.loaded, true);
    }
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(await page.$$eval('#list script', (nodes) => nodes.length), 0);
    await page.context().close();
  });

  test('the script keeps even an unencoded hostile image value inside its attribute', async () => {
    // Straight into the template, as if the generator had let a raw path through.
    const rows = hostileNames.map((img) => ({ ts: nowSeconds, img, text: 'raw', ai: '' }));
    const json = JSON.stringify(rows).replace(/</g, '\\u003c');
    const file = path.join(freshFolder('raw'), 'page.html');
    fs.writeFileSync(file, fs.readFileSync(templateFile, 'utf8').replace('/*__DATA__*/[]', () => json));
    const page = await open(pathToFileURL(file).href);

    const images = await loadState(page);
    assert.deepEqual(images.map((image) => image.src), hostileNames);
    for (const image of images) assert.deepEqual(image.attributes, ['loading', 'src']);
    await page.waitForFunction(() => [...document.querySelectorAll('#list img')].every((image) => image.complete));
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(await page.$$eval('#list script', (nodes) => nodes.length), 0);
    await page.context().close();
  });
});
